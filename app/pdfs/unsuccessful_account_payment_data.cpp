/*
 * Gathers what the declined payment's document prints: the site with its logo and company, the
 * cashier, the customer and the basket's tenders. It takes the same route as
 * prepareTaxInvoiceData, site first, then the logo fetch, then the other look-ups, and shares the
 * document_data helpers with it, so a change to those shows in both.
 */
#include "pdfs/unsuccessful_account_payment_data.h"

#include "models/basket.h"
#include "models/community.h"
#include "models/company.h"
#include "models/site.h"
#include "models/user.h"
#include "pdfs/tax_invoice_data.h"

namespace vantro {

// The basket fields needed after the fetch come from the coroutine's own copy, so the caller's
// basket may vanish during the suspension.
QCoro::Task<UnsuccessfulAccountPaymentDTO> prepareUnsuccessfulAccountPaymentData(BasketFields basket,
                                                                                 DocumentStores stores) {
    using namespace document_data;
    const auto site = stores.sites.siteByGuid(basket.sguid.value_or(QString()));
    // Awaited from a local: g++ 12 mishandles a conditional inside the awaited call.
    std::optional<QString> imagePath;
    if (site)
        imagePath = site->imagePath;
    auto logo = co_await fetchSiteLogo(std::move(imagePath));

    UnsuccessfulAccountPaymentDTO dto;
    dto.logoBytes = std::move(logo);
    dto.basketGuid = basket.guid.value_or(QString());
    dto.documentNumber = basket.documentNumber.value_or(QString());
    // The DTO's default name stays when the site or its name is missing.
    if (site && site->name)
        dto.siteName = *site->name;
    if (site) {
        dto.siteTaxNumber = site->taxNumber.value_or(QString());
        dto.siteRegistrationNumber = site->registrationNumber.value_or(QString());
        dto.siteEmail = site->email.value_or(QString());
        dto.sitePhoneNumber = site->phoneNumber.value_or(QString());
        dto.siteAddress = siteAddress(*site);
    }
    const auto company = stores.companies.companyByGuid(site ? site->cguid.value_or(QString()) : QString());
    if (company && company->name)
        dto.companyName = *company->name;
    const auto cashier = stores.users.userByGuid(basket.cashierGuid.value_or(QString()));
    dto.cashierName = cashierName(cashier.get());
    const auto customer = stores.communities.communityByGuid(basket.communityGuid.value_or(QString()));
    // Without a customer this is empty, while customerFullName becomes a single blank.
    dto.customerName = customer ? customer->name.value_or(QString()) : QString();
    dto.customerFullName = customerFullName(customer.get());
    dto.reference = basket.note.value_or(QString());
    dto.saleDate = basket.createdAt.value_or(QDateTime::currentDateTime());
    // Uses the guid stored in the DTO above, so that assignment must come first. Null entries are
    // not filtered out here.
    dto.tenders = stores.tenders.tendersOfBasket(dto.basketGuid);
    co_return dto;
}

} // namespace vantro
