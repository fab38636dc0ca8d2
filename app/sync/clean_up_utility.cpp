#include "sync/clean_up_utility.h"

#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/sale_ledger.h"
#include "blocs/tender_bloc.h"
#include "blocs/user_bloc.h"
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/product_variant_attribute_join.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "sync/retrieval_steps.h"

#include <QSet>

namespace vantro {

namespace clean_up_utility_detail {

// Selects first, then deletes: the selection sees the box as it was.
// The records of the box that meet the rule, in box order. Each is looked at where the box keeps
// it: a catalogue's box of a million products is not copied to be read.
template <class T, class Rule> std::vector<std::shared_ptr<T>> selectWhere(const db::Box<T> &box, Rule &&rule) {
    std::vector<std::shared_ptr<T>> selected;
    box.base().forEach([&](const db::Key &, const db::Value &value) {
        const db::RecordPtr *stored = value.getIf<db::RecordPtr>();
        if (!stored || !*stored)
            return;
        const db::Record &object = **stored;
        const T *record = typeid(object) == typeid(T) ? static_cast<const T *>(&object)
                                                      : dynamic_cast<const T *>(&object);
        if (!record)
            db::detail::recordOf<T>(value, box.name()); // throws, as a read of the wrong kind does
        else if (rule(*record))
            selected.push_back(std::static_pointer_cast<T>(*stored));
    });
    return selected;
}

template <class T, class Rule> void deleteWhere(const db::Box<T> &box, Rule &&rule) {
    std::vector<std::shared_ptr<T>> selected = selectWhere(box, std::forward<Rule>(rule));
    for (auto &record : selected)
        retrieval_steps::startRemovingFromBox(std::move(record));
}

bool missingOrEmpty(const std::optional<QString> &text) {
    return !text || text->isEmpty();
}

// A blank left by an abandoned create: no name, and never accepted by the back end. A record the
// back end holds keeps its place even when an editor cleared its name, since no delta fetch would
// bring it back.
bool heldByBackEnd(const std::optional<QDateTime> &createdAt) {
    return createdAt && createdAt->isValid();
}

template <class T> bool abandonedBlank(const T &record) {
    return missingOrEmpty(record.name) && !record.createdAt && !record.isSynced && !record.isUploaded;
}

template <class T> db::Box<T> cleanedBox(SyncContext context, const char *name) {
    return context.stores().services().database.box<T>(QString::fromLatin1(name));
}

bool isOpenSale(const Basket &basket) {
    return basket.status == 0 || basket.status == 1;
}

bool isOpenOrParked(const Basket &basket) {
    return isOpenSale(basket) || basket.status == 2;
}

// The baskets that hold money but are not finished: a payment a fault or a kill left unfinished.
// They stay, with their lines and tenders, until the cashier completes or gives them up.
QSet<QString> unfinishedPayments(SyncContext context) {
    QSet<QString> guids;
    for (const auto &basket : SaleLedger(context.stores()).unfinishedPayments())
        guids.insert(basket->guid.value_or(QString()));
    return guids;
}

// Deletes the tenders of the stored baskets that `which` selects, but those of an unfinished
// payment and those whose removal the back end has still to take.
void deleteTendersOf(SyncContext context, bool (*which)(const Basket &)) {
    StoreRegistry &stores = context.stores();
    const QSet<QString> unfinished = unfinishedPayments(context);
    QSet<QString> baskets;
    for (const auto &basket : stores.get<BasketBloc>().basketBox().values())
        if (basket && basket->guid && which(*basket) && !unfinished.contains(*basket->guid))
            baskets.insert(*basket->guid);
    deleteWhere(stores.get<TenderBloc>().tenderBox(), [&](const Tender &tender) {
        return tender.basketGuid && baskets.contains(*tender.basketGuid) && !TenderBloc::isRemovalPending(tender);
    });
}

// While a copy of a damaged basket box waits in the recovery folder unread (its opening could not
// read it back), the sales that its cut dropped may still have their lines and tenders here, and a
// sale whose completion was cut off reads as the open basket it was before: none of them is
// cleaned up until the copy has been read back.
bool basketsMayBeCut(SyncContext context) {
    if (!context.stores().services().database.hasKeptCopy(QStringLiteral("basketBox")))
        return false;
    debugLog(QStringLiteral("A damaged basket box is kept for recovery: baskets, lines and tenders stay."));
    return true;
}

} // namespace clean_up_utility_detail

namespace clean_up = clean_up_utility_detail;

QCoro::Task<> CleanUpUtility::cleanAll(SyncContext context) {
    using Step = QCoro::Task<> (CleanUpUtility::*)(SyncContext);
    static constexpr Step kSteps[] = {
        &CleanUpUtility::cleanBaskets,     &CleanUpUtility::cleanProducts,
        &CleanUpUtility::cleanComposites,  &CleanUpUtility::cleanAttributeLines,
        &CleanUpUtility::cleanAttributes,  &CleanUpUtility::cleanBarcodes,
        &CleanUpUtility::cleanBrands,      &CleanUpUtility::cleanCategories,
        &CleanUpUtility::cleanCommunities, &CleanUpUtility::cleanReceiptLines,
        &CleanUpUtility::cleanSites,       &CleanUpUtility::cleanProductTags,
        &CleanUpUtility::cleanUsers,
    };
    for (const Step step : kSteps) {
        if (step == &CleanUpUtility::cleanBaskets && !clean_up::basketsMayBeCut(context))
            clean_up::deleteTendersOf(context, &clean_up::isOpenSale);
        CleanUpUtility utility;
        co_await (utility.*step)(context);
        if (!context.mounted())
            co_return;
    }
}

QCoro::Task<> CleanUpUtility::cleanBaskets(SyncContext context) {
    if (clean_up::basketsMayBeCut(context))
        co_return;
    // Money is never cleaned up: a sale whose basket record was lost while its tenders were kept
    // comes back first as an unfinished payment, keeping its lines.
    try {
        SaleLedger(context.stores()).restoreSalesWithoutBasket();
    } catch (...) {
        debugLog(QStringLiteral("A sale without its basket could not be opened again: ") +
                 errorText(std::current_exception()));
        co_return;
    }
    BasketBloc &baskets = context.stores().get<BasketBloc>();
    const QSet<QString> unfinished = clean_up::unfinishedPayments(context);
    QSet<QString> kept;
    for (const auto &basket : baskets.basketBox().values())
        if (basket && basket->guid && (!clean_up::isOpenSale(*basket) || unfinished.contains(*basket->guid)))
            kept.insert(*basket->guid);
    clean_up::deleteWhere(baskets.basketBox(), [&kept](const Basket &basket) {
        return clean_up::isOpenSale(basket) && !(basket.guid && kept.contains(*basket.guid));
    });
    // The numbers printed for the baskets that went stay given; their reservations go.
    baskets.releaseSaleNumbers();
    // A sale ended before payment (the till closed or killed) leaves its lines behind: with their
    // basket gone they are never shown nor sent.
    // A removed line whose DELETE the back end has still to take stays until it has.
    clean_up::deleteWhere(baskets.basketLineBox(), [&kept](const BasketLine &line) {
        return !BasketBloc::isRemovalPending(line) && (!line.basketGuid || !kept.contains(*line.basketGuid));
    });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanProducts(SyncContext context) {
    StoreRegistry &stores = context.stores();
    ProductBloc &productStore = stores.get<ProductBloc>();
    const auto openInEditor = [&](const std::optional<QString> &guid) {
        return guid && productStore.isOpenInEditor(*guid);
    };
    // A product being edited is unfinished by nature, and so are its variants; only a standard
    // product needs both prices (a variant parent keeps none of its own). A product the back end
    // holds (createdAt) is never unfinished: an edit left half-done (a price emptied, then Cancel)
    // clears its flags, and removing it here would take it off this till for good.
    std::vector<std::shared_ptr<Product>> removed =
        clean_up::selectWhere(productStore.productBox(), [&](const Product &product) {
            return !product.isSynced && !product.isUploaded && !clean_up::heldByBackEnd(product.createdAt) &&
                   !openInEditor(product.guid) && !openInEditor(product.parent) &&
                   (clean_up::missingOrEmpty(product.name) || !product.sku ||
                    (product.type == 1 && (!product.cost || !product.sell)));
        });

    // The never-synced variants, variant links and components of a removed product go with it:
    // left behind, the upload pass would send them without their product.
    QSet<QString> removedGuids;
    for (const auto &product : removed)
        if (product->guid)
            removedGuids.insert(*product->guid);
    const auto ofRemoved = [&](const std::optional<QString> &guid) {
        return guid && removedGuids.contains(*guid);
    };
    for (auto &product : removed)
        retrieval_steps::startRemovingFromBox(std::move(product));
    if (removedGuids.isEmpty())
        co_return;
    clean_up::deleteWhere(productStore.productBox(), [&](const Product &variant) {
        return ofRemoved(variant.parent) && !variant.createdAt && !variant.isSynced;
    });
    clean_up::deleteWhere(stores.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox(),
                          [&](const ProductVariantAttributeJoin &link) {
                              return ofRemoved(link.parentProductGuid) && !link.createdAt && !link.isSynced;
                          });
    clean_up::deleteWhere(productStore.compositeBox(), [&](const Composite &component) {
        return ofRemoved(component.parentGuid) && !component.createdAt && !component.isUploaded &&
               !component.isSynced;
    });
    co_return;
}

// A row the back end holds (createdAt, or a sync flag set) stays whatever its prices: the
// composite's sale books its component's stock through it, and no delta fetch would bring it back.
QCoro::Task<> CleanUpUtility::cleanComposites(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<ProductBloc>().compositeBox(), [](const Composite &row) {
        return (!row.cost || !row.sell) && !row.isSynced && !row.isUploaded &&
               !clean_up::heldByBackEnd(row.createdAt);
    });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanAttributeLines(SyncContext context) {
    clean_up::deleteWhere(clean_up::cleanedBox<AttributeLine>(context, "attributeLineBox"),
                          &clean_up::abandonedBlank<AttributeLine>);
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanAttributes(SyncContext context) {
    clean_up::deleteWhere(clean_up::cleanedBox<Attribute>(context, "attributeBox"),
                          &clean_up::abandonedBlank<Attribute>);
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanBarcodes(SyncContext context) {
    clean_up::deleteWhere(clean_up::cleanedBox<Barcode>(context, "barcodeBox"),
                          [](const Barcode &barcode) { return clean_up::missingOrEmpty(barcode.barcode); });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanBrands(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<BrandBloc>().brandBox(), &clean_up::abandonedBlank<Brand>);
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanCategories(SyncContext context) {
    clean_up::deleteWhere(clean_up::cleanedBox<VCategory>(context, "categoryBox"),
                          &clean_up::abandonedBlank<VCategory>);
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanCommunities(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<CommunityBloc>().communityBox(),
                          &clean_up::abandonedBlank<Community>);
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanReceiptLines(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<ReceiptLineBloc>().receiptLineBox(),
                          [](const ReceiptLine &line) { return clean_up::missingOrEmpty(line.content); });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanSites(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<SiteBloc>().siteBox(),
                          [](const Site &site) { return !site.name; });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanProductTags(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<ProductTagBloc>().productTagBox(),
                          [](const ProductTag &tag) { return clean_up::missingOrEmpty(tag.name); });
    co_return;
}

// The signed-in cashier always stays: a PIN-only cashier has no e-mail, and deleting them would
// leave the till without a signed-in user once the fetch has brought them back unmarked.
QCoro::Task<> CleanUpUtility::cleanUsers(SyncContext context) {
    clean_up::deleteWhere(context.stores().get<UserBloc>().userBox(), [](const User &user) {
        return user.isSignedIn != true &&
               (clean_up::missingOrEmpty(user.fname) || clean_up::missingOrEmpty(user.email));
    });
    co_return;
}

QCoro::Task<> CleanUpUtility::cleanInvalidTenders(SyncContext context) {
    if (clean_up::basketsMayBeCut(context))
        co_return;
    clean_up::deleteTendersOf(context, &clean_up::isOpenOrParked);
    co_return;
}

} // namespace vantro
