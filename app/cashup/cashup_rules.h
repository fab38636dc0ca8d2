// Whether a cash-up can be started, worked out from the stored records alone: the last completed
// cash-up, the newest tender with an amount, and for one user whether a tender of theirs is newer
// than their baseline (the last completed store cash-up or cashier cash-up of theirs).
//
// A record without its stamp sorts before every stamped one (a cash-up without createdAt is never
// the last one, a tender without updatedAt never the newest), so that an old record from before
// the stamps cannot hide the newer ones.
#pragma once

#include "db/box.h"
#include "models/basket.h"
#include "models/tender.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

struct Basket;
struct CashUp;
struct Tender;

// The cashier of each stored basket, by basket guid (the first basket of a guid in box order).
// Built once per change of the basket store, so that a redraw looks tenders up in constant time.
class CashUpBasketIndex {
public:
    CashUpBasketIndex() = default;
    explicit CashUpBasketIndex(const std::vector<std::shared_ptr<Basket>> &baskets);

    // Null when no basket of that guid is stored.
    const std::optional<QString> *cashierOf(const QString &basketGuid) const;
    qsizetype size() const { return m_cashiers.size(); }

private:
    QHash<QString, std::optional<QString>> m_cashiers;
};

// The latest updatedAt of every stored tender, kept up to date by the tenders written since the
// last look (a full pass only when the box no longer remembers them, or a tender went), so that a
// screen may ask at every redraw.
class CashUpNewestTenderStamp {
public:
    explicit CashUpNewestTenderStamp(db::Box<Tender> tenders);
    // None while no stored tender has a stamp.
    const std::optional<QDateTime> &newest();

private:
    void rescan();

    db::Box<Tender> m_tenders;
    std::optional<quint64> m_seen;
    std::optional<QDateTime> m_newest;
};

// What the type screen asks of the tenders at every redraw, kept up to date by the writes to the
// tender and basket boxes instead of a pass over both: the newest tender with an amount (as
// cashup_rules::newestTender chooses it) and, per cashier, how many tenders with an amount and a
// basket of theirs are stored and the latest updatedAt among them (what
// cashup_rules::isCashierCashUpPossible needs). At each question it follows the boxes' change
// counts and catches up by the records of the keys written since its last look. It goes over its
// own compact entries again only when a write took away what it kept as newest or moved tenders
// between cashiers, and over the boxes when they no longer remember their writes.
class CashUpSalesIndex {
public:
    CashUpSalesIndex(db::Box<Tender> tenders, db::Box<Basket> baskets);

    // The tender newestTender() would choose over the stored tenders; none without one.
    std::shared_ptr<Tender> newestTender();
    // What isCashierCashUpPossible() answers over the stored tenders and baskets.
    bool isCashierCashUpPossible(const std::optional<QString> &userGuid,
                                 const std::vector<std::shared_ptr<CashUp>> &cashUps);

    // How often the entries were made from the whole boxes, and worked out again from the entries
    // (tests and benchmarks).
    qsizetype rebuilds() const { return m_rebuilds; }
    qsizetype recounts() const { return m_recounts; }

private:
    static constexpr qint64 kUnstamped = std::numeric_limits<qint64>::min();
    struct TenderEntry {
        QString basketGuid;        // empty: none
        qint64 stamp = kUnstamped; // updatedAt in ms since the epoch
        bool withAmount = false;   // an amount that is not 0 (none counts as not 0)
        bool withBasket = false;   // a basketGuid is set
    };
    struct BasketEntry {
        db::Key key; // the first stored basket of the guid, in box order
        std::optional<QString> cashier;
    };
    struct CashierTotals {
        qsizetype count = 0;
        qint64 newest = kUnstamped;
    };

    void catchUp();
    void rebuild();
    void recount();
    bool catchUpBaskets(const std::vector<db::Key> &keys);
    void catchUpTenders(const std::vector<db::Key> &keys);
    static TenderEntry entryOf(const Tender &tender);
    // The cashier a tender's basket names; null when its basket is not stored or names none.
    const QString *cashierOf(const TenderEntry &entry) const;
    void addToTotals(const TenderEntry &entry);
    // Takes a tender's old entry out; `now` is what the same tender holds now, if it is stored.
    void takeFromTotals(const TenderEntry &old, const TenderEntry *now);
    bool newerThanNewest(const db::Key &key, const TenderEntry &entry) const;
    void findNewest();

    db::Box<Tender> m_tenders;
    db::Box<Basket> m_baskets;
    std::optional<quint64> m_tenderChange;
    std::optional<quint64> m_basketChange;
    std::map<db::Key, TenderEntry, db::KeyLess> m_entries;
    QHash<QString, BasketEntry> m_basketByGuid;
    std::map<db::Key, QString, db::KeyLess> m_basketGuidOfKey;
    QHash<QString, CashierTotals> m_cashiers;
    // Tenders counted for a cashier whose basket guid has no stored basket yet, by that guid.
    QHash<QString, qsizetype> m_waitingForBasket;
    std::optional<db::Key> m_newest;
    bool m_newestStale = false;
    bool m_totalsStale = false;
    qsizetype m_rebuilds = 0;
    qsizetype m_recounts = 0;
};

namespace cashup_rules {

using CashUps = std::vector<std::shared_ptr<CashUp>>;
using Tenders = std::vector<std::shared_ptr<Tender>>;

// The completed cash-up (step 3, of either type) with the latest createdAt; none without one.
std::shared_ptr<CashUp> lastCompletedCashUp(const CashUps &cashUps);
// The tender with the latest updatedAt among those whose amount is not 0.0 (none counts as not 0).
std::shared_ptr<Tender> newestTender(const Tenders &tenders);

// True without a last cash-up; false without a newest tender; otherwise whether the newest tender
// was updated after the last cash-up was started.
bool isStoreCashUpPossible(const CashUp *lastCashUp, const Tender *newest);

// The latest createdAt of the completed store cash-ups and of the user's completed cashier
// cash-ups; none without one.
std::optional<QDateTime> cashierBaseline(const std::optional<QString> &userGuid, const CashUps &cashUps);

// Whether a tender with an amount, of a stored basket the user rang up, is newer than the user's
// baseline (any such tender when there is no baseline). Without a user guid "No cashier guid" is
// logged and no basket matches.
bool isCashierCashUpPossible(const std::optional<QString> &userGuid, const CashUps &cashUps,
                             const Tenders &tenders, const CashUpBasketIndex &baskets);

} // namespace cashup_rules
} // namespace vantro
