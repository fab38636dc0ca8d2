#include "shell/pending_uploads.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "cardterminal/nueft_saf_block.h"

#include <QSet>

namespace vantro {

namespace pending_uploads_detail {

template <class T> qsizetype waitingIn(const db::Box<T> &box) {
    qsizetype count = 0;
    for (const auto &record : box.values())
        if (record && !record->isUploaded)
            ++count;
    return count;
}

PendingGroup plainGroup(qsizetype waiting) {
    return {waiting, waiting == 0};
}

} // namespace pending_uploads_detail

namespace pud = pending_uploads_detail;

PendingUploads countPendingUploads(StoreRegistry &registry) {
    PendingUploads out;
    auto &groups = out.groups;
    const auto at = [&groups](UploadGroup group) -> PendingGroup & { return groups[std::size_t(group)]; };

    ProductBloc &products = registry.get<ProductBloc>();
    const qsizetype waitingProducts =
        pud::waitingIn(products.productBox()) + pud::waitingIn(products.compositeBox());
    const qsizetype waitingTagLinks = pud::waitingIn(registry.get<ProductTagJoinBloc>().productTagJoinBox());
    at(UploadGroup::products) = {waitingProducts + waitingTagLinks, waitingProducts == 0};
    at(UploadGroup::attributes) =
        pud::plainGroup(pud::waitingIn(registry.get<AttributeBloc>().attributeBox()) +
                        pud::waitingIn(registry.get<AttributeLineBloc>().attributeLineBox()));
    at(UploadGroup::categories) = pud::plainGroup(pud::waitingIn(registry.get<CategoryBloc>().categoryBox()));
    at(UploadGroup::brands) = pud::plainGroup(pud::waitingIn(registry.get<BrandBloc>().brandBox()));
    at(UploadGroup::productTags) =
        pud::plainGroup(pud::waitingIn(registry.get<ProductTagBloc>().productTagBox()));

    BasketBloc &baskets = registry.get<BasketBloc>();
    qsizetype waitingBaskets = 0; // every status but 1
    qsizetype waitingSales = 0;   // the ones the upload sends: neither 0 nor 1
    QSet<QString> waitingSaleGuids;
    for (const auto &basket : baskets.basketBox().values()) {
        if (!basket || basket->isUploaded)
            continue;
        if (basket->status != 1)
            ++waitingBaskets;
        if (basket->status != 0 && basket->status != 1) {
            ++waitingSales;
            if (basket->guid)
                waitingSaleGuids.insert(*basket->guid);
        }
    }
    qsizetype pendingLines = 0;
    if (!waitingSaleGuids.isEmpty()) {
        for (const auto &line : baskets.basketLineBox().values())
            if (line && !line->isUploaded && line->basketGuid && waitingSaleGuids.contains(*line->basketGuid))
                ++pendingLines;
    }
    at(UploadGroup::baskets) = {waitingBaskets + pendingLines, waitingSales + pendingLines == 0};

    at(UploadGroup::tenders) = pud::plainGroup(pud::waitingIn(registry.get<TenderBloc>().tenderBox()));
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    at(UploadGroup::cashUps) =
        pud::plainGroup(pud::waitingIn(cashUps.cashUpBox()) + pud::waitingIn(cashUps.cashUpLineBox()));
    at(UploadGroup::community) =
        pud::plainGroup(pud::waitingIn(registry.get<CommunityBloc>().communityBox()));

    qsizetype waitingAdvices = 0;
    for (const auto &advise : registry.get<NUEFTSafBlock>().adviseBox().values()) {
        if (!advise)
            continue;
        if (!advise->isUploaded)
            ++waitingAdvices;
        if (!advise->deletedAt || !advise->deletedAt->isValid())
            ++out.queuedAdvices;
    }
    at(UploadGroup::advices) = pud::plainGroup(waitingAdvices);
    return out;
}

QString uploadGroupLabel(UploadGroup group) {
    switch (group) {
    case UploadGroup::products:
        return QStringLiteral("Products");
    case UploadGroup::attributes:
        return QStringLiteral("Attribute & Attribute Values");
    case UploadGroup::categories:
        return QStringLiteral("Categories");
    case UploadGroup::brands:
        return QStringLiteral("Brands");
    case UploadGroup::productTags:
        return QStringLiteral("Product Tags");
    case UploadGroup::baskets:
        return QStringLiteral("Baskets");
    case UploadGroup::tenders:
        return QStringLiteral("Tenders");
    case UploadGroup::cashUps:
        return QStringLiteral("Cash Ups");
    case UploadGroup::community:
        return QStringLiteral("Customers & Suppliers");
    case UploadGroup::advices:
        return QStringLiteral("Merrow Transactions");
    }
    return {};
}

} // namespace vantro
