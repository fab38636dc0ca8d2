// The finished baskets of the basket box in the order the sales history lists them (latest
// update first, a basket without an update time last), with the texts its search looks in.
//
// The index follows the box by its change count: it is sorted again only when the box has been
// written since, so that a search keystroke filters a ready list instead of reading and sorting the
// whole box. The searchable texts are made on the first search (or earlier through
// prepareSearch()), and a search that extends the previous one under the same other conditions
// looks only among the previous matches.
#pragma once

#include "db/box.h"
#include "models/basket.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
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

    explicit SalesHistoryIndex(db::Box<Basket> box);
    ~SalesHistoryIndex();
    SalesHistoryIndex(const SalesHistoryIndex &) = delete;
    SalesHistoryIndex &operator=(const SalesHistoryIndex &) = delete;

    // Every basket whose status is neither 1 nor 2, latest first; no other condition.
    Baskets listed();
    // The listed baskets that meet every condition of the filter (a basket without a cashier or a
    // site never does), latest first.
    Baskets filtered(const SalesHistoryFilter &filter);
    // Makes the searchable texts now, so that the first search does not wait for them.
    void prepareSearch();
    // Makes the texts of up to `count` more baskets; true once all are made. The page spreads the
    // work over idle moments after it is shown.
    bool prepareSome(size_t count);

    // The date as the search reads it: "2024-03-01 at14:30:00" (the usual "yyyy-MM-dd HH:mm:ss"
    // with the blank replaced by " at"), in local time.
    static QString searchDate(const QDateTime &dateTime);

private:
    struct Entry;
    void refresh();

    db::Box<Basket> m_box;
    quint64 m_seen = ~quint64(0);
    std::vector<Entry> m_entries;
    // The searchable texts of all entries in list order, lower-cased, in one buffer: entry i's
    // number, date and total, each closed by a separator, start at m_textStarts[i].
    bool m_textsMade = false;
    QString m_texts;
    std::vector<qsizetype> m_textStarts;
    // The previous filter and the positions of its matches, for a search that extends it.
    std::optional<SalesHistoryFilter> m_lastFilter;
    QString m_lastSearch;
    std::vector<quint32> m_lastMatches;
};

} // namespace vantro
