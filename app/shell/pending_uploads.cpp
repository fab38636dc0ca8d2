/*
 * Adds up the unsent records per box into the groups of the pending-uploads dialog and lists the
 * refused records under readable names. countPendingUploads takes the counts of all boxes from
 * UnsentCount in one call, folds them into groups through boxesOf, then adds the stock documents
 * that wait for Send Again. The refusals come last, each with a kind from refusedKindLabel and a
 * name from refusedName. The value of an UploadGroup is also its index in the groups array.
 */
#include "shell/pending_uploads.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/product.h"
#include "models/supplier_order.h"
#include "sync/unsent_records.h"

#include <QHash>
#include <QStringList>

namespace vantro {

namespace pending_uploads_detail {

// The boxes each group's count adds up.
QStringList boxesOf(UploadGroup group) {
    // Lines and links count towards the group of their main record: one row waiting in productBox
    // and two in barcodeBox make the Products count 3. The names must match the keys of
    // waitingByBox() exactly, since an unknown name adds 0 without an error.
    switch (group) {
    case UploadGroup::products:
        return {"productBox", "compositeBox", "productVariantAttributeJoinBox", "productTagJoinBox",
                "barcodeBox"};
    case UploadGroup::attributes:
        return {"attributeBox", "attributeLineBox"};
    case UploadGroup::categories:
        return {"categoryBox"};
    case UploadGroup::brands:
        return {"brandBox"};
    case UploadGroup::productTags:
        return {"productTagBox"};
    case UploadGroup::baskets:
        return {"basketBox", "basketLineBox"};
    case UploadGroup::tenders:
        return {"tenderBox"};
    case UploadGroup::cashUps:
        return {"cashUpBox", "cashUpLineBox"};
    case UploadGroup::community:
        return {"communityBox"};
    case UploadGroup::advices:
        return {"adviseBox"};
    case UploadGroup::stockDocuments:
        return {"supplierOrderBox", "supplierOrderLineBox"};
    }
    return {};
}

// The record's name where a look-up by guid is at hand, else its guid.
QString refusedName(StoreRegistry &registry, const LocalConfigBloc::Refusal &refusal,
                    QHash<QString, QString> &communityNames) {
    const QString &guid = refusal.guid;
    std::optional<QString> name;
    // The path of the refused write decides which store is asked. A path without a branch here,
    // such as /tenders, leaves the name empty, so the guid is shown.
    if (refusal.path == QLatin1String("/products")) {
        if (const auto product = registry.get<ProductBloc>().productByGuid(guid))
            name = product->name;
    } else if (refusal.path == QLatin1String("/baskets")) {
        if (const auto sale = registry.get<BasketBloc>().basketOf(guid))
            name = sale->documentNumber;
    } else if (refusal.path == QLatin1String("/communities")) {
        // The caller owns the map, and the first refused community fills it. Once it has entries,
        // further refusals in the same count use it instead of walking the whole box again.
        if (communityNames.isEmpty())
            for (const auto &community : registry.get<CommunityBloc>().communityBox().values())
                if (community && community->guid && community->name)
                    communityNames.insert(*community->guid, *community->name);
        if (communityNames.contains(guid))
            name = communityNames.value(guid);
    } else if (refusal.path == QLatin1String("/supplierorder") ||
               refusal.path == QLatin1String("/process-order")) {
        // A box that is not open is left alone, and the document is then listed by its guid. The
        // loop runs to the end, so with several matches the last one gives the name.
        if (registry.services().database.isBoxOpen(QStringLiteral("supplierOrderBox")))
            for (const auto &document : registry.get<SupplierOrderBloc>().supplierOrderBox().values())
                if (document && document->guid == guid)
                    name = document->name;
    }
    // A name of nothing but spaces counts as missing, so that the row still shows something to
    // identify the record by.
    return name && !name->trimmed().isEmpty() ? *name : guid;
}

} // namespace pending_uploads_detail

namespace pud = pending_uploads_detail;

PendingUploads countPendingUploads(StoreRegistry &registry, UnsentCount &unsent) {
    PendingUploads out;
    const QHash<QString, qsizetype> byBox = unsent.waitingByBox();
    // The index is cast straight to UploadGroup, so kUploadGroupCount must grow with the enum and
    // the values must stay consecutive from 0. A group beyond the count would get no figure here
    // and no place in the array.
    for (int i = 0; i < kUploadGroupCount; ++i) {
        qsizetype count = 0;
        for (const QString &box : pud::boxesOf(UploadGroup(i)))
            count += byBox.value(box);
        out.groups[std::size_t(i)] = {count, count == 0};
    }
    // These documents wait for the user rather than the upload pass, so the box counts do not
    // supply them here. With 2 rows waiting in the boxes and 1 document awaiting Send Again the
    // group shows 3. The done flag was set from the box count alone and has to be worked out
    // again: 0 in the boxes and 1 awaiting must not read as done.
    out.awaitingSendAgain = unsent.awaitingSendAgain();
    PendingGroup &documents = out.groups[std::size_t(UploadGroup::stockDocuments)];
    documents.count += out.awaitingSendAgain;
    documents.done = documents.count == 0;

    // This is apart from the advices group, which counts uploads to the back end. A deletion stamp
    // that is present but not a valid date is treated as no stamp, so the advice still counts as
    // queued.
    for (const auto &advise : registry.get<NUEFTSafBlock>().adviseBox().values())
        if (advise && (!advise->deletedAt || !advise->deletedAt->isValid()))
            ++out.queuedAdvices;

    QHash<QString, QString> communityNames;
    for (const LocalConfigBloc::Refusal &refusal : registry.get<LocalConfigBloc>().refusals())
        out.refused.push_back({refusal.path, refusal.guid, refusedKindLabel(refusal.path),
                               pud::refusedName(registry, refusal, communityNames), refusal.reason,
                               refusal.status});
    return out;
}

// There is no default case, so a compiler that checks enum switches can point out a new group
// without a label.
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
    case UploadGroup::stockDocuments:
        return QStringLiteral("Stock Documents");
    }
    return {};
}

QString refusedKindLabel(const QString &path) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("/products"), QStringLiteral("Product")},
        {QStringLiteral("/composite_products"), QStringLiteral("Composite row")},
        {QStringLiteral("/variants"), QStringLiteral("Variant link")},
        {QStringLiteral("/attributes"), QStringLiteral("Attribute")},
        {QStringLiteral("/attributelines"), QStringLiteral("Attribute value")},
        {QStringLiteral("/categories"), QStringLiteral("Category")},
        {QStringLiteral("/brands"), QStringLiteral("Brand")},
        {QStringLiteral("/tags"), QStringLiteral("Product tag")},
        {QStringLiteral("/barcodes"), QStringLiteral("Barcode")},
        {QStringLiteral("/baskets"), QStringLiteral("Sale")},
        {QStringLiteral("/basketlines"), QStringLiteral("Sale line")},
        {QStringLiteral("/tenders"), QStringLiteral("Tender")},
        {QStringLiteral("/cashups"), QStringLiteral("Cash up")},
        {QStringLiteral("/cashuplines"), QStringLiteral("Cash up line")},
        {QStringLiteral("/communities"), QStringLiteral("Customer or supplier")},
        {QStringLiteral("/settings"), QStringLiteral("Setting")},
        {QStringLiteral("/receiptlines"), QStringLiteral("Receipt line")},
        {QStringLiteral("/supplierorder"), QStringLiteral("Stock document")},
        {QStringLiteral("/supplierorderlines"), QStringLiteral("Stock document line")},
        {QStringLiteral("/advises"), QStringLiteral("Card advice")},
        {QStringLiteral("/process-order"), QStringLiteral("Stock document")},
        {QStringLiteral("/stocktake"), QStringLiteral("Stock take")},
        {QStringLiteral("/stocktakelines"), QStringLiteral("Stock take line")},
        {QStringLiteral("/promotions"), QStringLiteral("Promotion")},
        {QStringLiteral("/product_promotions"), QStringLiteral("Promotion product")},
        {QStringLiteral("/users"), QStringLiteral("User")},
        {QStringLiteral("/sites"), QStringLiteral("Location")},
        {QStringLiteral("/tender_types"), QStringLiteral("Tender type")},
        {QStringLiteral("/onhand"), QStringLiteral("Stock on hand")},
    };
    // A path missing from the table is shown as it is, so a new kind of write still appears in the
    // list, only without a friendly name.
    return labels.value(path, path);
}

} // namespace vantro
