/*
 * Gathers what the two payment documents print, starting from the fields of one basket and looking
 * up the related records by guid. Both coroutines find the site first, suspend once to fetch its
 * logo, and then do the other lookups without a further wait. A missing field or record does not
 * stop them: text becomes empty or keeps the default of the result struct.
 */
#include "pdfs/payment_document_data.h"

#include "models/basket.h"
#include "models/community.h"
#include "models/company.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "pdfs/tax_invoice_data.h"

#include <algorithm>

namespace vantro {

QCoro::Task<AccountPaymentDTO> prepareAccountPaymentData(BasketFields basket, DocumentStores stores) {
    using namespace document_data;
    const auto site = stores.sites.siteByGuid(basket.sguid.value_or(QString()));
    // The raw pointer is null when no site was found. It is taken from the local site handle,
    // which stays in the coroutine frame while the logo is fetched.
    const Site *logoOwner = site.get();
    auto logo = co_await fetchLogoOf(logoOwner);

    AccountPaymentDTO dto;
    dto.logoBytes = std::move(logo);
    dto.basketGuid = basket.guid.value_or(QString());
    dto.documentNumber = basket.documentNumber.value_or(QString());
    // The default store name is replaced only when a name is present; a present but empty name
    // does replace it.
    if (site && site->name)
        dto.siteName = *site->name;
    if (site) {
        dto.siteAddress = siteAddress(*site);
        dto.siteEmail = site->email.value_or(QString());
        dto.sitePhoneNumber = site->phoneNumber.value_or(QString());
        dto.siteTaxNumber = site->taxNumber.value_or(QString());
        dto.siteRegistrationNumber = site->registrationNumber.value_or(QString());
    }
    // The company is reached through the site, so a basket without a known site normally keeps the
    // default company name.
    const auto company = stores.companies.companyByGuid(site ? site->cguid.value_or(QString()) : QString());
    if (company && company->name)
        dto.companyName = *company->name;
    const auto cashier = stores.users.userByGuid(basket.cashierGuid.value_or(QString()));
    dto.cashierName = cashierName(cashier.get());
    const auto customer = stores.communities.communityByGuid(basket.communityGuid.value_or(QString()));
    dto.customerName = customer ? customer->name.value_or(QString()) : QString();
    dto.customerFullName = customerFullName(customer.get());

    // Needs basketGuid to be set above.
    dto.tenders = stores.tenders.tendersOfBasket(dto.basketGuid);
    // Null entries are skipped here but stay in the list. Only the first real tender names the
    // payment method: for cash followed by card, the type of the cash tender is shown.
    const auto first = std::find_if(dto.tenders.begin(), dto.tenders.end(), [](const auto &t) { return t; });
    if (first != dto.tenders.end()) {
        const auto type = stores.tenderTypes.tenderTypeByGuid((*first)->tenderTypeGuid.value_or(QString()));
        if (type && type->name)
            dto.paymentMethod = *type->name;
    }
    // A basket without a creation time gets the moment of preparation, so preparing it again later
    // prints another time.
    dto.saleDate = basket.createdAt.value_or(QDateTime::currentDateTime());
    dto.reference = basket.note.value_or(QString());
    dto.amount = basket.incl.value_or(0.0);
    co_return dto;
}

QCoro::Task<PayoutReceiptDTO> preparePayOutReceiptData(BasketFields basket, DocumentStores stores) {
    using namespace document_data;
    const auto site = stores.sites.siteByGuid(basket.sguid.value_or(QString()));
    const Site *logoOwner = site.get();
    auto logo = co_await fetchLogoOf(logoOwner);

    PayoutReceiptDTO dto;
    dto.logoBytes = std::move(logo);
    dto.basketGuid = basket.guid.value_or(QString());
    dto.documentNumber = basket.documentNumber.value_or(QString());
    if (site && site->name)
        dto.siteName = *site->name;
    const auto cashier = stores.users.userByGuid(basket.cashierGuid.value_or(QString()));
    dto.cashierName = cashierName(cashier.get());
    const auto recipient = stores.communities.communityByGuid(basket.communityGuid.value_or(QString()));
    if (recipient) {
        const QString first = recipient->fname.value_or(QString());
        const QString last = recipient->sname.value_or(QString());
        // Without this test two empty names would give a single blank, which is not an empty
        // value, and the receipt would print the recipient's label with nothing visible under it.
        // One name alone is enough: "Ann" without a last name gives "Ann" and a trailing blank.
        if (!first.isEmpty() || !last.isEmpty())
            dto.paidOutTo = first + u' ' + last;
    }
    dto.saleDate = basket.createdAt.value_or(QDateTime::currentDateTime());
    dto.reason = basket.note.value_or(QString());
    dto.amount = basket.incl.value_or(0.0);
    co_return dto;
}

} // namespace vantro
