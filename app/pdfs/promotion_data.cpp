/*
 * Flattens a promotion and its product entries into plain values, so that the layout needs no
 * store. The company is looked up first, because its guid selects the site whose logo is fetched;
 * the fields, names and product rows are filled in after that wait. Customer and location names
 * come from walking the stores' lists against a set of the promotion's guids, so a guid without a
 * record adds no name.
 */
#include "pdfs/promotion_data.h"

#include "models/community.h"
#include "models/company.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/site.h"
#include "pdfs/tax_invoice_data.h"

#include <QSet>
#include <algorithm>

namespace vantro {

namespace promotion_data_detail {

// A missing list and an empty one both give an empty set, which the caller treats as naming
// nobody.
QSet<QString> guidSet(const std::optional<QStringList> &guids) {
    if (!guids)
        return {};
    return QSet<QString>(guids->begin(), guids->end());
}

} // namespace promotion_data_detail

QCoro::Task<PromotionDTO> preparePromotionData(PromotionFields promotion,
                                               RecordList<PromotionProduct> products, DocumentStores stores,
                                               QString summary) {
    using namespace promotion_data_detail;
    const auto company = stores.companies.companyByGuid(promotion.cguid.value_or(QString()));
    // Kept in a local because logoSite points at a record taken from it and the location names are
    // read from it after the wait.
    const RecordList<const Site> sites = stores.siteList.sites();
    const Site *logoSite = nullptr;
    if (company) {
        const auto first = std::find_if(sites.begin(), sites.end(), [&](const auto &site) {
            return site && site->cguid == company->guid;
        });
        if (first != sites.end())
            logoSite = first->get();
    }
    // logoSite is still null here when the company is unknown or none of the sites belongs to it.
    auto logo = co_await document_data::fetchLogoOf(logoSite);

    PromotionDTO dto;
    dto.logoBytes = std::move(logo);
    dto.guid = promotion.guid.value_or(QString());
    // Assigned only when present, so that the DTO's "Unknown ..." defaults survive a missing
    // record or name.
    if (company && company->name)
        dto.companyName = *company->name;
    if (promotion.name)
        dto.promotionName = *promotion.name;
    dto.summary = std::move(summary);
    dto.discountPercent = promotion.discountValue.value_or(0.0);
    dto.couponCode = promotion.couponCode.value_or(QString());
    dto.startDate = promotion.startDate;
    dto.endDate = promotion.endDate;

    // One set per list, so each record is one probe however many the promotion names.
    const QSet<QString> customers = guidSet(promotion.internalLinks);
    if (!customers.isEmpty()) {
        for (const auto &community : stores.communityList.communities()) {
            if (community && community->guid && customers.contains(*community->guid))
                dto.customerNames << community->name.value_or(QStringLiteral("Unknown Customer"));
        }
    }
    const QSet<QString> locations = guidSet(promotion.sguids);
    if (!locations.isEmpty()) {
        for (const auto &site : sites) {
            if (site && site->guid && locations.contains(*site->guid))
                dto.locationNames << site->name.value_or(QStringLiteral("Unknown Location"));
        }
    }

    dto.products.reserve(products.size());
    for (const auto &entry : products) {
        if (!entry)
            continue;
        const auto product = stores.products.productByGuid(entry->productGuid.value_or(QString()));
        PromotionProductDTO row;
        if (product && product->name)
            row.productName = *product->name;
        if (product && product->sku)
            row.sku = *product->sku;
        // An unknown product still gets its row, with a price of 0 and the default texts.
        row.sell = product ? product->sell.value_or(0.0) : 0.0;
        row.discountPercentage = entry->discountPercentage.value_or(0.0);
        // A sell price of 80 with a discount of 25 gives 80 - 80 * 25 / 100 = 60.
        row.newSell = row.sell - row.sell * row.discountPercentage / 100;
        dto.products.push_back(std::move(row));
    }
    co_return dto;
}

} // namespace vantro
