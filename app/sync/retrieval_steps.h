// Steps the retrieval routines share (retrieval_utility.cpp, full_list_retrieval.cpp).
#pragma once

#include "db/box.h"
#include "db/box_object.h"
#include "models/record.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "sync/http_utility.h"
#include "sync/sync_context.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

namespace vantro {

class StoreRegistry;
struct Community;
struct SupplierOrder;
namespace db {
class BoxObject;
}

namespace retrieval_steps {

// The guid of the signed-in company or site ("0000" for one without); NoElementError when none is
// signed in.
QString signedInCompanyGuid(StoreRegistry &stores);
QString signedInSiteGuid(StoreRegistry &stores);

// "Error fetching ..." and the error's text, for the error being handled.
void logFetchError(const SyncContext &context, const char *errorText);

// A reader whose left-out records are counted to the context (SyncContext::noteDropped).
HttpUtility readerFor(const SyncContext &context);

// "true" or "false": whether the record is stored in a box now.
QString storedText(const db::BoxObject &record);

// The records a list added, logged once for the whole list when the tally goes (a line per record
// would be a million lines for a large catalogue): `label` and "<stored> of <added> stored", the
// records added and those of them in their box now. Nothing when none was added.
class AddedTally {
public:
    explicit AddedTally(const char *label)
        : m_label(label) {}
    ~AddedTally();
    AddedTally(const AddedTally &) = delete;
    AddedTally &operator=(const AddedTally &) = delete;

    void count(const db::BoxObject &record) {
        ++m_added;
        if (record.isInBox())
            ++m_stored;
    }

private:
    const char *m_label;
    qsizetype m_added = 0;
    qsizetype m_stored = 0;
};

// Removes the record from its box without anybody waiting; a failure goes to the uncaught-error
// handler and the record stays.
void startRemovingFromBox(std::shared_ptr<db::BoxObject> record);

template <class R> std::optional<QString> guidKey(const R &record) {
    return record.guid;
}

// A kind's key by default: its guid, for the kinds that have one.
template <class R> constexpr std::optional<QString> (*defaultKey())(const R &) {
    if constexpr (requires(const R &record) { record.guid; })
        return &guidKey<R>;
    else
        return nullptr;
}

// The guid for the log ("" for none, and for the kinds without one).
template <class R> QString guidText(const R &record) {
    if constexpr (requires { record.guid; })
        return record.guid.value_or(QString());
    else
        return QString();
}

// The one step of every merge of a received record over the stored one it replaces, before the
// kind's update takes its fields: a field whose value the reading refused (a number outside what
// the field takes) keeps the stored value, logged; a field sent as null clears as it came. One test
// when nothing was refused.
template <class R> void keepRefusedFields(R &received, const R &stored) {
    if (!received.refusedFields)
        return;
    if constexpr (requires { R::table(); }) {
        const QStringList kept = vantro::keepRefusedFields(received, stored);
        debugLog(QStringLiteral("Kept the stored %1 of %2: the back end's value was refused")
                     .arg(kept.join(QStringLiteral(", ")), guidText(received)));
    }
}

// ---- Records with changes the back end has not taken ----
//
// The one rule of every fetch, change list, whole list and upsert list alike: a stored record whose
// change on the till the back end has not taken yet (the kind's keptAsStored test: a sync flag
// false, or the kind's own unsent test, as the upload pass counts it) is neither updated, nor
// deleted, nor marked synced by a fetched copy, nor stored a second time beside it. It keeps its
// fields and flags, so that the upload pass (or the editor that sends the kind) still sends it.
// Where the fetched copy was changed at the back end after the till's change (its updatedAt later
// than the stored record's, or the stored record has none), ChangedElsewhere tells the user.

// Whether the fetched copy was changed at the back end after the stored record's own change.
template <class R> bool changedAfter(const R &fetched, const R &stored) {
    if constexpr (requires { stored.updatedAt; }) {
        if (!stored.updatedAt || !stored.updatedAt->isValid())
            return true;
        return fetched.updatedAt && fetched.updatedAt->isValid() && *fetched.updatedAt > *stored.updatedAt;
    } else {
        return false;
    }
}

template <class T> constexpr bool kIsText = std::is_same_v<T, OptionalText>;

// What the user knows a record by: its name, else its document number, else its guid.
template <class R> QString shownName(const R &record) {
    const auto filled = [](const OptionalText &text) { return text && !text->isEmpty(); };
    if constexpr (requires { requires kIsText<decltype(record.name)>; }) {
        if (filled(record.name))
            return *record.name;
    }
    if constexpr (requires { requires kIsText<decltype(record.docNumber)>; }) {
        if (filled(record.docNumber))
            return *record.docNumber;
    }
    if constexpr (requires { requires kIsText<decltype(record.documentNumber)>; }) {
        if (filled(record.documentNumber))
            return *record.documentNumber;
    }
    return guidText(record);
}

// A customer or supplier: its name, else its first and last names, else its guid.
QString communityName(const Community &community);

// Tells, once per record and fetch, that the back end changed a record whose change on the till
// waits to be sent: a debug-log line and a warning toast. One per fetch.
class ChangedElsewhere {
public:
    explicit ChangedElsewhere(SyncContext context)
        : m_context(std::move(context)) {}

    // `stored` was kept as it is over `fetched`. A record the till knows by nothing (a link made
    // here, without a guid yet) is named as the back end names it.
    template <class R> void kept(const R &stored, const R &fetched, QString (*name)(const R &)) {
        if (!changedAfter(fetched, stored))
            return;
        QString shown = name ? name(stored) : shownName(stored);
        if (shown.isEmpty())
            shown = name ? name(fetched) : shownName(fetched);
        tell(&stored, shown, guidText(stored));
    }

private:
    void tell(const void *record, const QString &name, const QString &guid);

    SyncContext m_context;
    QSet<const void *> m_told;
};

// Whether the back end marks the record deleted.
template <class R> bool isMarkedDeleted(const R &record) {
    if constexpr (requires { record.deletedAt; })
        return record.deletedAt.has_value();
    else
        return false;
}

// The one rule of every read, whole list, change list or first fill alike: a received record
// that the back end marks deleted is never added to the till. Adding it would bring it back to
// life (a cancelled tender summed into a sale, a parked sale taken up elsewhere shown again, a
// setting switched off turned back on); where a stored record matches it, the kind removes it.
template <class R> bool addedWhenReceived(const R &record) {
    return !isMarkedDeleted(record);
}

// The box's records by key, taken once: the first in box order wins a key.
template <class R>
QHash<QString, std::shared_ptr<R>> indexByKey(const db::Box<R> &box,
                                              std::optional<QString> (*key)(const R &)) {
    QHash<QString, std::shared_ptr<R>> index;
    const auto records = box.values();
    index.reserve(qsizetype(records.size()));
    for (const auto &record : records) {
        if (!record)
            continue;
        if (std::optional<QString> text = key(*record); text && !index.contains(*text))
            index.insert(*text, record);
    }
    return index;
}

// Records added in one go are written this many at a time: few writes, a failed one loses little,
// and one write holds the UI thread for milliseconds only.
inline constexpr std::size_t kAddedPerWrite = 500;

// A look through a large box in slices has this many records decoded ahead of it at a time
// (db::Box::decodeAhead): a few milliseconds' work, shared among threads.
inline constexpr qsizetype kDecodedAhead = 4096;

// The slices of one long run of writes on the UI thread.
class WriteSlices {
public:
    WriteSlices() { m_clock.start(); }
    // Whether the slice under way has run its time: then the caller awaits nextSlice.
    bool due() const {
        const int ms = sliceMs(durations().workSliceMs);
        return ms == 0 || m_clock.hasExpired(ms);
    }
    void restart() { m_clock.start(); }

private:
    QElapsedTimer m_clock;
};

// The position of the first key after `key` in the box: where a look through the box in slices that
// stopped at `key` goes on, however many records were written or deleted before it meanwhile.
template <class T> qsizetype positionAfter(const db::Box<T> &box, const db::Key &key) {
    qsizetype low = 0;
    qsizetype high = box.length();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (db::compareKeys(box.keyAt(middle), key) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Hands the event loop one turn and starts the next slice. False when the caller's screen has gone
// meanwhile: the routine stops there, as between its steps, and what it stored stays.
QCoro::Task<bool> nextSlice(WriteSlices &slices, SyncContext context);

// Adds a batch through the kind's bulk create, then counts its records to the list's tally.
template <class R>
QCoro::Task<> addBatch(QCoro::Task<> (*createAll)(StoreRegistry &, std::vector<std::shared_ptr<R>>),
                       StoreRegistry &stores, std::vector<std::shared_ptr<R>> batch, AddedTally &tally) {
    co_await createAll(stores, batch);
    for (const auto &record : batch)
        tally.count(*record);
}

// Supplier documents come through the delta and the whole-list fetches alike. One is unsent while
// a sync flag is false (its editor sends it) or its removal waits for the back end.
bool orderUnsent(const SupplierOrder &order);
QCoro::Task<> createOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> order);
QCoro::Task<> updateOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> stored,
                          std::shared_ptr<SupplierOrder> fetched);

} // namespace retrieval_steps

} // namespace vantro
