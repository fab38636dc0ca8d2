// Whether a cash-up can be started, worked out from the stored records alone: the last completed
// cash-up, the newest tender with an amount, and for one user whether a tender of theirs is newer
// than their baseline (the last completed store cash-up or cashier cash-up of theirs).
//
// A record without its stamp sorts before every stamped one (a cash-up without createdAt is never
// the last one, a tender without updatedAt never the newest), so that an old record from before
// the stamps cannot hide the newer ones.
#pragma once

#include "db/box.h"
#include "models/tender.h"

#include <QDateTime>
#include <QHash>
#include <QString>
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

// Whether a tender with an amount, of a stored basket the user rang up, is newer than the user's
// baseline (any such tender when there is no baseline). Without a user guid "No cashier guid" is
// logged and no basket matches.
bool isCashierCashUpPossible(const std::optional<QString> &userGuid, const CashUps &cashUps,
                             const Tenders &tenders, const CashUpBasketIndex &baskets);

} // namespace cashup_rules
} // namespace vantro
