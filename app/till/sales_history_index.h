// The finished baskets of the basket box in the order the sales history lists them (latest
// update first, a basket without an update time last, baskets of the same time in box order),
// with the texts its search looks in.
//
// Opening reads the time and status of every basket once, in shares side by side, and picks the
// newest page from them; the whole order is sorted on a thread of its own meanwhile, so that the
// first page never waits for it. The index then follows the box by the keys written since: a few
// writes move only their baskets, many make it read the box again. The searchable texts are made in
// shares, in steps while the page is idle (prepareSome) or all at once by the first search that
// needs them, and a search that extends the previous one under the same other conditions looks
// only among the previous matches. The page keeps its index beside the basket store (keptBeside),
// so that an opening after the first reads only what was written since.
#pragma once

#include "db/box.h"
#include "models/basket.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantro {

struct SalesHistoryFilter {
    QString search;       // as typed; compared lower-cased
    qint64 status = 0;    // 0: every status
    QString userGuid;     // empty: any cashier (the basket still needs one)
    QString customerGuid; // empty: any customer
    std::optional<QDateTime> rangeStart;
    std::optional<QDateTime> rangeEnd;
    bool operator==(const SalesHistoryFilter &) const = default;
};

class SalesHistoryIndex {
public:
    using Baskets = std::vector<std::shared_ptr<Basket>>;
    // The baskets the index has met, each under its own number (none where a number stands for no
    // finished basket); a number never changes its basket.
    using Records = std::vector<std::shared_ptr<Basket>>;
    // Basket numbers, latest first.
    using Order = std::vector<quint32>;

    // A list of baskets as the index made it: its size at once, its baskets a page at a time. It
    // keeps the baskets it was made with, whatever the box does later.
    class Listing {
    public:
        Listing() = default;
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        // Up to count baskets from position from on.
        Baskets slice(size_t from, size_t count) const;
        Baskets all() const { return slice(0, m_size); }

    private:
        friend class SalesHistoryIndex;
        std::shared_ptr<const Records> m_records;
        size_t m_size = 0;
        // The first baskets, and the rest of the order once sorted (all of it when the head is empty).
        Order m_head;
        std::shared_ptr<const Order> m_order;
        std::shared_future<std::shared_ptr<const Order>> m_sorting;
    };

    explicit SalesHistoryIndex(db::Box<Basket> box);
    ~SalesHistoryIndex();
    // The index of `box` kept beside `store` (made at the first call), for as long as the store lives.
    static std::shared_ptr<SalesHistoryIndex> keptBeside(QObject &store, const db::Box<Basket> &box);
    SalesHistoryIndex(const SalesHistoryIndex &) = delete;
    SalesHistoryIndex &operator=(const SalesHistoryIndex &) = delete;

    // Every basket whose status is neither 1 nor 2, latest first; no other condition. The first
    // `head` of them are ready at once.
    Listing listed(size_t head = 50);
    // The listed baskets that meet every condition of the filter (a basket without a cashier or a
    // site never does), latest first.
    Listing filtered(const SalesHistoryFilter &filter);
    // Reads the box now, or catches up with what was written since, so that the next listing does
    // not wait for it: the till does this for the index it keeps while its loading page shows.
    void prepare() { catchUp(); }
    // Makes the searchable texts now, so that the first search does not wait for them.
    void prepareSearch();
    // Makes the texts of up to `count` more baskets; true once all are made. The page spreads the
    // work over idle moments after it is shown.
    bool prepareSome(size_t count);

    // The date as the search reads it: "2024-03-01 at14:30:00" (the usual "yyyy-MM-dd HH:mm:ss"
    // with the blank replaced by " at"), in local time.
    static QString searchDate(const QDateTime &dateTime);

    // How often the index read the whole box (tests and benchmarks).
    qsizetype builds() const { return m_builds; }

private:
    struct Slot;
    struct Search;
    void catchUp();
    void rebuild();
    std::optional<quint32> numberOf(const db::Key &key) const;
    bool before(quint32 a, quint32 b) const;
    Order &ownOrder();
    void forget(quint32 number);
    // Lists the basket under a new number, not yet in the order; returns the number.
    quint32 take(const db::Key &key, std::shared_ptr<Basket> basket);
    void prepareUpTo(size_t end);

    db::Box<Basket> m_box;
    std::optional<quint64> m_seen; // the box's change count the index stands at
    std::shared_ptr<Records> m_records;
    std::vector<Slot> m_slots;
    // The key of each number: the numbers of the last reading are the box's positions then, in
    // its key order; later ones are found through m_laterKeys.
    std::vector<db::Key> m_keys;
    size_t m_inKeyOrder = 0;
    std::map<db::Key, quint32, db::KeyLess> m_laterKeys;
    size_t m_live = 0;
    // The live numbers latest first, or the sort that makes them after a reading.
    std::shared_ptr<Order> m_order;
    std::shared_future<std::shared_ptr<const Order>> m_sorting;
    std::unique_ptr<Search> m_search;
    quint64 m_generation = 0; // goes up whenever the live numbers change
    qsizetype m_builds = 0;
};

} // namespace vantro
