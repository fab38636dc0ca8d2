/*
 * Sends the trade records off before a location's boxes are emptied, then empties boxes by name.
 * uploadBeforeClearing runs the upload routines and polls until the registry counts no send in
 * flight or the time is up. emptyBoxes turns names into rows of one table, whose functions delete
 * from a box and signal its store. When unsent records are to be kept, sales, cash-ups, their
 * lines and the tenders get a keep rule worked out from what is stored at that moment; the other
 * boxes are cleared whole. The two orders are plain name lists, and the table decides what a name
 * means.
 */
#include "shell/site_records.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "platform/durations.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/composite.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tender.h"
#include "models/user_permission.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

#include <QElapsedTimer>
#include <QSet>
#include <chrono>
#include <functional>

namespace vantro {

namespace site_records_detail {

// How often the wait after the upload looks whether its requests have ended.
constexpr int kUploadPollMs = 20;

// Removes the records of the box that `keep` does not hold on to; all of them without a rule.
template <class R> void removeExcept(db::Box<R> box, const std::function<bool(const R &)> &keep) {
    // An empty function stands for no rule, and the box is then cleared without reading a record.
    if (!keep) {
        box.clear();
        return;
    }
    // The keys are gathered first and deleted afterwards, so `keep` judges the records before the
    // box changes. With 5 keys and 2 records kept, deleteAll gets 3 keys.
    std::vector<db::Key> gone;
    const std::vector<db::Key> keys = box.keys();
    for (const db::Key &key : keys) {
        // A key without a record counts as gone, which also keeps a null away from `keep`.
        const std::shared_ptr<R> record = box.get(key);
        if (!record || !keep(*record))
            gone.push_back(key);
    }
    // With nothing kept the box is cleared in one call; an empty box ends up here too, as 0 equals
    // 0. With everything kept, neither branch touches it.
    if (gone.size() == keys.size())
        box.clear();
    else if (!gone.empty())
        box.deleteAll(gone);
}

// A sale the upload pass sends: anything but an open basket (status 0 or 1).
bool sentAsSale(const Basket &basket) {
    return !(basket.status == 0 || basket.status == 1);
}

// Only finished cash-ups are ever sent.
bool sentAsCashUp(const CashUp &cashUp) {
    return cashUp.step == 3;
}

// A document (sale, cash-up) and its lines, which the pass sends only beside a stored document
// that it sends itself.
template <class Doc, class Line> struct DocumentKind {
    // These take the base Bloc so that one signature fits both kinds. The caller must pass the
    // very store they cast to, because static_cast does not check it.
    db::Box<Doc> (*docs)(Bloc &);
    db::Box<Line> (*lines)(Bloc &);
    bool (*sent)(const Doc &);
    // The line's field that names its document, matched against the document's own guid.
    OptionalText Line::*docGuid;
    // The documents that other records not uploaded yet go beside (a sale's tenders); none: no such.
    void (*unsentBeside)(StoreRegistry &, QSet<QString> &) = nullptr;
};

// The sales of the tenders the back end has not taken: the pass sends a tender only beside its
// stored sale.
void salesOfUnsentTenders(StoreRegistry &registry, QSet<QString> &sales) {
    for (const auto &tender : registry.get<TenderBloc>().tenderBox().values())
        if (tender && !tender->isUploaded && tender->basketGuid)
            sales.insert(*tender->basketGuid);
}

// The document stays when it is sent at all and it, one of its lines, or a record that goes beside
// it, is not uploaded.
template <class Doc, class Line>
std::function<bool(const Doc &)> keepDocuments(StoreRegistry &registry, Bloc &store,
                                               DocumentKind<Doc, Line> kind) {
    // Collected once up front, so that judging a document takes a set look-up instead of a walk
    // over the lines.
    QSet<QString> withUnsentLines;
    for (const auto &line : kind.lines(store).values())
        if (line && !line->isUploaded && (*line).*kind.docGuid)
            withUnsentLines.insert(*((*line).*kind.docGuid));
    if (kind.unsentBeside)
        kind.unsentBeside(registry, withUnsentLines);
    // The set is captured by value because the rule outlives this call. An uploaded sale with guid
    // "A" stays while a line naming "A" is not uploaded; an open basket goes even when it is not
    // uploaded, because sent() is false for it.
    return [withUnsentLines, kind](const Doc &doc) {
        return kind.sent(doc) && (!doc.isUploaded || (doc.guid && withUnsentLines.contains(*doc.guid)));
    };
}

// A line stays when it is not uploaded and its document, still stored, is sent.
template <class Doc, class Line>
std::function<bool(const Line &)> keepLines(Bloc &store, DocumentKind<Doc, Line> kind) {
    QSet<QString> sentDocs;
    for (const auto &doc : kind.docs(store).values())
        if (doc && doc->guid && kind.sent(*doc))
            sentDocs.insert(*doc->guid);
    // A line without a document guid goes even when it is not uploaded, and so does one whose
    // document has left the box or is not of the sent sort, such as a cash-up at step 2.
    return [sentDocs, kind](const Line &line) {
        return !line.isUploaded && line.*kind.docGuid && sentDocs.contains(*(line.*kind.docGuid));
    };
}

// One row of the table. The function gets the registry only when it runs, so the table itself
// holds on to no store.
struct Emptying {
    QString boxName;
    std::function<void(StoreRegistry &, bool keepUnsent)> run;
};

// An emptying that ignores the keep flag. The box is opened by name, so R must be the record type
// stored under that name; S serves only for its changed signal.
template <class R, class S> Emptying plainEmptying(const QString &name) {
    return {name, [name](StoreRegistry &registry, bool) {
                S &store = registry.get<S>();
                removeExcept<R>(registry.services().database.box<R>(name), {});
                Q_EMIT store.changed();
            }};
}

// The document box and the line box of one kind, kept as the rules above say when asked.
template <class S, class Doc, class Line>
void addDocumentEmptyings(std::vector<Emptying> &list, const QString &docBox, const QString &lineBox,
                          DocumentKind<Doc, Line> kind) {
    // The rule is complete before removeExcept deletes anything. The empty function in the other
    // arm means that nothing is kept.
    list.push_back({docBox, [kind](StoreRegistry &registry, bool keepUnsent) {
                        S &store = registry.get<S>();
                        removeExcept(kind.docs(store), keepUnsent ? keepDocuments(registry, store, kind)
                                                                  : std::function<bool(const Doc &)>());
                        Q_EMIT store.changed();
                    }});
    // Lines are judged against the documents stored when this runs. If the document box was
    // emptied just before with the same flag, the documents of unsent lines are still there,
    // because keepDocuments held on to them.
    list.push_back({lineBox, [kind](StoreRegistry &registry, bool keepUnsent) {
                        S &store = registry.get<S>();
                        removeExcept(kind.lines(store), keepUnsent ? keepLines(store, kind)
                                                                   : std::function<bool(const Line &)>());
                        Q_EMIT store.changed();
                    }});
}

const std::vector<Emptying> &emptyings() {
    // Built on first use and kept until the program ends, so pointers into it stay valid. The
    // order of its rows has no effect on the emptying, which follows the names emptyBoxes is
    // given.
    static const std::vector<Emptying> table = [] {
        std::vector<Emptying> list;
        // Sales are the kind with an unsentBeside: a sale that is uploaded with all its lines
        // still stays while one of its tenders is not.
        addDocumentEmptyings<BasketBloc>(
            list, QStringLiteral("basketBox"), QStringLiteral("basketLineBox"),
            DocumentKind<Basket, BasketLine>{
                [](Bloc &b) { return static_cast<BasketBloc &>(b).basketBox(); },
                [](Bloc &b) { return static_cast<BasketBloc &>(b).basketLineBox(); }, &sentAsSale,
                &BasketLine::basketGuid, &salesOfUnsentTenders});
        addDocumentEmptyings<CashUpBloc>(
            list, QStringLiteral("cashUpBox"), QStringLiteral("cashUpLineBox"),
            DocumentKind<CashUp, CashUpLine>{
                [](Bloc &b) { return static_cast<CashUpBloc &>(b).cashUpBox(); },
                [](Bloc &b) { return static_cast<CashUpBloc &>(b).cashUpLineBox(); }, &sentAsCashUp,
                &CashUpLine::cashupGuid});
        // A tender is judged by its own flag alone, without looking for its sale. It is
        // salesOfUnsentTenders that makes the sale stay with it.
        list.push_back({QStringLiteral("tenderBox"), [](StoreRegistry &registry, bool keepUnsent) {
                            TenderBloc &store = registry.get<TenderBloc>();
                            std::function<bool(const Tender &)> keep;
                            if (keepUnsent)
                                keep = [](const Tender &tender) { return !tender.isUploaded; };
                            removeExcept(store.tenderBox(), keep);
                            Q_EMIT store.changed();
                        }});
        list.push_back(plainEmptying<Onhand, OnhandBloc>(QStringLiteral("onhandBox")));
        list.push_back(plainEmptying<StockTake, StockTakeBloc>(QStringLiteral("stockTakeBox")));
        list.push_back(plainEmptying<StockTakeLine, StockTakeBloc>(QStringLiteral("stockTakeLineBox")));
        list.push_back(plainEmptying<SupplierOrder, SupplierOrderBloc>(QStringLiteral("supplierOrderBox")));
        list.push_back(
            plainEmptying<SupplierOrderLine, SupplierOrderBloc>(QStringLiteral("supplierOrderLineBox")));
        list.push_back(
            plainEmptying<UserPermission, UserPermissionBloc>(QStringLiteral("userPermissionBox")));
        list.push_back(plainEmptying<Product, ProductBloc>(QStringLiteral("productBox")));
        list.push_back(plainEmptying<Composite, ProductBloc>(QStringLiteral("compositeBox")));
        list.push_back(plainEmptying<ProductVariantAttributeJoin, ProductVariantAttributeJoinBloc>(
            QStringLiteral("productVariantAttributeJoinBox")));
        return list;
    }();
    return table;
}

// The routines run strictly one after another, sales before cash-ups and cash-ups before their
// lines, since each is awaited before the next starts.
QCoro::Task<> runUpload(StoreRegistry &registry) {
    using Routine = QCoro::Task<> (CloudSyncUtility::*)();
    static constexpr Routine kOrder[] = {
        &CloudSyncUtility::uploadBasketTendersAndLinesData, &CloudSyncUtility::uploadCashUpData,
        &CloudSyncUtility::uploadCashUpLinesData, &CloudSyncUtility::uploadSAFData};
    for (Routine routine : kOrder) {
        // The try sits inside the loop, so a routine that throws is logged and the next one still
        // runs. Around the loop, one failed sales upload would also stop the cash-ups.
        try {
            // Each routine gets its own object, which lives until the awaited routine has ended.
            CloudSyncUtility sync(registry);
            co_await (sync.*routine)();
        } catch (...) {
            debugLog(QStringLiteral("Upload before clearing the site failed: ") +
                     errorText(std::current_exception()));
        }
    }
}

} // namespace site_records_detail

namespace srd = site_records_detail;

// Each name here must have a row in emptyings(), or emptyBoxes throws. The product, composite and
// variant attribute boxes are not listed, so signing out leaves them filled.
const QStringList &signOutBoxOrder() {
    static const QStringList order{QStringLiteral("basketBox"),        QStringLiteral("basketLineBox"),
                                   QStringLiteral("tenderBox"),        QStringLiteral("onhandBox"),
                                   QStringLiteral("cashUpBox"),        QStringLiteral("cashUpLineBox"),
                                   QStringLiteral("stockTakeBox"),     QStringLiteral("stockTakeLineBox"),
                                   QStringLiteral("supplierOrderBox"), QStringLiteral("supplierOrderLineBox"),
                                   QStringLiteral("userPermissionBox")};
    return order;
}

// The user-permission box is not listed, so a switch leaves the permission links in place, while
// the product boxes are emptied here.
const QStringList &switchBoxOrder() {
    static const QStringList order{QStringLiteral("basketBox"),
                                   QStringLiteral("basketLineBox"),
                                   QStringLiteral("cashUpBox"),
                                   QStringLiteral("cashUpLineBox"),
                                   QStringLiteral("stockTakeBox"),
                                   QStringLiteral("stockTakeLineBox"),
                                   QStringLiteral("supplierOrderBox"),
                                   QStringLiteral("supplierOrderLineBox"),
                                   QStringLiteral("tenderBox"),
                                   QStringLiteral("onhandBox"),
                                   QStringLiteral("productBox"),
                                   QStringLiteral("compositeBox"),
                                   QStringLiteral("productVariantAttributeJoinBox")};
    return order;
}

QCoro::Task<> uploadBeforeClearing(StoreRegistry &registry) {
    // Started before the pass, so the time the pass takes counts against the limit. With a limit
    // of 5000 ms and a pass of 4000 ms, polling goes on for about 1000 ms more; after a pass of
    // 6000 ms there is no polling at all.
    QElapsedTimer clock;
    clock.start();
    co_await srd::runUpload(registry);
    const qint64 limit = scaledMs(durations().uploadBeforeClearingMs);
    const int poll = srd::kUploadPollMs;
    // The registry is asked again on each turn, as sends may end during the pause.
    while (registry.sendsInFlight().size() > 0 && clock.elapsed() < limit)
        co_await pauseFor(poll);
    // Running out of time is only logged; the caller carries on as after a finished upload.
    if (registry.sendsInFlight().size() > 0)
        debugLog(QStringLiteral("Upload before clearing the site still under way: ") +
                 QString::number(registry.sendsInFlight().size()) + QStringLiteral(" records"));
}

void emptyBoxes(StoreRegistry &registry, const QStringList &boxNames, UnsentRecords unsent) {
    const auto &table = srd::emptyings();
    // All names are resolved before the first change, so one unknown name throws while every box
    // is still as it was.
    std::vector<const srd::Emptying *> emptyings;
    for (const QString &name : boxNames) {
        const auto found = std::find_if(table.begin(), table.end(), [&name](const srd::Emptying &entry) {
            return entry.boxName == name;
        });
        if (found == table.end())
            throw ArgumentError(QStringLiteral("Not a site box: ") + name);
        // Points into the static table, which outlives this call.
        emptyings.push_back(&*found);
    }
    // Noted first: a till stopped in between fetches a box whole that was not emptied, never the
    // other way round.
    try {
        // An error here is logged and does not stop the emptying.
        noteBoxesEmptied(registry, boxNames);
    } catch (...) {
        debugLog(QStringLiteral("Error noting the emptied boxes: ") + errorText(std::current_exception()));
    }
    // The boxes are emptied in the order of the names given, and each keep rule is worked out only
    // when its own box has its turn.
    for (const srd::Emptying *emptying : emptyings)
        emptying->run(registry, unsent == UnsentRecords::keep);
}

} // namespace vantro
