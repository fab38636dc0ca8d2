#include "cashup/cashup_rules.h"

#include "models/basket.h"
#include "models/cashup.h"
#include "models/tender.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

CashUpBasketIndex::CashUpBasketIndex(const std::vector<std::shared_ptr<Basket>> &baskets) {
    m_cashiers.reserve(qsizetype(baskets.size()));
    for (const auto &basket : baskets)
        if (basket && basket->guid && !m_cashiers.contains(*basket->guid))
            m_cashiers.insert(*basket->guid, basket->cashierGuid);
}

const std::optional<QString> *CashUpBasketIndex::cashierOf(const QString &basketGuid) const {
    const auto found = m_cashiers.constFind(basketGuid);
    return found == m_cashiers.cend() ? nullptr : &*found;
}

CashUpNewestTenderStamp::CashUpNewestTenderStamp(db::Box<Tender> tenders)
    : m_tenders(std::move(tenders)) {}

const std::optional<QDateTime> &CashUpNewestTenderStamp::newest() {
    const quint64 count = m_tenders.changeCount();
    if (m_seen == count)
        return m_newest;
    const auto written = m_seen ? m_tenders.base().keysWrittenSince(*m_seen) : std::nullopt;
    m_seen = count;
    if (!written) {
        rescan();
        return m_newest;
    }
    for (const auto &key : *written) {
        const auto tender = m_tenders.get(key);
        if (!tender) {
            // A tender went: it may have been the newest.
            rescan();
            return m_newest;
        }
        if (tender->updatedAt && tender->updatedAt->isValid() &&
            (!m_newest || *tender->updatedAt > *m_newest))
            m_newest = tender->updatedAt;
    }
    return m_newest;
}

void CashUpNewestTenderStamp::rescan() {
    m_newest.reset();
    for (const auto &tender : m_tenders.values())
        if (tender && tender->updatedAt && tender->updatedAt->isValid() &&
            (!m_newest || *tender->updatedAt > *m_newest))
            m_newest = tender->updatedAt;
}

namespace cashup_rules {

namespace {
bool stampedRule(const std::optional<QDateTime> &stamp) {
    return stamp && stamp->isValid();
}

// Whether `a` is later than `b`, an unstamped moment being earlier than every stamped one.
bool laterRule(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    if (!stampedRule(a))
        return false;
    return !stampedRule(b) || *a > *b;
}
} // namespace

std::shared_ptr<CashUp> lastCompletedCashUp(const CashUps &cashUps) {
    std::shared_ptr<CashUp> last;
    for (const auto &cashUp : cashUps)
        if (cashUp && cashUp->step == 3 && (!last || laterRule(cashUp->createdAt, last->createdAt)))
            last = cashUp;
    return last;
}

std::shared_ptr<Tender> newestTender(const Tenders &tenders) {
    std::shared_ptr<Tender> newest;
    for (const auto &tender : tenders)
        if (tender && tender->amount.value_or(1.0) != 0.0 &&
            (!newest || laterRule(tender->updatedAt, newest->updatedAt)))
            newest = tender;
    return newest;
}

bool isStoreCashUpPossible(const CashUp *lastCashUp, const Tender *newest) {
    if (!lastCashUp)
        return true;
    if (!newest)
        return false;
    return laterRule(newest->updatedAt, lastCashUp->createdAt);
}

bool isCashierCashUpPossible(const std::optional<QString> &userGuid, const CashUps &cashUps,
                             const Tenders &tenders, const CashUpBasketIndex &baskets) {
    try {
        if (!userGuid)
            debugLog(QStringLiteral("No cashier guid"));
        std::optional<QDateTime> baseline;
        for (const auto &cashUp : cashUps) {
            if (!cashUp || cashUp->step != 3 || !stampedRule(cashUp->createdAt))
                continue;
            const bool counts = cashUp->cashupType == 0 ||
                                (cashUp->cashupType == 1 && userGuid && cashUp->userGuid == userGuid);
            if (counts && (!baseline || *cashUp->createdAt > *baseline))
                baseline = cashUp->createdAt;
        }
        if (!userGuid)
            return false;
        for (const auto &tender : tenders) {
            if (!tender || tender->amount == 0.0 || !tender->basketGuid)
                continue;
            // The stamp first: after a cash-up only the few newer tenders need their basket.
            if (baseline && !(stampedRule(tender->updatedAt) && *tender->updatedAt > *baseline))
                continue;
            const std::optional<QString> *cashier = baskets.cashierOf(*tender->basketGuid);
            if (cashier && *cashier == userGuid)
                return true;
        }
        return false;
    } catch (...) {
        debugLog(QStringLiteral("Error checking cashier cash-up possibility: ") +
                 errorText(std::current_exception()));
        return false;
    }
}

} // namespace cashup_rules
} // namespace vantro
