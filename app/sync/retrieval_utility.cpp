/*
 * Brings the back end's records into the till's boxes, kind by kind. A table of pointers and texts
 * for each kind drives two shared routines: the delta fetch compares the stored change stamp with
 * the back end's, reads what changed since and applies it, and turns to the full fetch when the
 * box calls for a whole list. The stamp moves on last, so a run that stops early reads the same
 * span again. A stamp record has to be stored before a delta fetch can work. fetchData picks a
 * routine by identifier and skips one already under way.
 */
#include "sync/retrieval_utility.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/check_sum_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/onhand.h"
#include "models/stocktake.h"
#include "models/supplier_order.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "sync/http_utility.h"
#include "sync/retrieval_steps.h"

#include <QSet>
#include <chrono>
#include <type_traits>
#include <vector>

namespace vantro {

// For a count of one the kind's name is made singular. The "ies" ending is tested first because
// such a word ends in "s" too. One of "categories" and three of "brands" give "1 category could
// not be read and was left out; 3 brands could not be read and were left out". An empty list gives
// an empty text.
QString droppedRecordsNote(const SyncContext::Dropped &dropped) {
    QStringList parts;
    for (const auto &[what, count] : dropped) {
        QString kind = what;
        if (count == 1) {
            if (kind.endsWith(QLatin1String("ies")))
                kind = kind.chopped(3) + QLatin1Char('y');
            else if (kind.endsWith(QLatin1Char('s')))
                kind.chop(1);
        }
        // The last two texts go in by one call, which fills both places in a single pass, so a
        // percent sign inside the kind's name is not taken for a place marker.
        parts.append(QStringLiteral("%1 %2 could not be read and %3 left out")
                         .arg(count)
                         .arg(kind, count == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    }
    return parts.join(QStringLiteral("; "));
}

// ---- Shared steps -------------------------------------------------------------------------------

namespace retrieval_steps {

QString signedInCompanyGuid(StoreRegistry &stores) {
    return currentCompanyGuid(stores.get<CompanyBloc>().companyBox());
}

QString signedInSiteGuid(StoreRegistry &stores) {
    return currentSiteGuid(stores.get<SiteBloc>().siteBox());
}

// The callback holds its own copy of the context because the reader outlives this call. With a
// collecting context the count is handed over and no toast is shown here, so that one loading
// doesn't raise a toast for each list.
HttpUtility readerFor(const SyncContext &context) {
    HttpUtility http;
    http.setDroppedRecords([context](const QString &what, qsizetype count) {
        debugLog(QStringLiteral("%1 %2 could not be read and were left out").arg(count).arg(what));
        if (context.collectsDropped()) {
            context.noteDropped(what, count);
            return;
        }
        // A later read (a list's refresh, the till's fetch) says so as the first loading does.
        if (count > 0)
            context.stores().services().toasts.showToast(
                ToastStyle::warning, kDroppedRecordsTitle,
                droppedRecordsNote({{what, count}}) + QLatin1Char('.'));
    });
    return http;
}

// Works only inside a catch block, since std::current_exception has nothing to give elsewhere. The
// log and the context get the same text.
void logFetchError(const SyncContext &context, const char *errorText) {
    const QString text = QString::fromLatin1(errorText) + vantro::errorText(std::current_exception());
    debugLog(text);
    context.noteFailure(text);
}

QString storedText(const db::BoxObject &record) {
    return record.isInBox() ? QStringLiteral("true") : QStringLiteral("false");
}

// Runs however the fetch ends, by a stop between slices or an exception too, so the log still
// tells what was added up to then. Three brands added and stored give "Brand added to box: 3 of 3
// stored". The label is kept as a pointer, so it has to outlive the tally, as a string literal
// does.
AddedTally::~AddedTally() {
    if (m_added > 0)
        debugLog(QString::fromLatin1(m_label) + QStringLiteral("%1 of %2 stored").arg(m_stored).arg(m_added));
}

namespace {
// The coroutine's frame owns the record, which therefore lives until the removal is over even if
// every other holder lets go. An exception from remove() ends up in the task instead of reaching
// the code that started it.
QCoro::Task<> removeFromBoxTask(std::shared_ptr<db::BoxObject> record) {
    record->remove();
    co_return;
}
} // namespace

void startRemovingFromBox(std::shared_ptr<db::BoxObject> record) {
    fireAndForget(removeFromBoxTask(std::move(record)));
}

// The address stands for the record, so two received copies matched to one stored record give one
// log line and one toast.
void ChangedElsewhere::tell(const void *record, const QString &name, const QString &guid) {
    if (m_told.contains(record))
        return;
    m_told.insert(record);
    debugLog(
        QStringLiteral("Kept the unsent change of %1 [%2]: the back end changed it too").arg(name, guid));
    m_context.stores().services().toasts.showToast(
        ToastStyle::warning, QStringLiteral("Changed Elsewhere Too"),
        name + QStringLiteral(": changed at the back end while this till's change waited to be sent. This "
                              "till's change was kept and will be sent."));
}

// The clock starts again after the wait, so the time that other events took is not charged to the
// new slice. The screen is asked about last because it may have gone during the wait. The context
// comes by value to stay alive across it.
QCoro::Task<bool> nextSlice(WriteSlices &slices, SyncContext context) {
    // A timer of no delay: its turn comes after the events and timers that are due already.
    const int noDelay = 0;
    co_await pauseFor(noDelay);
    slices.restart();
    co_return context.mounted();
}

bool orderUnsent(const SupplierOrder &order) {
    return hasUnsentChanges(order) || SupplierOrderBloc::isRemovalPending(order);
}

QString communityName(const Community &community) {
    if (community.name && !community.name->isEmpty())
        return *community.name;
    const QString first = community.fname.value_or(QString());
    // The joining space is trimmed off when one name is missing, so a first name alone gives "Ada"
    // and not "Ada ". Two missing names leave nothing, and the guid is shown.
    const QString names = QString(first + QLatin1Char(' ') + community.sname.value_or(QString())).trimmed();
    return names.isEmpty() ? guidText(community) : names;
}

QCoro::Task<> createOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> order) {
    co_await stores.get<SupplierOrderBloc>().createOrderFromDB(std::move(order));
}

QCoro::Task<> updateOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> stored,
                          std::shared_ptr<SupplierOrder> fetched) {
    co_await stores.get<SupplierOrderBloc>().updateOrderFromDB(std::move(stored), std::move(fetched));
}

} // namespace retrieval_steps

namespace retrieval_utility_detail {

// Decides three things for a kind: which guid scopeOf looks up, which stamp list the delta fetch
// asks for, and which guid picks the matching stamp record.
enum class StampLevel { company, site };

// The guids a kind's read is asked with. One that the kind doesn't use stays empty: a site kind
// leaves cguid empty, and a company kind fills sguid only when readsSite is set.
struct Scope {
    QString cguid;
    QString sguid;
};

// A missing stamp counts as the start of 1970.
const QDateTime &epochStamp() {
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return epoch;
}

// The stamp's own date and time of day, without any zone conversion.
QString stampText(const QDateTime &stamp) {
    // Fractions of a second are dropped: 10:15:30.750 is sent as "10:15:30". The read then starts
    // slightly early, never late, and a record that comes twice is matched to its stored one.
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString loggedStamp(const std::optional<QDateTime> &stamp) {
    return stamp ? stampText(*stamp) : QStringLiteral("null");
}

// What differs between the kinds of the delta and full fetches.
template <class R> struct DeltaKind {
    StampLevel level = StampLevel::company;
    bool readsSite = false; // company reads that carry the site's guid as well (products)
    // Pointers to members let the shared routines read a kind's stamp without knowing the kind.
    // Both have to name the same stamp, because the delta fetch copies what it read through this
    // one into newStamp. A kind that leaves either null can't go through the delta fetch.
    std::optional<QDateTime> CheckSumFields::*stamp = nullptr;
    std::optional<QDateTime> CheckSumValues::*newStamp = nullptr;
    // The label for the delta fetch's tally; the full fetch uses addedMessage for its own.
    const char *storedMessage = "";
    const char *addedMessage = "";
    const char *deletionMessage = nullptr; // none: the kind never deletes here
    // A kind whose deleted records stay in the box, marked so (customers and suppliers): takes the
    // deletion over into the stored record in place of removing it. None: the record goes.
    void (*keepDeleted)(R &stored, const R &fetched) = nullptr;
    // A stored record whose change on the till the back end has not got yet: neither updated nor
    // deleted from what was received (none: every stored record takes what came). See
    // retrieval_steps::ChangedElsewhere.
    bool (*keptAsStored)(const R &) = nullptr;
    // What the user knows a kept record by (none: retrieval_steps::shownName).
    QString (*shownName)(const R &) = nullptr;
    const char *noUpdateMessage = "";
    const char *errorMessage = "";
    const char *localStampLabel = "Local checksum: ";
    // Called without a null test, as are fullRead, deltaRead, create and update, so a kind has to
    // set all five.
    db::Box<R> (*box)(StoreRegistry &) = nullptr;
    // Looks at the box alone. The delta fetch turns to the whole list when this says so or when
    // the box is noted as emptied, so a kind's own test needn't know about emptying.
    bool (*wantsFullFetch)(const db::Box<R> &) = [](const db::Box<R> &box) { return box.isEmpty(); };
    // Names received records that the full fetch passes over; the delta fetch doesn't ask it.
    bool (*leftOutOfFullFetch)(const R &) = nullptr;
    QCoro::Task<RecordList<R>> (*fullRead)(HttpUtility &, const Scope &) = nullptr;
    QCoro::Task<RecordList<R>> (*deltaRead)(HttpUtility &, const Scope &, const QString &) = nullptr;
    QCoro::Task<> (*create)(StoreRegistry &, std::shared_ptr<R>) = nullptr;
    // The store's create for many records in one write, where a kind comes in bulk; none: one by one.
    QCoro::Task<> (*createAll)(StoreRegistry &, std::vector<std::shared_ptr<R>>) = nullptr;
    // The stored record comes first and the received one second. Both have the same type, so a
    // swap would compile and copy the wrong way.
    QCoro::Task<> (*update)(StoreRegistry &, std::shared_ptr<R>, std::shared_ptr<R>) = nullptr;
    // Called without a null test. The default is null for a kind whose records have no guid, so
    // such a kind has to set a key of its own.
    std::optional<QString> (*key)(const R &) = retrieval_steps::defaultKey<R>();
    // A look-up that the kind's store answers from its own index; none: the box is indexed here.
    std::shared_ptr<R> (*find)(StoreRegistry &, const QString &) = nullptr;
    // The stored record a received one stands for when no stored record has its key (a record made
    // on the till that the back end gave its guid); none: only the key matches.
    std::shared_ptr<R> (*sameRecord)(StoreRegistry &, const R &received) = nullptr;
};

// Looks the guids up afresh at each fetch, so a change of site takes effect with the next one.
// When nobody is signed in the error is raised here, before any request, and the calling routine
// logs it.
template <class R> Scope scopeOf(StoreRegistry &stores, const DeltaKind<R> &kind) {
    Scope scope;
    if (kind.level == StampLevel::company) {
        scope.cguid = retrieval_steps::signedInCompanyGuid(stores);
        if (kind.readsSite)
            scope.sguid = retrieval_steps::signedInSiteGuid(stores);
    } else {
        scope.sguid = retrieval_steps::signedInSiteGuid(stores);
    }
    return scope;
}

// The stored record of each received one, looked up before anything changes.
template <class R>
std::vector<std::shared_ptr<R>> storedMatches(const DeltaKind<R> &kind, StoreRegistry &stores,
                                              const db::Box<R> &box, const RecordList<R> &received) {
    // Slot i belongs to received record i. It stays null when the record has no key or nothing
    // stored matches. Two received records with one key can share a stored record.
    std::vector<std::shared_ptr<R>> matches(received.size());
    if (kind.find) {
        for (std::size_t i = 0; i < received.size(); ++i)
            if (const std::optional<QString> key = kind.key(*received[i]))
                matches[i] = kind.find(stores, *key);
    } else {
        const auto index = retrieval_steps::indexByKey(box, kind.key);
        for (std::size_t i = 0; i < received.size(); ++i)
            if (const std::optional<QString> key = kind.key(*received[i]))
                matches[i] = index.value(*key);
    }
    // Runs last and for empty slots only, so a match by key comes before a match by content.
    if (kind.sameRecord)
        for (std::size_t i = 0; i < received.size(); ++i)
            if (!matches[i])
                matches[i] = kind.sameRecord(stores, *received[i]);
    return matches;
}

// Sets quantity, sell and cost of each product named by the received on-hand rows from the first
// stored row of that product, and writes the product straight back (flags and the rest as they
// are), except where the product's own change is newer (below). All look-ups come first: the product
// store's index stays current meanwhile. A long list is copied in slices; the copy stops there once
// the caller's screen has gone.
//
// A first load names every product of the catalogue, so the look-ups go into one table keyed by
// the received rows' own guid texts (shared, not copied), which the copy walks in the order the
// rows came; nothing else of the size of the list is held beside the boxes.
QCoro::Task<> copyOnhandToProducts(SyncContext context, const RecordList<Onhand> &received) {
    StoreRegistry &stores = context.stores();
    ProductBloc &products = stores.get<ProductBloc>();
    const db::Box<Onhand> onhandBox = stores.services().database.box<Onhand>(QStringLiteral("onhandBox"));

    // For each product guid received: its first stored row and its product, once looked up.
    struct Match {
        // Both start null and are filled by separate passes. One that is still null afterwards
        // means the product can't be given its figures, and that is logged.
        std::shared_ptr<Onhand> row;
        std::shared_ptr<Product> product;
    };
    retrieval_steps::WriteSlices slices;
    QHash<QString, Match> matches;
    // Grown once: a first load's million rows would otherwise rehash the table in single turns.
    matches.reserve(qsizetype(received.size()));
    bool noneSeen = false;
    for (const auto &row : received) {
        if (slices.due()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        // The subscript alone makes the entry, with both pointers null. A second row for the same
        // product finds that entry again, so the table counts products and not rows.
        if (row->productGuid)
            matches[*row->productGuid]; // none looked up yet
        else
            noneSeen = true;
    }
    for (const auto &row : onhandBox.values()) {
        if (slices.due()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        if (!row || !row->productGuid)
            continue;
        // The test for an empty row keeps the first one in box order; later rows of the same
        // product are passed over.
        if (const auto match = matches.find(*row->productGuid); match != matches.end() && !match->row)
            match->row = row;
    }

    // Rows for many products (a first load) are matched in one pass over the product box, in
    // slices: the store's index, at its first look-up, would list the whole box in one turn. A few
    // rows are looked up in the index.
    // The failures of the few look-ups made in the index, by guid.
    QHash<QString, QString> lookUpErrors;
    // Rows without a product guid count as one name together. 500 different guids and one such row
    // make 501, which is over the limit of 500, so the product box is gone through once; without
    // that row the index is used.
    const bool matchedInOnePass = qsizetype(matches.size()) + (noneSeen ? 1 : 0) >
                                  qsizetype(retrieval_steps::kAddedPerWrite);
    if (matchedInOnePass) {
        for (const auto &product : products.productBox().values()) {
            if (slices.due()) {
                const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
                if (!goesOn)
                    co_return;
            }
            if (!product || !product->guid)
                continue;
            if (const auto match = matches.find(*product->guid); match != matches.end() && !match->product)
                match->product = product;
        }
    } else {
        // The index made ready a step a slice (a large box's tables on threads of their own), rather
        // than at its first look-up in one turn.
        while (products.prepareLookUps()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        for (auto match = matches.begin(); match != matches.end(); ++match) {
            try {
                // A failed look-up leaves the product null and keeps its error text aside, so one
                // bad product doesn't end the copy and its failure is told in its turn below.
                match->product = products.productByGuid(match.key());
            } catch (...) {
                lookUpErrors.insert(match.key(), errorText(std::current_exception()));
            }
        }
    }

    const auto logFailure = [](const std::optional<QString> &guid, const QString &error) {
        debugLog(QStringLiteral("Error updating product ") + guid.value_or(QStringLiteral("null")) +
                 QStringLiteral(": ") + error);
    };
    // Products named by no stored row, or by a row whose product is not stored, in the order the
    // rows came; their failures are told before any product is written.
    const auto missing = [](const Match &match) { return !match.row || !match.product; };
    bool noneTold = false;
    for (const auto &row : received) {
        if (slices.due()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        if (!row->productGuid) {
            // std::exchange gives the old value and sets the flag in one step, so rows without a
            // product guid are told once, however many there are.
            if (!std::exchange(noneTold, true))
                logFailure(std::nullopt, QString::fromLatin1(kNoElementText));
            continue;
        }
        // Telling a missing product also erases its entry. A later row that names it finds nothing
        // here and is passed over, and so it is in the copy below.
        const auto match = matches.find(*row->productGuid);
        if (match == matches.end() || !missing(*match))
            continue;
        logFailure(match.key(), lookUpErrors.value(match.key(), QString::fromLatin1(kNoElementText)));
        matches.erase(match);
    }

    // Written back in a few large writes; a failed one names each product it held.
    db::Box<Product> productBox = products.productBox();
    db::Box<Product>::Entries entries;
    // The entries are cleared after a failed write as well. Otherwise the same products would go
    // into the next write and could make that one fail too. Later batches are still tried.
    const auto writeEntries = [&] {
        try {
            productBox.putAll(entries);
        } catch (...) {
            const QString error = errorText(std::current_exception());
            for (const auto &entry : entries)
                logFailure(entry.second->guid, error);
        }
        entries.clear();
    };
    for (const auto &named : received) {
        // Between writes only: a product given its figures is written before the copy may stop.
        if (entries.empty() && slices.due()) {
            const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
            if (!goesOn)
                co_return;
        }
        if (!named->productGuid)
            continue;
        // Each product once, at the first row that names it.
        const auto match = matches.find(*named->productGuid);
        if (match == matches.end() || !match->product)
            continue;
        // Moving leaves both pointers in the table null. That marks the product as done, so a
        // second row naming it is passed over by the test above, and it frees the table's hold on
        // the records as the copy goes on.
        const std::shared_ptr<Product> product = std::move(match->product);
        const std::shared_ptr<Onhand> row = std::move(match->row);
        // An on-hand figure never undoes a newer change of the product itself. A product whose
        // change the back end has not taken yet takes nothing: its editor may have changed its
        // quantity and prices, and they are still to be sent. A product changed after the row was
        // (its updatedAt later than the row's) keeps its sell and cost, which the row holds from
        // before, and takes the row's quantity: stock on hand is counted by the back end.
        if (hasUnsentChanges(*product)) {
            debugLog(QStringLiteral("Onhand figures not copied onto product %1: its change waits to be sent")
                         .arg(product->guid.value_or(QString())));
            continue;
        }
        // Only a row that is strictly older counts: a row of 10:00 against a product of 10:05
        // gives its quantity but not its prices. Equal times, or a missing time on either side,
        // let the prices through.
        const bool rowOlder = row->updatedAt && product->updatedAt && *row->updatedAt < *product->updatedAt;
        // A figure the row's reading refused (none: the back end sends every figure) leaves the
        // product's own as it is.
        if (row->onhandQty)
            product->qty = row->onhandQty;
        if (rowOlder) {
            debugLog(QStringLiteral("Onhand prices not copied onto product %1: the product changed since")
                         .arg(product->guid.value_or(QString())));
        } else {
            if (row->sell)
                product->sell = row->sell;
            if (row->cost)
                product->cost = row->cost;
        }
        // The waits between slices give other code a chance to take the product out of its box.
        // Only one still in its box, with a key, has an entry to be written back to.
        if (!product->isInBox() || !product->key()) {
            logFailure(product->guid, QString::fromLatin1(kNoElementText));
            continue;
        }
        entries.emplace_back(*product->key(), product);
        // Entries grow by one at a time and are emptied at each write, so testing for equality
        // can't miss the limit. What is left under the limit goes out after the loop.
        if (entries.size() == retrieval_steps::kAddedPerWrite)
            writeEntries();
    }
    if (!entries.empty())
        writeEntries();
}

// Whether the box was emptied since its kind was last fetched whole.
bool wholeFetchDue(StoreRegistry &stores, const QString &boxName) {
    return stores.get<LocalConfigBloc>().wholeFetchesDue().contains(boxName);
}

// The error stops here because the records are stored by then. Passed on, it would have the whole
// fetch reported as failed.
void noteWholeFetchDone(StoreRegistry &stores, const QString &boxName) {
    try {
        stores.get<LocalConfigBloc>().wholeFetchDone(boxName);
    } catch (...) {
        // Still due: the next fetch is whole again, which stores nothing twice.
        debugLog(QStringLiteral("Error noting the whole fetch of ") + boxName + QStringLiteral(": ") +
                 errorText(std::current_exception()));
    }
}

// Adds what the box lacks and neither updates nor removes a stored record. The order matters:
// read, add in slices, copy on-hand figures, and only then note the whole fetch as done, so an
// early stop or an error leaves a due fetch due. Change stamps are not touched here. A failure is
// logged and noted to the context, so whoever awaits this sees a normal end.
template <class R> QCoro::Task<> runFullFetch(const DeltaKind<R> &kind, SyncContext context) {
    try {
        StoreRegistry &stores = context.stores();
        const db::Box<R> box = kind.box(stores);
        const Scope scope = scopeOf(stores, kind);
        HttpUtility http = retrieval_steps::readerFor(context);
        // A long list shows how far it has come: its reading as the first half of its progress,
        // its storing as the second.
        http.setReadProgress([context](qsizetype done, qsizetype total) { context.reportProgress(done, 2 * total); });
        const RecordList<R> received = co_await kind.fullRead(http, scope);
        // A record already stored (by its key, or as the kind's same record), or received twice, is
        // not added again: a whole list of a box that is not empty replaces nothing stored, and a
        // stored record kept as stored says so when the back end changed it too.
        const bool matchesStored = !box.isEmpty();
        QHash<QString, std::shared_ptr<R>> stored;
        if (matchesStored)
            stored = retrieval_steps::indexByKey(box, kind.key);
        QSet<QString> added;
        // Lives for the whole run, so its record of what was told spans all slices.
        retrieval_steps::ChangedElsewhere changedElsewhere(context);
        std::vector<std::shared_ptr<R>> batch;
        retrieval_steps::AddedTally tally(kind.addedMessage);
        retrieval_steps::WriteSlices slices;
        // ... at each slice's end.
        const qsizetype total = qsizetype(received.size());
        qsizetype done = 0;
        for (const auto &record : received) {
            if (slices.due()) {
                // The second half of the progress: with 1000 received and 250 gone through, this
                // reports 1250 of 2000.
                context.reportProgress(total + done, 2 * total);
                const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
                if (!goesOn)
                    co_return;
            }
            // Counted before the tests below, so that records passed over move the progress on
            // too.
            ++done;
            if (!retrieval_steps::addedWhenReceived(*record))
                continue;
            if (kind.leftOutOfFullFetch && kind.leftOutOfFullFetch(*record))
                continue;
            // A record without a key can't be matched by key or recognised as a repeat. It is
            // added each time it comes, unless the kind's sameRecord finds a stored one for it.
            const std::optional<QString> key = kind.key(*record);
            if (matchesStored) {
                std::shared_ptr<R> match = key ? stored.value(*key) : nullptr;
                if (!match && kind.sameRecord)
                    match = kind.sameRecord(stores, *record);
                if (match) {
                    if (kind.keptAsStored && kind.keptAsStored(*match))
                        changedElsewhere.kept(*match, *record, kind.shownName);
                    continue;
                }
            }
            // The first of two received records with the same key is the one added.
            if (key && added.contains(*key))
                continue;
            if (key)
                added.insert(*key);
            if (kind.createAll) {
                batch.push_back(record);
                if (batch.size() == retrieval_steps::kAddedPerWrite) {
                    // std::exchange leaves the batch empty and ready for the records that follow
                    // while the full one moves into the write.
                    auto full = std::exchange(batch, {});
                    co_await retrieval_steps::addBatch(kind.createAll, stores, std::move(full), tally);
                    // A write of a whole batch is a slice of its own.
                    context.reportProgress(total + done, 2 * total);
                    const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
                    if (!goesOn)
                        co_return;
                }
                continue;
            }
            co_await kind.create(stores, record);
            tally.count(*record);
        }
        // The remainder after the full writes: of 1200 new records, two writes of 500 are made in
        // the loop and the last 200 here. Without this step a list shorter than one write would
        // store nothing.
        if (!batch.empty())
            co_await retrieval_steps::addBatch(kind.createAll, stores, std::move(batch), tally);
        // The keys go before the copy, which a first load makes with every record stored.
        stored = QHash<QString, std::shared_ptr<R>>();
        added = QSet<QString>();
        if constexpr (std::is_same_v<R, Onhand>)
            co_await copyOnhandToProducts(context, received);
        // The on-hand copy returns without an error when the screen has gone, so the screen is
        // asked about again. An unfinished copy must not count as a whole fetch done.
        if (context.mounted())
            noteWholeFetchDone(stores, box.name());
    } catch (...) {
        retrieval_steps::logFetchError(context, kind.errorMessage);
    }
}

// Compares stamps, reads the changes, matches them to stored records, adds or updates, then
// deletes, and moves the stamp last. Any stop or error before that last step keeps the old stamp,
// and the next run reads the same changes again, so a step added here has to bear being repeated.
// The kind is held by reference across the waits and has to outlive the run.
template <class R> QCoro::Task<> runDeltaFetch(const DeltaKind<R> &kind, SyncContext context) {
    try {
        StoreRegistry &stores = context.stores();
        const db::Box<R> box = kind.box(stores);
        CheckSumBloc &checkSums = stores.get<CheckSumBloc>();
        // Records kept through an emptying, or made since, do not make the box hold what the stamp
        // says it holds.
        if (kind.wantsFullFetch(box) || wholeFetchDue(stores, box.name())) {
            // The whole list replaces the delta for this run. It leaves the stored stamp as it is,
            // so the next delta fetch still starts from there.
            co_await runFullFetch(kind, context);
            co_return;
        }
        debugLog(QStringLiteral("Local data exists"));

        const Scope scope = scopeOf(stores, kind);
        const bool company = kind.level == StampLevel::company;
        HttpUtility http = retrieval_steps::readerFor(context);
        RecordList<CheckSum> remoteStamps;
        if (company)
            remoteStamps = co_await http.getCompanyCheckSum(scope.cguid);
        else
            remoteStamps = co_await http.getSiteCheckSum(scope.sguid);
        debugLog(QStringLiteral("Got checksum data"));

        const QString owner = company ? scope.cguid : scope.sguid;
        // Used on stored and received stamp records alike, so both sides are picked by the same
        // guid. The first match wins on each side.
        const auto belongs = [&](const CheckSum &stamps) {
            return company ? stamps.cguid == owner : stamps.sguid == owner;
        };
        std::shared_ptr<CheckSum> local;
        for (const auto &stamps : checkSums.checkSumBox().values())
            if (stamps && belongs(*stamps)) {
                local = stamps;
                break;
            }
        // Without a stored stamp record there is nothing to compare with and nothing to move on.
        // The error goes to the catch below, and no records are asked for until
        // fetchCompanyCheckSum or fetchSiteCheckSum has stored one.
        if (!local)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        debugLog(QString::fromLatin1(kind.localStampLabel) + loggedStamp((*local).*kind.stamp));
        std::shared_ptr<CheckSum> remote;
        for (const auto &stamps : remoteStamps)
            if (belongs(*stamps)) {
                remote = stamps;
                break;
            }
        if (!remote)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        debugLog(QStringLiteral("Remote checksum: ") + loggedStamp((*remote).*kind.stamp));

        // A missing local stamp asks for everything since "1970-01-01 00:00:00". A missing remote
        // stamp can't be later than a local one from after 1970, so it counts as no change.
        const QDateTime since = ((*local).*kind.stamp).value_or(epochStamp());
        const QDateTime latest = ((*remote).*kind.stamp).value_or(epochStamp());
        // Equal stamps end the run here, and so do two missing ones, which both become the start
        // of 1970.
        if (!(latest > since)) {
            debugLog(QString::fromLatin1(kind.noUpdateMessage));
            co_return;
        }

        auto stamp = stampText(since);
        const RecordList<R> received = co_await kind.deltaRead(http, scope, std::move(stamp));
        const std::vector<std::shared_ptr<R>> matches = storedMatches(kind, stores, box, received);
        // Which stored records are kept as stored, decided before anything changes.
        std::vector<char> kept(received.size(), 0);
        // The answers are kept for both passes below. An update may alter the very flags this test
        // reads, and the deletion pass must not judge a record differently from the update pass.
        if (kind.keptAsStored)
            for (std::size_t i = 0; i < received.size(); ++i)
                kept[i] = matches[i] && kind.keptAsStored(*matches[i]);
        retrieval_steps::ChangedElsewhere changedElsewhere(context);
        retrieval_steps::AddedTally tally(kind.storedMessage);
        retrieval_steps::WriteSlices slices;
        for (std::size_t i = 0; i < received.size(); ++i) {
            if (slices.due()) {
                const bool goesOn = co_await retrieval_steps::nextSlice(slices, context);
                if (!goesOn)
                    co_return;
            }
            // Three ways: nothing stored, so the record is added unless it is marked deleted;
            // stored with an unsent change, so it is left alone; otherwise updated. A record
            // marked deleted with a stored match is updated here like the rest, and the deletion
            // pass below deals with its removal.
            if (!matches[i]) {
                if (!retrieval_steps::addedWhenReceived(*received[i]))
                    continue;
                co_await kind.create(stores, received[i]);
                tally.count(*received[i]);
            } else if (kept[i]) {
                changedElsewhere.kept(*matches[i], *received[i], kind.shownName);
            } else {
                // Has to come before the update, which takes its fields from the received record:
                // the refused ones are filled from the stored record first.
                retrieval_steps::keepRefusedFields(*received[i], *matches[i]);
                co_await kind.update(stores, matches[i], received[i]);
            }
        }
        if constexpr (std::is_same_v<R, Onhand>)
            co_await copyOnhandToProducts(context, received);
        // The on-hand copy can stop early without an error. Leaving here keeps the old stamp, so
        // the rows come again and the copy is made then.
        if (!context.mounted())
            co_return;
        if (kind.deletionMessage) {
            for (std::size_t i = 0; i < received.size(); ++i) {
                // Needs a stored match that is still in its box. The box test passes over a record
                // removed in the meantime, for instance by an earlier received copy of the same
                // one.
                if (!retrieval_steps::isMarkedDeleted(*received[i]) || !matches[i] ||
                    !matches[i]->isInBox() || kept[i])
                    continue;
                // The two ways of deleting: the marked record is saved again and stays, or it is
                // taken out of its box. Because save() is called directly, its failure reaches the
                // catch and the stamp stays where it was.
                if (kind.keepDeleted) {
                    kind.keepDeleted(*matches[i], *received[i]);
                    matches[i]->save();
                } else {
                    retrieval_steps::startRemovingFromBox(matches[i]);
                }
                debugLog(QString::fromLatin1(kind.deletionMessage) + retrieval_steps::guidText(*matches[i]));
            }
        }
        // Moves only this kind's stamp, and to the value read before the records were, not to the
        // present time. A change made at the back end while this run was busy is later than that
        // value, so the next run still asks for it.
        CheckSumValues advanced;
        advanced.*kind.newStamp = (*remote).*kind.stamp;
        co_await checkSums.updateCheckSum(local, advanced);
    } catch (...) {
        retrieval_steps::logFetchError(context, kind.errorMessage);
    }
}

// ---- The kinds ----------------------------------------------------------------------------------

const DeltaKind<ProductTag> &productTagKind() {
    // Filled in once, at the first call, and only read after that. Being static, it outlives the
    // fetches that hold a reference to it across their waits. The other kinds are built the same
    // way.
    static const DeltaKind<ProductTag> kind = [] {
        DeltaKind<ProductTag> k;
        // The level is left at its default, so tags are asked for by the company's guid and
        // measured by the company's stamp record.
        k.stamp = &CheckSumFields::tags;
        k.newStamp = &CheckSumValues::tags;
        k.storedMessage = "Product tag in box: ";
        k.addedMessage = "Product tag added to box: ";
        k.deletionMessage = "Deleted product tag: ";
        k.noUpdateMessage = "No updates required for product tags.";
        k.errorMessage = "Error fetching product tag data: ";
        k.box = [](StoreRegistry &s) { return s.get<ProductTagBloc>().productTagBox(); };
        k.keptAsStored = &hasUnsentChanges<ProductTag>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getProductTags(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumProductTags(scope.cguid, stamp);
        };
        // Captures nothing, because the field takes a plain function pointer. The record comes by
        // value, so the coroutine's frame keeps it alive until the store is done with it.
        k.create = [](StoreRegistry &s, std::shared_ptr<ProductTag> tag) -> QCoro::Task<> {
            co_await s.get<ProductTagBloc>().createProductTagFromDB(std::move(tag));
        };
        // Only live and name are handed over, so a change to another field of a tag doesn't reach
        // the stored one this way.
        k.update = [](StoreRegistry &s, std::shared_ptr<ProductTag> local,
                      std::shared_ptr<ProductTag> fetched) -> QCoro::Task<> {
            co_await s.get<ProductTagBloc>().updateProducTagFromDB(fetched->live, fetched->name,
                                                                   std::move(local));
        };
        return k;
    }();
    return kind;
}

const DeltaKind<Tender> &tenderKind() {
    static const DeltaKind<Tender> kind = [] {
        DeltaKind<Tender> k;
        // Site level: the read goes by the site's guid, and the stamp comes from the record whose
        // sguid matches.
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::tenders;
        k.newStamp = &CheckSumValues::tenders;
        k.storedMessage = "Tender in box: ";
        k.addedMessage = "Tender added to box: ";
        k.deletionMessage = "Deleted tender: ";
        k.noUpdateMessage = "No updates required for tenders.";
        k.errorMessage = "Error fetching tender data: ";
        k.box = [](StoreRegistry &s) { return s.get<TenderBloc>().tenderBox(); };
        // A tender taken here and not sent yet is money the back end has not seen.
        k.keptAsStored = &hasUnsentChanges<Tender>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getTenders(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumTenders(scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Tender> tender) -> QCoro::Task<> {
            co_await s.get<TenderBloc>().createTenderFromDB(std::move(tender));
        };
        // The store sees these five values and not the fetched tender itself. Another field that
        // the back end may change has to be added to this call as well as to the store's method.
        k.update = [](StoreRegistry &s, std::shared_ptr<Tender> local,
                      std::shared_ptr<Tender> f) -> QCoro::Task<> {
            co_await s.get<TenderBloc>().updateTenderFromDB(std::move(local), f->tenderTypeGuid, f->category,
                                                            f->title, f->amount, f->checked);
        };
        return k;
    }();
    return kind;
}

// Received stock (types 2 and 5) is fetched through its own list.
bool isReceivedStock(const SupplierOrder &order) {
    return order.type == 2 || order.type == 5;
}

const DeltaKind<SupplierOrder> &orderKind() {
    static const DeltaKind<SupplierOrder> kind = [] {
        DeltaKind<SupplierOrder> k;
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::supplierOrders;
        k.newStamp = &CheckSumValues::supplierOrders;
        k.storedMessage = "Order in box: ";
        k.addedMessage = "Order added to box: ";
        k.deletionMessage = "Deleted order: ";
        k.noUpdateMessage = "No updates required for supplier orders.";
        k.errorMessage = "Error fetching order data: ";
        k.box = [](StoreRegistry &s) { return s.get<SupplierOrderBloc>().supplierOrderBox(); };
        // Wider than the test other kinds use: an order whose removal still waits for the back end
        // is kept too, so a fetched copy can't overwrite the pending removal.
        k.keptAsStored = &retrieval_steps::orderUnsent;
        // Received stock comes through a list of its own, so a box holding nothing else says
        // nothing about ordinary orders. Two orders of type 5 alone still ask for the whole list;
        // one more of type 1 ends the search, and the delta is used.
        k.wantsFullFetch = [](const db::Box<SupplierOrder> &box) {
            for (const auto &order : box.values())
                if (order && !isReceivedStock(*order))
                    return false;
            return true;
        };
        // Goes with the test above: received stock that turns up in the whole list is not added by
        // this fetch.
        k.leftOutOfFullFetch = &isReceivedStock;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getOrders(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumOrders(scope.sguid, stamp);
        };
        // The create and update steps are the shared ones, so supplier documents are stored the
        // same way whichever fetch brings them.
        k.create = &retrieval_steps::createOrder;
        k.update = &retrieval_steps::updateOrder;
        return k;
    }();
    return kind;
}

const DeltaKind<StockTake> &stocktakeKind() {
    static const DeltaKind<StockTake> kind = [] {
        DeltaKind<StockTake> k;
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::stocktakes;
        k.newStamp = &CheckSumValues::stocktakes;
        k.storedMessage = "Stocktake in box: ";
        k.addedMessage = "Stocktake added to box: ";
        k.deletionMessage = "Deleted stock take: ";
        k.noUpdateMessage = "No updates required for stocktakes.";
        k.errorMessage = "Error fetching stocktake data: ";
        k.box = [](StoreRegistry &s) { return s.get<StockTakeBloc>().stockTakeBox(); };
        k.keptAsStored = &hasUnsentChanges<StockTake>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getStocktakes(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumStocktakes(scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<StockTake> stocktake) -> QCoro::Task<> {
            co_await s.get<StockTakeBloc>().createStocktakeFromDB(std::move(stocktake));
        };
        // The store gets the whole fetched record and picks the fields itself, so a new field
        // needs no change in this call.
        k.update = [](StoreRegistry &s, std::shared_ptr<StockTake> local,
                      std::shared_ptr<StockTake> f) -> QCoro::Task<> {
            co_await s.get<StockTakeBloc>().updateStocktakeFromDB(std::move(local), std::move(f));
        };
        return k;
    }();
    return kind;
}

const DeltaKind<CashUp> &cashupKind() {
    static const DeltaKind<CashUp> kind = [] {
        DeltaKind<CashUp> k;
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::cashups;
        k.newStamp = &CheckSumValues::cashups;
        k.storedMessage = "Cashup in box: ";
        k.addedMessage = "Cash up added to box: ";
        k.deletionMessage = "Deleted cashup: ";
        k.noUpdateMessage = "No updates required for cashup.";
        k.errorMessage = "Error fetching cashup data: ";
        k.box = [](StoreRegistry &s) { return s.get<CashUpBloc>().cashUpBox(); };
        // A cash up with a change still to be sent keeps the till's figures over the fetched ones.
        k.keptAsStored = &hasUnsentChanges<CashUp>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getCashups(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumCashups(scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<CashUp> cashUp) -> QCoro::Task<> {
            co_await s.get<CashUpBloc>().createCashUpFromDB(std::move(cashUp));
        };
        // The values go by position, so their order has to follow the store's parameters. Two
        // neighbours of one type would swap without a compile error.
        k.update = [](StoreRegistry &s, std::shared_ptr<CashUp> local,
                      std::shared_ptr<CashUp> f) -> QCoro::Task<> {
            co_await s.get<CashUpBloc>().updateCashupFromDB(std::move(local), f->userGuid, f->cashupType,
                                                            f->difference, f->total, f->checked,
                                                            f->deviceName, f->deviceGuid, f->note, f->step);
        };
        return k;
    }();
    return kind;
}

const DeltaKind<Basket> &basketKind() {
    static const DeltaKind<Basket> kind = [] {
        DeltaKind<Basket> k;
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::baskets;
        k.newStamp = &CheckSumValues::baskets;
        k.storedMessage = "Basket in box: ";
        k.addedMessage = "Basket added to box: ";
        k.deletionMessage = "Deleted basket: ";
        k.noUpdateMessage = "No updates required for baskets.";
        k.errorMessage = "Error fetching basket data: ";
        k.box = [](StoreRegistry &s) { return s.get<BasketBloc>().basketBox(); };
        // A sale paid, parked or changed here and not sent yet is not undone by an older copy.
        k.keptAsStored = &hasUnsentChanges<Basket>;
        // The till's own open basket alone does not count as fetched baskets.
        k.wantsFullFetch = [](const db::Box<Basket> &box) { return box.length() <= 1; };
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getBaskets(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumBaskets(scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Basket> basket) -> QCoro::Task<> {
            co_await s.get<BasketBloc>().createBasketFromDB(std::move(basket));
        };
        // The store is given a reference to the fetched basket. This coroutine's frame holds its
        // owner, so the reference stays good until the awaited update ends.
        k.update = [](StoreRegistry &s, std::shared_ptr<Basket> local,
                      std::shared_ptr<Basket> f) -> QCoro::Task<> {
            co_await s.get<BasketBloc>().updateBasketFromDB(std::move(local), *f);
        };
        return k;
    }();
    return kind;
}

const DeltaKind<Brand> &brandKind() {
    static const DeltaKind<Brand> kind = [] {
        DeltaKind<Brand> k;
        k.stamp = &CheckSumFields::brands;
        k.newStamp = &CheckSumValues::brands;
        k.storedMessage = "Brand in box: ";
        k.addedMessage = "Brand added to box: ";
        k.deletionMessage = "Deleted brand: ";
        k.noUpdateMessage = "No updates required for brands.";
        k.errorMessage = "Error fetching brand data: ";
        k.box = [](StoreRegistry &s) { return s.get<BrandBloc>().brandBox(); };
        k.keptAsStored = &hasUnsentChanges<Brand>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getBrands(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumBrands(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Brand> brand) -> QCoro::Task<> {
            co_await s.get<BrandBloc>().createBrandFromDB(std::move(brand));
        };
        // Live and name are what a fetched brand can change on the stored one.
        k.update = [](StoreRegistry &s, std::shared_ptr<Brand> local,
                      std::shared_ptr<Brand> f) -> QCoro::Task<> {
            co_await s.get<BrandBloc>().updateBrandFromDB(std::move(local), f->live, f->name);
        };
        return k;
    }();
    return kind;
}

const DeltaKind<VCategory> &categoryKind() {
    static const DeltaKind<VCategory> kind = [] {
        DeltaKind<VCategory> k;
        k.stamp = &CheckSumFields::categories;
        k.newStamp = &CheckSumValues::categories;
        k.storedMessage = "Category in box: ";
        k.addedMessage = "Category added to box: ";
        k.deletionMessage = "Deleted category: ";
        k.noUpdateMessage = "No updates required for categories.";
        k.errorMessage = "Error fetching category data: ";
        k.box = [](StoreRegistry &s) { return s.get<CategoryBloc>().categoryBox(); };
        k.keptAsStored = &hasUnsentChanges<VCategory>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getCategories(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumCategories(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<VCategory> category) -> QCoro::Task<> {
            co_await s.get<CategoryBloc>().createCategoryFromDB(std::move(category));
        };
        // A category hands over its color besides live and name; the order follows the store's
        // parameters.
        k.update = [](StoreRegistry &s, std::shared_ptr<VCategory> local,
                      std::shared_ptr<VCategory> f) -> QCoro::Task<> {
            co_await s.get<CategoryBloc>().updateCategoryFromDB(std::move(local), f->color, f->live, f->name);
        };
        return k;
    }();
    return kind;
}

const DeltaKind<ProductVariantAttributeJoin> &variantJoinKind() {
    using Join = ProductVariantAttributeJoin;
    static const DeltaKind<Join> kind = [] {
        DeltaKind<Join> k;
        k.stamp = &CheckSumFields::variants;
        k.newStamp = &CheckSumValues::variants;
        k.storedMessage = "Variant join in box: ";
        k.addedMessage = "Variant join added to box: ";
        // No deletion text is set, so the deletion pass is skipped for this kind. A join marked
        // deleted is not added when it is new, and when a stored one matches it is updated and
        // stays in the box.
        k.noUpdateMessage = "No updates required for variant joins.";
        k.errorMessage = "Error fetching variant join data: ";
        k.box = [](StoreRegistry &s) {
            return s.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
        };
        // This also holds back the guid: a link still to be sent is left as it is, and takes its
        // guid from a later fetch, once nothing is unsent.
        k.keptAsStored = &hasUnsentChanges<Join>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getVariantJoins(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumVariantJoins(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Join> join) -> QCoro::Task<> {
            co_await s.get<ProductVariantAttributeJoinBloc>().createProductVariantAttributeJoinFromDB(
                std::move(join));
        };
        // A link made on the till has no guid until the back end lists it: the fetched link with the
        // same variant and option is that link, not a second one.
        k.sameRecord = [](StoreRegistry &s, const Join &received) -> std::shared_ptr<Join> {
            // Both guids are needed. Without this test a missing option would equal a missing
            // option on a stored link, and two unrelated links would be taken for one.
            if (!received.variantProductGuid || !received.attributeLineGuid)
                return nullptr;
            // Only links of the same variant are gone through, and one that has a guid already is
            // passed over, since it could only match by key.
            for (const auto &local :
                 s.get<ProductVariantAttributeJoinBloc>().joinsOfVariant(*received.variantProductGuid))
                if (local && !local->guid && local->attributeLineGuid == received.attributeLineGuid)
                    return local;
            return nullptr;
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Join> local,
                      std::shared_ptr<Join> f) -> QCoro::Task<> {
            // Gives the till's own link the guid that the back end knows it by. From then on it is
            // matched by key, and sameRecord no longer considers it. A link that has a guid keeps
            // it.
            if (!local->guid)
                local->guid = f->guid;
            co_await s.get<ProductVariantAttributeJoinBloc>().updateProductVariantAttributeJoinFromDB(
                f->attributeGuid, f->attributeLineGuid, f->createdAt, f->live, f->parentProductGuid,
                f->variantProductGuid, f->updatedAt, std::move(local));
        };
        return k;
    }();
    return kind;
}

const DeltaKind<AttributeLine> &attributeLineKind() {
    static const DeltaKind<AttributeLine> kind = [] {
        DeltaKind<AttributeLine> k;
        k.stamp = &CheckSumFields::attributeLines;
        k.newStamp = &CheckSumValues::attributeLines;
        k.storedMessage = "Attribute line in box: ";
        k.addedMessage = "Attribute line added to box: ";
        k.noUpdateMessage = "No updates required for attribute lines.";
        k.errorMessage = "Error fetching attribute line data: ";
        k.box = [](StoreRegistry &s) { return s.get<AttributeLineBloc>().attributeLineBox(); };
        k.keptAsStored = &hasUnsentChanges<AttributeLine>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) {
            return http.getAttributeLines(scope.cguid);
        };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumAttributeLines(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<AttributeLine> line) -> QCoro::Task<> {
            co_await s.get<AttributeLineBloc>().createAttributeLineFromDB(std::move(line));
        };
        // Both times are passed along with the fields. updatedAt matters beyond display:
        // changedAfter reads it from the stored record to judge whether a fetched copy is newer.
        k.update = [](StoreRegistry &s, std::shared_ptr<AttributeLine> local,
                      std::shared_ptr<AttributeLine> f) -> QCoro::Task<> {
            co_await s.get<AttributeLineBloc>().updateAttributeLineFromDB(std::move(local), f->attributeGuid,
                                                                         f->createdAt, f->live, f->name,
                                                                         f->updatedAt);
        };
        return k;
    }();
    return kind;
}

// Attributes and their lines are separate kinds with a stamp each, so one may be fetched while the
// other has nothing new. Code that needs both can't rely on a single fetch to bring them.
const DeltaKind<Attribute> &attributeKind() {
    static const DeltaKind<Attribute> kind = [] {
        DeltaKind<Attribute> k;
        k.stamp = &CheckSumFields::attributes;
        k.newStamp = &CheckSumValues::attributes;
        k.storedMessage = "Attribute in box: ";
        k.addedMessage = "Attribute added to box: ";
        k.noUpdateMessage = "No updates required for attributes.";
        k.errorMessage = "Error fetching attribute data: ";
        k.box = [](StoreRegistry &s) { return s.get<AttributeBloc>().attributeBox(); };
        k.keptAsStored = &hasUnsentChanges<Attribute>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getAttributes(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumAttributes(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Attribute> attribute) -> QCoro::Task<> {
            co_await s.get<AttributeBloc>().createAttributeFromDB(std::move(attribute));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Attribute> local,
                      std::shared_ptr<Attribute> f) -> QCoro::Task<> {
            co_await s.get<AttributeBloc>().updateAttributeFromDB(std::move(local), f->createdAt, f->live, f->name,
                                                                 f->updatedAt);
        };
        return k;
    }();
    return kind;
}

const DeltaKind<Product> &productKind() {
    static const DeltaKind<Product> kind = [] {
        DeltaKind<Product> k;
        // Products are measured by the company's stamp, but their read takes the site's guid too.
        // Without a signed-in site the fetch therefore ends in scopeOf, before any request.
        k.readsSite = true;
        k.stamp = &CheckSumFields::products;
        k.newStamp = &CheckSumValues::products;
        k.storedMessage = "Product in box: ";
        k.addedMessage = "Product added to box: ";
        k.noUpdateMessage = "No updates required for products.";
        k.errorMessage = "Error fetching product data: ";
        k.box = [](StoreRegistry &s) { return s.get<ProductBloc>().productBox(); };
        k.keptAsStored = &hasUnsentChanges<Product>;
        k.fullRead = [](HttpUtility &http, const Scope &scope) {
            return http.getProducts(scope.cguid, scope.sguid);
        };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumProducts(scope.cguid, scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Product> product) -> QCoro::Task<> {
            co_await s.get<ProductBloc>().createProductFromDB(std::move(product));
        };
        // Used by the full fetch alone. It fills a catalogue in batches of up to 500, while the
        // delta fetch goes through create, one product at a time.
        k.createAll = [](StoreRegistry &s, std::vector<std::shared_ptr<Product>> products) -> QCoro::Task<> {
            co_await s.get<ProductBloc>().createProductsFromDB(std::move(products));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Product> local,
                      std::shared_ptr<Product> f) -> QCoro::Task<> {
            co_await s.get<ProductBloc>().updateProductFromDB(std::move(local), std::move(f));
        };
        // A catalogue is large: the store's own index answers by guid.
        k.find = [](StoreRegistry &s, const QString &guid) {
            return s.get<ProductBloc>().productByGuid(guid);
        };
        return k;
    }();
    return kind;
}

// Turns each missing field into a plain value: texts become empty and the three amounts 0.0, so
// the store can't tell a missing value from an empty one. Numbers refused in the reading have been
// put back from the stored record by keepRefusedFields before this runs, so they don't arrive here
// as zeros.
FetchedCommunity fetchedCommunityValues(const Community &f) {
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QString()); };
    FetchedCommunity values;
    values.description = text(f.description);
    values.fname = text(f.fname);
    values.sname = text(f.sname);
    values.email = text(f.email);
    values.number = text(f.number);
    values.type = text(f.type);
    // A record that comes without this mark is taken as not live, the same value a deleted one
    // gets.
    values.live = f.live.value_or(QStringLiteral("0"));
    values.currentBalance = f.currentBalance.value_or(0.0);
    values.dailyLimit = f.dailyLimit.value_or(0.0);
    values.creditLimit = f.creditLimit.value_or(0.0);
    values.taxReference = text(f.taxReference);
    // The cast assigns the address part alone and leaves the fields set above untouched. Assigning
    // to the whole object would not do that.
    static_cast<AddressValues &>(values) = addressOrEmpty(f);
    values.lat = text(f.lat);
    values.long_ = text(f.long_);
    values.billingAddress1 = text(f.billingAddress1);
    values.billingAddress2 = text(f.billingAddress2);
    values.billingAddress3 = text(f.billingAddress3);
    values.billingCity = text(f.billingCity);
    values.billingStates = text(f.billingStates);
    values.billingZip = text(f.billingZip);
    values.billingCountryCode = text(f.billingCountryCode);
    values.billingLat = text(f.billingLat);
    values.billingLong = text(f.billingLong);
    return values;
}

const DeltaKind<Community> &communityKind() {
    static const DeltaKind<Community> kind = [] {
        DeltaKind<Community> k;
        k.stamp = &CheckSumFields::community;
        k.newStamp = &CheckSumValues::community;
        k.storedMessage = "Community in box: ";
        k.addedMessage = "Community added to box: ";
        k.deletionMessage = "Deleted community: ";
        // A deleted customer stays on the till, not live, as the customer editor's delete leaves it.
        k.keepDeleted = [](Community &stored, const Community &fetched) {
            // This runs in the deletion pass, after the update has taken the fetched fields, so
            // live ends as "0" even where the fetched copy said otherwise.
            stored.deletedAt = fetched.deletedAt;
            stored.live = QStringLiteral("0");
        };
        k.noUpdateMessage = "No updates required for communities.";
        k.errorMessage = "Error fetching community data: ";
        k.box = [](StoreRegistry &s) { return s.get<CommunityBloc>().communityBox(); };
        k.keptAsStored = &hasUnsentChanges<Community>;
        // The general naming would pass over the first and last names, which are all that some
        // customers have.
        k.shownName = &retrieval_steps::communityName;
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getCommunities(scope.cguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumCommunities(scope.cguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Community> community) -> QCoro::Task<> {
            co_await s.get<CommunityBloc>().createCommunity(std::move(community));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Community> local,
                      std::shared_ptr<Community> f) -> QCoro::Task<> {
            auto values = fetchedCommunityValues(*f);
            co_await s.get<CommunityBloc>().updateCommunityFromDB(std::move(local), std::move(values));
        };
        return k;
    }();
    return kind;
}

// Rows are matched by product and not by a guid of their own. Of two received rows for one
// product, the full fetch adds the first, and of two stored ones the first in box order is
// matched, which is also the row copyOnhandToProducts reads.
std::optional<QString> onhandKey(const Onhand &row) {
    return row.productGuid;
}

// No keptAsStored test is set, so each matched row takes what was received. Unsent changes are
// looked after one step later: both fetches end their storing with copyOnhandToProducts, which
// leaves a product with an unsent change alone.
const DeltaKind<Onhand> &onhandKind() {
    static const DeltaKind<Onhand> kind = [] {
        DeltaKind<Onhand> k;
        k.level = StampLevel::site;
        k.stamp = &CheckSumFields::onhand;
        k.newStamp = &CheckSumValues::onhand;
        k.storedMessage = "Onhand in box: ";
        k.addedMessage = "Onhand added to box: ";
        k.noUpdateMessage = "No updates required for onhand.";
        k.errorMessage = "Error fetching onhand data: ";
        k.localStampLabel = "Local onhand checksum: ";
        k.box = [](StoreRegistry &s) { return s.get<OnhandBloc>().onhandBox(); };
        k.fullRead = [](HttpUtility &http, const Scope &scope) { return http.getOnhand(scope.sguid); };
        k.deltaRead = [](HttpUtility &http, const Scope &scope, const QString &stamp) {
            return http.getCheckSumOnhand(scope.sguid, stamp);
        };
        k.create = [](StoreRegistry &s, std::shared_ptr<Onhand> onhand) -> QCoro::Task<> {
            co_await s.get<OnhandBloc>().createOnhand(std::move(onhand));
        };
        k.createAll = [](StoreRegistry &s, std::vector<std::shared_ptr<Onhand>> rows) -> QCoro::Task<> {
            co_await s.get<OnhandBloc>().createOnhandsFromDB(std::move(rows));
        };
        k.update = [](StoreRegistry &s, std::shared_ptr<Onhand> local, std::shared_ptr<Onhand> f) -> QCoro::Task<> {
            co_await s.get<OnhandBloc>().updateOnhandFromDB(std::move(local), std::move(f));
        };
        k.key = &onhandKey;
        return k;
    }();
    return kind;
}

// The boxes the kinds above fill, as the box database names them.
QStringList stampedBoxNames(StoreRegistry &stores) {
    // A new kind has to be listed here too. Otherwise noteBoxesEmptied passes its box over, and an
    // emptied box that has gained a record since would get only the changes after its old stamp.
    return {productTagKind().box(stores).name(),  tenderKind().box(stores).name(),
            orderKind().box(stores).name(),       stocktakeKind().box(stores).name(),
            cashupKind().box(stores).name(),      basketKind().box(stores).name(),
            brandKind().box(stores).name(),       categoryKind().box(stores).name(),
            variantJoinKind().box(stores).name(), attributeLineKind().box(stores).name(),
            attributeKind().box(stores).name(),   productKind().box(stores).name(),
            communityKind().box(stores).name(),   onhandKind().box(stores).name()};
}

// ---- Change stamps ------------------------------------------------------------------------------

QCoro::Task<> fetchCompanyStamps(SyncContext context) {
    // Takes over the company's stamps without reading the records they speak of. A delta fetch
    // that runs afterwards therefore starts from these stamps and sees only later changes. Stamp
    // records of other companies are cleared out at the end.
    try {
        StoreRegistry &stores = context.stores();
        CheckSumBloc &checkSums = stores.get<CheckSumBloc>();
        const QString cguid = retrieval_steps::signedInCompanyGuid(stores);
        HttpUtility http = retrieval_steps::readerFor(context);
        const RecordList<CheckSum> remote = co_await http.getCompanyCheckSum(cguid);

        // Records without a cguid are left out of the index, so they neither match nor count as
        // known to the back end.
        const auto byCompany = [](const std::vector<std::shared_ptr<CheckSum>> &records) {
            QHash<QString, std::shared_ptr<CheckSum>> index;
            for (const auto &record : records)
                if (record && record->cguid)
                    index.insert(*record->cguid, record); // a later record replaces an earlier one
            return index;
        };
        const db::Box<CheckSum> box = checkSums.checkSumBox();
        // Taken before the loop, so it shows the box as it was: a stamp record created below is
        // not found as the local one for a later entry.
        const auto localIndex = byCompany(box.values());
        const auto remoteIndex = byCompany(remote);
        for (const auto &stamps : remote) {
            const std::shared_ptr<CheckSum> local =
                stamps->cguid ? localIndex.value(*stamps->cguid) : nullptr;
            debugLog(stamps->cguid.value_or(QStringLiteral("null")));
            debugLog(local ? local->cguid.value_or(QStringLiteral("null")) : QStringLiteral("null"));
            if (!local) {
                co_await checkSums.createCheckSum(stamps);
                debugLog(QStringLiteral("CheckSum in box: ") + retrieval_steps::storedText(*stamps));
                continue;
            }
            // Only company stamps are filled in. Those of the site, such as baskets, cashups and
            // tenders, are left unset here and come from fetchSiteStamps.
            CheckSumValues values;
            values.cguid = stamps->cguid;
            values.products = stamps->products;
            values.sites = stamps->sites;
            values.attributes = stamps->attributes;
            values.attributeLines = stamps->attributeLines;
            values.brands = stamps->brands;
            values.community = stamps->community;
            values.categories = stamps->categories;
            values.images = stamps->images;
            values.tags = stamps->tags;
            values.tenderTypes = stamps->tenderTypes;
            values.users = stamps->users;
            values.userPermissions = stamps->userPermissions;
            values.variants = stamps->variants;
            co_await checkSums.updateCheckSum(local, values);
        }
        // Read again after the writes, so records created above are among them. They stay, because
        // their cguid is in the remote index.
        const auto stored = box.values();
        debugLog(QString::number(stored.size()));
        debugLog(QString::number(remote.size()));
        for (const auto &local : stored) {
            if (!local)
                continue;
            debugLog(local->cguid.value_or(QStringLiteral("null")));
            if (!local->cguid)
                continue;
            // A stored record goes when the back end's answer doesn't name its company. An empty
            // answer thus removes each record that has a cguid, while those without one were
            // passed over above.
            if (!remoteIndex.contains(*local->cguid) && local->isInBox())
                retrieval_steps::startRemovingFromBox(local);
        }
    } catch (...) {
        retrieval_steps::logFetchError(context, "Error fetching company data: ");
    }
}

QCoro::Task<> fetchSiteStamps(SyncContext context) {
    try {
        StoreRegistry &stores = context.stores();
        CheckSumBloc &checkSums = stores.get<CheckSumBloc>();
        const db::Box<CheckSum> box = checkSums.checkSumBox();
        // The site's stamps are merged into the box's first stamp record, so that one record can
        // serve company and site kinds. It is picked before the request. With an empty box the
        // received records are stored as they came.
        const std::shared_ptr<CheckSum> local = box.isEmpty() ? nullptr : box.valueAt(0);
        const QString sguid = retrieval_steps::signedInSiteGuid(stores);
        HttpUtility http = retrieval_steps::readerFor(context);
        const RecordList<CheckSum> remote = co_await http.getSiteCheckSum(sguid);
        for (const auto &stamps : remote) {
            debugLog(stamps->cguid.value_or(QStringLiteral("null")));
            debugLog(local ? local->cguid.value_or(QStringLiteral("null")) : QStringLiteral("null"));
            if (!local) {
                co_await checkSums.createCheckSum(stamps);
                debugLog(QStringLiteral("CheckSum in box: ") + retrieval_steps::storedText(*stamps));
                continue;
            }
            CheckSumValues values;
            // The stored cguid is put back in, not the received one, because the company kinds
            // find their stamp record by it. The sguid comes from the back end, and the site kinds
            // look for that.
            values.cguid = local->cguid;
            values.sguid = stamps->sguid;
            values.baskets = stamps->baskets;
            values.cashups = stamps->cashups;
            values.movements = stamps->movements;
            values.stocktakes = stamps->stocktakes;
            values.supplierOrders = stamps->supplierOrders;
            values.tenders = stamps->tenders;
            values.onhand = stamps->onhand;
            co_await checkSums.updateCheckSum(local, values);
        }
    } catch (...) {
        retrieval_steps::logFetchError(context, "Error fetching site data: ");
    }
}

using Routine = QCoro::Task<> (RetrievalUtility::*)(SyncContext);

// Ties the text that callers pass to fetchData to a member function. A fetch without an entry in
// the table below can still be called directly, but not by identifier.
struct IdentifiedRoutine {
    const char *identifier;
    Routine routine;
};

// clang-format off
const IdentifiedRoutine kIdentifiedRoutines[] = {
    {"companyChecksum", &RetrievalUtility::fetchCompanyCheckSum},
    {"siteChecksum",    &RetrievalUtility::fetchSiteCheckSum},
    {"site",            &RetrievalUtility::fetchSites},
    {"user",            &RetrievalUtility::fetchUsers},
    {"tenderType",      &RetrievalUtility::fetchTenderTypes},
    {"community",       &RetrievalUtility::fetchCommunities},
    {"product",         &RetrievalUtility::fetchProducts},
    {"attribute",       &RetrievalUtility::fetchAttributes},
    {"attributeLine",   &RetrievalUtility::fetchAttributeLines},
    {"variantJoin",     &RetrievalUtility::fetchVariantJoins},
    {"category",        &RetrievalUtility::fetchCategories},
    {"brand",           &RetrievalUtility::fetchBrands},
    {"productTag",      &RetrievalUtility::fetchProductTags},
    {"basket",          &RetrievalUtility::fetchBaskets},
    {"cashup",          &RetrievalUtility::fetchCashups},
    {"stocktake",       &RetrievalUtility::fetchStocktakes},
    {"order",           &RetrievalUtility::fetchOrders},
    {"tender",          &RetrievalUtility::fetchTenders},
    {"onhand",          &RetrievalUtility::fetchOnhand},
};
// clang-format on

Routine routineFor(const QString &identifier) {
    // The comparison is exact, letter case included. An unknown text gives null, which fetchData
    // tests before calling.
    for (const IdentifiedRoutine &entry : kIdentifiedRoutines)
        if (identifier == QLatin1String(entry.identifier))
            return entry.routine;
    return nullptr;
}

} // namespace retrieval_utility_detail

// Notes which emptied boxes need a whole list again, although their stamps still say they are up
// to date. The names are put in lower case both for the test and for storing, and wholeFetchDue
// later looks for the box's own name as exact text. Boxes that no stamped kind fills are dropped.
void noteBoxesEmptied(StoreRegistry &registry, const QStringList &boxNames) {
    const QStringList stamped = retrieval_utility_detail::stampedBoxNames(registry);
    QStringList due;
    for (const QString &name : boxNames)
        if (stamped.contains(name.toLower()))
            due.append(name.toLower());
    registry.get<LocalConfigBloc>().noteWholeFetchesDue(due);
}

RetrievalUtility::RetrievalUtility()
    : m_running(std::make_shared<Running>()) {}

// An identifier that has never run gives false and is not added to the table.
bool RetrievalUtility::isRunning(const QString &identifier) const {
    return m_running->value(identifier);
}

// The flag is set before the first wait, so a second call for the same identifier returns at once
// while the first is under way. Different identifiers can run side by side. Errors stop at the
// catch, which lets the last line clear the flag; an exception escaping past it would block that
// identifier for good.
QCoro::Task<> RetrievalUtility::fetchData(QString identifier, SyncContext context) {
    // The flags are held by the run itself, so the instance may go meanwhile.
    const std::shared_ptr<Running> running = m_running;
    if (running->value(identifier)) {
        debugLog(QStringLiteral("Fetch for ") + identifier + QStringLiteral(" already running. Skipping..."));
        co_return;
    }
    (*running)[identifier] = true;
    // The delta and stamp routines log their own errors and end normally. This catch is for
    // whatever else a routine throws.
    try {
        const retrieval_utility_detail::Routine routine = retrieval_utility_detail::routineFor(identifier);
        if (routine)
            co_await (this->*routine)(context);
        else
            debugLog(QStringLiteral("Unknown identifier: ") + identifier);
    } catch (...) {
        const QString text = QStringLiteral("Error fetching data for ") + identifier + QStringLiteral(": ") +
                             errorText(std::current_exception());
        debugLog(text);
        context.noteFailure(text);
    }
    (*running)[identifier] = false;
}

QCoro::Task<> RetrievalUtility::fetchCompanyCheckSum(SyncContext context) {
    // Hands on the other coroutine's task and is no coroutine itself, so the instance is not used
    // once the fetch has started.
    return retrieval_utility_detail::fetchCompanyStamps(context);
}

QCoro::Task<> RetrievalUtility::fetchSiteCheckSum(SyncContext context) {
    return retrieval_utility_detail::fetchSiteStamps(context);
}

// Defines two methods for a kind, the delta fetch and the whole-list fetch, on the same table. A
// new kind needs its kindOf function, a line below, both declarations in the class, a row in
// kIdentifiedRoutines to be run by identifier, and its box in stampedBoxNames.
#define VANTRO_RETRIEVAL_KIND(delta, full, kindOf)                                                           \
    QCoro::Task<> RetrievalUtility::delta(SyncContext context) {                                             \
        return retrieval_utility_detail::runDeltaFetch(retrieval_utility_detail::kindOf(), context);         \
    }                                                                                                        \
    QCoro::Task<> RetrievalUtility::full(SyncContext context) {                                              \
        return retrieval_utility_detail::runFullFetch(retrieval_utility_detail::kindOf(), context);          \
    }

// The second method of each pair reads the whole list even when the box holds records. It then
// adds what is missing and leaves the stored ones as they are.
VANTRO_RETRIEVAL_KIND(fetchProductTags, fetchAllProductTags, productTagKind)
VANTRO_RETRIEVAL_KIND(fetchTenders, fetchAllTenders, tenderKind)
VANTRO_RETRIEVAL_KIND(fetchOrders, fetchAllOrders, orderKind)
VANTRO_RETRIEVAL_KIND(fetchStocktakes, fetchAllStockTakes, stocktakeKind)
VANTRO_RETRIEVAL_KIND(fetchCashups, fetchAllCashups, cashupKind)
VANTRO_RETRIEVAL_KIND(fetchBaskets, fetchAllBaskets, basketKind)
VANTRO_RETRIEVAL_KIND(fetchBrands, fetchAllBrands, brandKind)
VANTRO_RETRIEVAL_KIND(fetchCategories, fetchAllCategories, categoryKind)
VANTRO_RETRIEVAL_KIND(fetchVariantJoins, fetchAllVariantJoins, variantJoinKind)
VANTRO_RETRIEVAL_KIND(fetchAttributeLines, fetchAllAttributeLines, attributeLineKind)
VANTRO_RETRIEVAL_KIND(fetchAttributes, fetchAllAttributes, attributeKind)
VANTRO_RETRIEVAL_KIND(fetchProducts, fetchAllProducts, productKind)
VANTRO_RETRIEVAL_KIND(fetchCommunities, fetchAllCommunities, communityKind)
VANTRO_RETRIEVAL_KIND(fetchOnhand, fetchAllOnhand, onhandKind)

#undef VANTRO_RETRIEVAL_KIND

} // namespace vantro
