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
#include "sync/sync_context.h"
#include "sync/retrieval_steps.h"

#include <QPointer>
#include <QSet>
#include <exception>
#include <set>
#include <algorithm>
#include <iterator>

namespace vantro {

namespace clean_up_utility_detail {

// Looks at the records of the box in box order, `look(key, record)` for each, a slice at a time: a
// catalogue of a million products is decoded as it is read (a part ahead, side by side, as the
// box's first full read decodes it), and the loading page goes on painting (its bar moving) between
// the slices. Writes between the slices may move the records along: the look goes on after the last
// key it saw. False when it stopped before the end: the caller's screen went, or `goesOn()` said so.
template <class T, class Look, class GoesOn>
QCoro::Task<bool> lookThrough(SyncContext context, db::Box<T> box, Look look, GoesOn goesOn) {
    retrieval_steps::WriteSlices slices;
    quint64 seen = box.changeCount();
    std::optional<db::Key> last;
    qsizetype decodedTo = 0;
    for (qsizetype position = 0;; ++position) {
        if (slices.due()) {
            context.reportProgress(position, box.length());
            if (!co_await retrieval_steps::nextSlice(slices, context) || !goesOn())
                co_return false;
            if (last && box.changeCount() != seen) {
                position = retrieval_steps::positionAfter(box, *last);
                decodedTo = position;
            }
            seen = box.changeCount();
        }
        if (position >= box.length())
            break;
        if (position >= decodedTo) {
            box.decodeAhead(position, retrieval_steps::kDecodedAhead);
            decodedTo = position + retrieval_steps::kDecodedAhead;
        }
        db::Key key = box.keyAt(position);
        // A record of another kind throws, as a read of the wrong kind does.
        if (const std::shared_ptr<T> record = box.valueAt(position))
            look(key, *record);
        last = std::move(key);
    }
    co_return true;
}

// Selects first, then deletes. The keys of the records of the box that meet the rule, in box order;
// none when the caller's screen went meanwhile.
template <class T, class Rule>
QCoro::Task<std::vector<db::Key>> selectWhere(SyncContext context, db::Box<T> box, Rule rule) {
    std::vector<db::Key> selected;
    const auto choose = [&](const db::Key &key, const T &record) {
        if (rule(record))
            selected.push_back(key);
    };
    const auto always = [] { return true; };
    const bool whole = co_await lookThrough(context, box, choose, always);
    if (!whole)
        selected.clear();
    co_return selected;
}

// Deletes what selectWhere chose that still meets the rule as it stands now, in one turn: a write
// between the slices may have changed a record or put another in its place. Returns those deleted.
template <class T, class Rule>
std::vector<std::shared_ptr<T>> deleteStillMeeting(const db::Box<T> &box,
                                                   const std::vector<db::Key> &selected, Rule &rule) {
    std::vector<std::shared_ptr<T>> deleted;
    for (const db::Key &key : selected) {
        std::shared_ptr<T> now = box.get(key);
        if (!now || !rule(*now))
            continue;
        deleted.push_back(now);
        retrieval_steps::startRemovingFromBox(std::move(now));
    }
    return deleted;
}

template <class T, class Rule> QCoro::Task<> deleteWhere(SyncContext context, db::Box<T> box, Rule rule) {
    const std::vector<db::Key> selected = co_await selectWhere(context, box, rule);
    deleteStillMeeting(box, selected, rule);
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
QCoro::Task<> deleteTendersOf(SyncContext context, bool (*which)(const Basket &)) {
    StoreRegistry &stores = context.stores();
    const QSet<QString> unfinished = unfinishedPayments(context);
    QSet<QString> baskets;
    for (const auto &basket : stores.get<BasketBloc>().basketBox().values())
        if (basket && basket->guid && which(*basket) && !unfinished.contains(*basket->guid))
            baskets.insert(*basket->guid);
    const db::Box<Tender> tenders = stores.get<TenderBloc>().tenderBox();
    const auto ofThoseBaskets = [&](const Tender &tender) {
        return tender.basketGuid && baskets.contains(*tender.basketGuid) &&
               !TenderBloc::isRemovalPending(tender);
    };
    co_await deleteWhere(context, tenders, ofThoseBaskets);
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

// ---- The products that look unfinished, kept beside the product store ----

// A never-synced product the back end does not hold, without a name or sku, or a standard one
// without cost or sell: unfinished by its own fields. The clean-up spares those open in an editor
// (or whose parent is) besides.
bool unfinishedByItsFields(const Product &product) {
    return !product.isSynced && !product.isUploaded && !heldByBackEnd(product.createdAt) &&
           (missingOrEmpty(product.name) || !product.sku ||
            (product.type == 1 && (!product.cost || !product.sell)));
}

constexpr char kKeptUnfinishedName[] = "vantroUnfinishedProducts";
constexpr size_t kMostKeysJudgedAgain = 8192;

// The keys of the products unfinished by their fields, once a reading of the whole box has ended;
// from then on they follow the box by the keys written since and the products closed in an editor
// since (an editor changes its records in place, unwritten), so that a list opened again judges
// those alone instead of the whole catalogue. A box that no longer tells its writes since is read
// again.
class KeptUnfinishedProducts : public QObject {
public:
    explicit KeptUnfinishedProducts(QObject *store)
        : QObject(store) {
        setObjectName(QLatin1String(kKeptUnfinishedName));
    }
    const db::BoxBase *box = nullptr;
    std::optional<quint64> seen; // the box's change count the keys stand at; none: not read
    size_t closingsSeen = 0;     // of ProductBloc::closedInEditor
    std::set<db::Key, db::KeyLess> keys;
    bool reading = false;
    qsizetype readTo = 0; // how far the reading under way has come
    std::exception_ptr failure; // of the last reading, for the clean-up that waited for it
};

KeptUnfinishedProducts &keptUnfinished(ProductBloc &store) {
    auto *kept = dynamic_cast<KeptUnfinishedProducts *>(
        store.findChild<QObject *>(QLatin1String(kKeptUnfinishedName), Qt::FindDirectChildrenOnly));
    if (!kept)
        kept = new KeptUnfinishedProducts(&store);
    if (kept->box != &store.productBox().base()) {
        kept->box = &store.productBox().base();
        kept->seen.reset();
        kept->keys.clear();
    }
    return *kept;
}

void judgeAgain(KeptUnfinishedProducts &kept, const db::Key &key, const std::shared_ptr<Product> &product) {
    if (product && unfinishedByItsFields(*product))
        kept.keys.insert(key);
    else
        kept.keys.erase(key);
}

// Brings the keys up to the box and the editors' closings; false when they must be read again.
bool catchUpUnfinished(KeptUnfinishedProducts &kept, ProductBloc &store) {
    const db::Box<Product> box = store.productBox();
    if (!kept.seen || kept.box != &box.base())
        return false;
    if (box.changeCount() != *kept.seen) {
        const std::optional<std::vector<db::Key>> written = box.base().keysWrittenSince(*kept.seen);
        // Many writes (a whole fetch) are read again a slice a turn rather than judged in one.
        if (!written || written->size() > kMostKeysJudgedAgain) {
            kept.seen.reset();
            kept.keys.clear();
            return false;
        }
        for (const db::Key &key : *written)
            judgeAgain(kept, key, box.get(key));
        kept.seen = box.changeCount();
    }
    const std::vector<QString> &closed = store.closedInEditor();
    for (size_t at = kept.closingsSeen; at < closed.size(); ++at) {
        Product parent;
        parent.guid = closed[at];
        std::vector<std::shared_ptr<Product>> edited = store.productsByGuid(closed[at]);
        for (auto &variant : store.variantChildren(parent))
            edited.push_back(std::move(variant));
        for (const auto &product : edited)
            if (const std::optional<db::Key> key = product->key(); key && product->box() == &box.base())
                judgeAgain(kept, *key, product);
    }
    kept.closingsSeen = closed.size();
    return true;
}

// Reads the whole box a slice a turn, as selectWhere does, but to its end whether or not the
// screen that started it is still there: it deletes nothing, and the next opening finds it done.
// It stops when the store goes or the box closes.
QCoro::Task<> readUnfinished(QPointer<KeptUnfinishedProducts> kept, ProductBloc &store, StoreRegistry &stores) {
    const db::Box<Product> box = store.productBox();
    const quint64 start = box.changeCount();
    const size_t closings = store.closedInEditor().size();
    kept->reading = true;
    kept->readTo = 0;
    kept->failure = nullptr;
    std::vector<db::Key> found;
    try {
        SyncContext screenless(stores); // goes on whatever screen started it
        screenless.setProgress([kept](qsizetype done, qsizetype) {
            if (kept)
                kept->readTo = done;
        });
        const auto note = [&found](const db::Key &key, const Product &product) {
            if (unfinishedByItsFields(product))
                found.push_back(key);
        };
        const auto storeStays = [&kept, &box] { return kept && box.isOpen(); };
        const bool whole = co_await lookThrough(screenless, box, note, storeStays);
        if (!whole) {
            // The store or its box went: nothing is kept, and a later clean-up reads again.
            if (kept)
                kept->reading = false;
            co_return;
        }
    } catch (...) {
        if (kept) {
            kept->failure = std::current_exception();
            kept->reading = false;
        }
        co_return;
    }
    kept->keys = std::set<db::Key, db::KeyLess>(found.begin(), found.end());
    // What was written or closed in an editor during the reading is judged again at the catch-up.
    kept->seen = start;
    kept->closingsSeen = closings;
    kept->reading = false;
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
    constexpr qsizetype kStepCount = qsizetype(std::size(kSteps));
    for (qsizetype at = 0; at < kStepCount; ++at) {
        const Step step = kSteps[at];
        // Each step moves the caller's progress along its own share as it reads its boxes.
        SyncContext stepContext = context;
        stepContext.setProgress([context, at](qsizetype done, qsizetype total) {
            if (total > 0)
                context.reportProgress(at * total + std::clamp<qsizetype>(done, 0, total),
                                       kStepCount * total);
        });
        if (step == &CleanUpUtility::cleanBaskets && !clean_up::basketsMayBeCut(context))
            co_await clean_up::deleteTendersOf(stepContext, &clean_up::isOpenSale);
        CleanUpUtility utility;
        co_await (utility.*step)(stepContext);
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
    const db::Box<Basket> basketBox = baskets.basketBox();
    const auto openAndNotKept = [&kept](const Basket &basket) {
        return clean_up::isOpenSale(basket) && !(basket.guid && kept.contains(*basket.guid));
    };
    co_await clean_up::deleteWhere(context, basketBox, openAndNotKept);
    // The numbers printed for the baskets that went stay given; their reservations go.
    baskets.releaseSaleNumbers();
    // A sale ended before payment (the till closed or killed) leaves its lines behind: with their
    // basket gone they are never shown nor sent.
    // A removed line whose DELETE the back end has still to take stays until it has.
    const db::Box<BasketLine> lines = baskets.basketLineBox();
    const auto withoutKeptBasket = [&kept](const BasketLine &line) {
        return !BasketBloc::isRemovalPending(line) && (!line.basketGuid || !kept.contains(*line.basketGuid));
    };
    co_await clean_up::deleteWhere(context, lines, withoutKeptBasket);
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
    const auto unfinished = [&](const Product &product) {
        return !openInEditor(product.guid) && !openInEditor(product.parent) &&
               clean_up::unfinishedByItsFields(product);
    };
    const db::Box<Product> products = productStore.productBox();
    // The candidates kept beside the store, read from the whole box first when they are not kept.
    QPointer<clean_up::KeptUnfinishedProducts> kept = &clean_up::keptUnfinished(productStore);
    if (!clean_up::catchUpUnfinished(*kept, productStore)) {
        if (!kept->reading)
            fireAndForget(clean_up::readUnfinished(kept, productStore, stores));
        // A turn at a time until it has ended. A caller whose screen goes meanwhile deletes nothing
        // and returns at once; the reading goes on without it.
        retrieval_steps::WriteSlices waiting;
        while (kept && kept->reading) {
            context.reportProgress(kept->readTo, products.length());
            if (!co_await retrieval_steps::nextSlice(waiting, context))
                co_return;
        }
        if (!kept)
            co_return;
        if (std::exception_ptr failure = std::exchange(kept->failure, nullptr))
            std::rethrow_exception(failure);
        if (!clean_up::catchUpUnfinished(*kept, productStore))
            co_return; // the box forgot its writes meanwhile: the next clean-up reads it again
    }
    const std::vector<db::Key> selected(kept->keys.begin(), kept->keys.end());
    // An editor opened on a product meanwhile keeps it, and so does a write that finished it.
    const std::vector<std::shared_ptr<Product>> removed =
        clean_up::deleteStillMeeting(products, selected, unfinished);

    // The never-synced variants, variant links and components of a removed product go with it:
    // left behind, the upload pass would send them without their product.
    QSet<QString> removedGuids;
    for (const auto &product : removed)
        if (product->guid)
            removedGuids.insert(*product->guid);
    if (removedGuids.isEmpty())
        co_return;
    const auto ofRemoved = [&](const std::optional<QString> &guid) {
        return guid && removedGuids.contains(*guid);
    };
    const auto newVariant = [&](const Product &variant) {
        return ofRemoved(variant.parent) && !variant.createdAt && !variant.isSynced;
    };
    co_await clean_up::deleteWhere(context, products, newVariant);
    const db::Box<ProductVariantAttributeJoin> links =
        stores.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
    const auto newLink = [&](const ProductVariantAttributeJoin &link) {
        return ofRemoved(link.parentProductGuid) && !link.createdAt && !link.isSynced;
    };
    co_await clean_up::deleteWhere(context, links, newLink);
    const db::Box<Composite> components = productStore.compositeBox();
    const auto newComponent = [&](const Composite &component) {
        return ofRemoved(component.parentGuid) && !component.createdAt && !component.isUploaded &&
               !component.isSynced;
    };
    co_await clean_up::deleteWhere(context, components, newComponent);
}

// A row the back end holds (createdAt, or a sync flag set) stays whatever its prices: the
// composite's sale books its component's stock through it, and no delta fetch would bring it back.
QCoro::Task<> CleanUpUtility::cleanComposites(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<ProductBloc>().compositeBox(),
                                 [](const Composite &row) {
                                     return (!row.cost || !row.sell) && !row.isSynced && !row.isUploaded &&
                                            !clean_up::heldByBackEnd(row.createdAt);
                                 });
}

QCoro::Task<> CleanUpUtility::cleanAttributeLines(SyncContext context) {
    return clean_up::deleteWhere(context, clean_up::cleanedBox<AttributeLine>(context, "attributeLineBox"),
                                 &clean_up::abandonedBlank<AttributeLine>);
}

QCoro::Task<> CleanUpUtility::cleanAttributes(SyncContext context) {
    return clean_up::deleteWhere(context, clean_up::cleanedBox<Attribute>(context, "attributeBox"),
                                 &clean_up::abandonedBlank<Attribute>);
}

QCoro::Task<> CleanUpUtility::cleanBarcodes(SyncContext context) {
    return clean_up::deleteWhere(
        context, clean_up::cleanedBox<Barcode>(context, "barcodeBox"),
        [](const Barcode &barcode) { return clean_up::missingOrEmpty(barcode.barcode); });
}

QCoro::Task<> CleanUpUtility::cleanBrands(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<BrandBloc>().brandBox(),
                                 &clean_up::abandonedBlank<Brand>);
}

QCoro::Task<> CleanUpUtility::cleanCategories(SyncContext context) {
    return clean_up::deleteWhere(context, clean_up::cleanedBox<VCategory>(context, "categoryBox"),
                                 &clean_up::abandonedBlank<VCategory>);
}

QCoro::Task<> CleanUpUtility::cleanCommunities(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<CommunityBloc>().communityBox(),
                                 &clean_up::abandonedBlank<Community>);
}

QCoro::Task<> CleanUpUtility::cleanReceiptLines(SyncContext context) {
    return clean_up::deleteWhere(
        context, context.stores().get<ReceiptLineBloc>().receiptLineBox(),
        [](const ReceiptLine &line) { return clean_up::missingOrEmpty(line.content); });
}

QCoro::Task<> CleanUpUtility::cleanSites(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<SiteBloc>().siteBox(),
                                 [](const Site &site) { return !site.name; });
}

QCoro::Task<> CleanUpUtility::cleanProductTags(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<ProductTagBloc>().productTagBox(),
                                 [](const ProductTag &tag) { return clean_up::missingOrEmpty(tag.name); });
}

// The signed-in cashier always stays: a PIN-only cashier has no e-mail, and deleting them would
// leave the till without a signed-in user once the fetch has brought them back unmarked.
QCoro::Task<> CleanUpUtility::cleanUsers(SyncContext context) {
    return clean_up::deleteWhere(context, context.stores().get<UserBloc>().userBox(), [](const User &user) {
        return user.isSignedIn != true &&
               (clean_up::missingOrEmpty(user.fname) || clean_up::missingOrEmpty(user.email));
    });
}

QCoro::Task<> CleanUpUtility::cleanInvalidTenders(SyncContext context) {
    if (clean_up::basketsMayBeCut(context))
        co_return;
    co_await clean_up::deleteTendersOf(context, &clean_up::isOpenOrParked);
}

} // namespace vantro
