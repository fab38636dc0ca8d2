/*
 * Turns one basket and its lines into the flat record that the sale documents print from. The
 * stores are asked by guid for the site, company, cashier, customer, tender types and products,
 * and a missing record or field becomes a fallback text, an empty string or zero. The work
 * suspends at one point, the logo fetch, which needs the site first because the image path comes
 * from it. The company look-up hangs on the site as well, through its cguid. The document_data
 * helpers keep no state and also serve the preparer of the declined account payment.
 */
#include "pdfs/tax_invoice_data.h"

#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/company.h"
#include "models/product.h"
#include "models/receipt_line.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "net/image_fetch.h"
#include "pdfs/page_frame.h"

namespace vantro {

namespace document_data {

// An absent part and an empty one count the same. With address1 "1 Main Rd", address3 "Hillside",
// city "Durban", states "KZN" and zip "4001", the result is "1 Main Rd  Hillside  Durban, KZN
// 4001".
QString joinAddress(const std::optional<QString> &address1, const std::optional<QString> &address2,
                    const std::optional<QString> &address3, const std::optional<QString> &city,
                    const std::optional<QString> &states, const std::optional<QString> &countryCode,
                    const std::optional<QString> &zip) {
    QStringList parts;
    const QString first = address1.value_or(QString());
    if (!first.isEmpty())
        parts << first;
    // A pair with both halves empty adds no part at all, so the join below leaves no doubled or
    // trailing separator.
    const auto addPair = [&parts](const std::optional<QString> &a, const std::optional<QString> &b) {
        const QString left = a.value_or(QString());
        const QString right = b.value_or(QString());
        if (!left.isEmpty() && !right.isEmpty())
            parts << left + QStringLiteral(", ") + right;
        else if (!left.isEmpty())
            parts << left;
        else if (!right.isEmpty())
            parts << right;
    };
    addPair(address2, address3);
    addPair(city, states);
    addPair(countryCode, zip);
    return parts.join(QStringLiteral("  "));
}

QString siteAddress(const SiteFields &site) {
    return joinAddress(site.address1, site.address2, site.address3, site.city, site.states, site.countryCode,
                       site.zip);
}

QString communityAddress(const Community &community) {
    return joinAddress(community.address1, community.address2, community.address3, community.city,
                       community.states, community.countryCode, community.zip);
}

// A missing cashier and a missing first name give the same fallback, so a cashier with only the
// surname Smith prints as "Unknown Cashier Smith". The blank stays even without a surname, and a
// first name that is present but empty is not replaced.
QString cashierName(const User *cashier) {
    const QString first = cashier && cashier->fname ? *cashier->fname : QStringLiteral("Unknown Cashier");
    const QString last = cashier ? cashier->sname.value_or(QString()) : QString();
    return first + u' ' + last;
}

QString customerFullName(const Community *customer) {
    if (!customer)
        return QStringLiteral(" ");
    return customer->fname.value_or(QString()) + u' ' + customer->sname.value_or(QString());
}

// The path is taken by value so that the coroutine owns it while the fetch is suspended.
QCoro::Task<std::optional<QByteArray>> fetchSiteLogo(std::optional<QString> imagePath) {
    if (!imagePath)
        co_return std::nullopt;
    auto logo = co_await fetchImageAsUint8List(*imagePath);
    co_return logo;
}

// A plain function, not a coroutine: the path is copied into the fetch task's own parameter before
// this returns, so the site record may go away while the fetch is still running.
QCoro::Task<std::optional<QByteArray>> fetchLogoOf(const Site *site) {
    return fetchSiteLogo(site ? site->imagePath : std::nullopt);
}

} // namespace document_data

namespace tax_invoice_data_detail {

TaxInvoiceLineDTO lineOf(const BasketLine &line, const Product *product) {
    TaxInvoiceLineDTO dto;
    dto.productName = product && product->name ? *product->name : QStringLiteral("Unknown Product");
    dto.sku = line.sku.value_or(QString());
    dto.qty = line.qty.value_or(0.0);
    dto.discountPercentage = line.discountPercentage.value_or(0.0);
    dto.incl = line.sell.value_or(0.0);
    // Takes the VAT back out of a price that includes it: a sell of 115 at rate 15 gives 115 /
    // 1.15 = 100, leaving 15 as VAT. Without a rate the divisor is 1, so excl equals incl and the
    // VAT is 0.
    dto.excl = dto.incl / (line.vat.value_or(0.0) / 100 + 1);
    dto.vat = dto.incl - dto.excl;
    dto.note = line.note.value_or(QString());
    return dto;
}

} // namespace tax_invoice_data_detail

// The arguments are taken by value because they are used again after the suspension, when the
// caller's own copies may be gone.
QCoro::Task<TaxInvoiceDTO> prepareTaxInvoiceData(BasketFields basket, RecordList<BasketLine> lines,
                                                 DocumentStores stores) {
    using namespace document_data;
    const QString basketGuid = basket.guid.value_or(QString());
    const auto site = stores.sites.siteByGuid(basket.sguid.value_or(QString()));
    // Awaited from a local: g++ 12 mishandles a conditional inside the awaited call.
    std::optional<QString> imagePath;
    if (site)
        imagePath = site->imagePath;
    auto logo = co_await fetchSiteLogo(std::move(imagePath));

    TaxInvoiceDTO dto;
    dto.logoBytes = std::move(logo);
    dto.basketGuid = basketGuid;
    dto.documentNumber = basket.documentNumber.value_or(QString());
    // Assigned only when there is a name; otherwise the DTO's default text stands. The company
    // name below works the same way.
    if (site && site->name)
        dto.siteName = *site->name;
    if (site) {
        dto.siteTaxNumber = site->taxNumber.value_or(QString());
        dto.siteRegistrationNumber = site->registrationNumber.value_or(QString());
        dto.siteEmail = site->email.value_or(QString());
        dto.sitePhoneNumber = site->phoneNumber.value_or(QString());
        dto.siteAddress = siteAddress(*site);
    }
    // Without a site the look-up still runs, with an empty guid.
    const auto company = stores.companies.companyByGuid(site ? site->cguid.value_or(QString()) : QString());
    if (company && company->name)
        dto.companyName = *company->name;
    const auto cashier = stores.users.userByGuid(basket.cashierGuid.value_or(QString()));
    dto.cashierName = cashierName(cashier.get());

    const auto customer = stores.communities.communityByGuid(basket.communityGuid.value_or(QString()));
    // Called outside the check below because it also handles a missing customer.
    dto.customerFullName = customerFullName(customer.get());
    if (customer) {
        dto.customerName = customer->name.value_or(QString());
        dto.customerEmail = customer->email.value_or(QString());
        dto.customerNumber = customer->number.value_or(QString());
        dto.customerTaxReference = customer->taxReference.value_or(QString());
        if (!dto.customerName.isEmpty())
            dto.customerAddress = communityAddress(*customer);
        dto.isCustomer = customer->type == QStringLiteral("0");
    }

    // The account sum goes by the tender type's name, the balance flag by the tender's own title.
    const RecordList<const Tender> tenders = stores.tenders.tendersOfBasket(basketGuid);
    // The stored balance is taken as the one after the sale, and the one before is found by taking
    // off what was put on account. With a balance of 250 and account tenders of 60 and 40,
    // accountSum is 100 and balanceBefore shows 150.
    double accountSum = 0;
    bool accountTitled = false;
    for (const auto &tender : tenders) {
        // Null entries are skipped here but stay in the list handed to the DTO, so whoever reads
        // dto.tenders has to check for them too.
        if (!tender)
            continue;
        const auto type = stores.tenderTypes.tenderTypeByGuid(tender->tenderTypeGuid.value_or(QString()));
        if (type && type->name == QStringLiteral("Account"))
            accountSum += tender->amount.value_or(0.0);
        // A tender without a title compares unequal, so it leaves the flag alone.
        if (tender->title == QStringLiteral("Account"))
            accountTitled = true;
    }
    const double balance = customer ? customer->currentBalance.value_or(0.0) : 0.0;
    dto.balanceAfter = pdf::documentAmount(balance);
    dto.balanceBefore = pdf::documentAmount(balance - accountSum);
    // Both conditions must hold: the setting is on and at least one tender carries the title. The
    // balances above are filled in either way.
    dto.showAccountBalance =
        stores.generalSettings.isSettingEnabled(QStringLiteral("show_account_balance_on_tax_invoices")) &&
        accountTitled;

    for (const auto &line : lines) {
        if (!line || line->parent)
            continue;
        // A line whose product is not found is still listed, with its own quantity and amounts
        // under the fallback name.
        const auto product = stores.products.productByGuid(line->productGuid.value_or(QString()));
        dto.lines.push_back(tax_invoice_data_detail::lineOf(*line, product.get()));
    }

    for (const auto &line : stores.receiptLines.receiptLines()) {
        if (!line || line->deletedAt || !line->content)
            continue;
        // A line whose top is neither 1 nor 0 goes into neither list. Store order is kept within
        // each list, and content that is present but empty is still added.
        if (line->top == 1)
            dto.headerLines << *line->content;
        else if (line->top == 0)
            dto.footerLines << *line->content;
    }

    dto.tenders = tenders;
    // A basket without a creation time is dated at the moment of preparation.
    dto.saleDate = basket.createdAt.value_or(QDateTime::currentDateTime());
    dto.note = basket.note.value_or(QString());
    dto.discount = basket.discount.value_or(0.0);
    // Reads dto.discount, so it has to stay below the line that sets it. A stored excl is used
    // unchanged.
    dto.excl = basket.excl ? *basket.excl : 0 - dto.discount;
    dto.vat = basket.vat.value_or(0.0);
    dto.incl = basket.incl.value_or(0.0);
    dto.tenderTotal = basket.tenderTotal.value_or(0.0);
    dto.tenderChange = basket.tenderChange.value_or(0.0);
    co_return dto;
}

} // namespace vantro
