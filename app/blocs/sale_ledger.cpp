#include "blocs/sale_ledger.h"

#include "blocs/basket_bloc.h"
#include "blocs/bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "models/cents.h"
#include "platform/log.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

qint64 centsOfAmount(const std::optional<double> &amount) {
    return amount && std::isfinite(*amount) ? centsOf(*amount) : 0;
}

TenderAdvice adviceOf(const Tender &tender) {
    return TenderAdvice(tender.advice.value_or(0));
}

bool owesAdvice(const Tender &tender) {
    const TenderAdvice advice = adviceOf(tender);
    return advice == TenderAdvice::held || advice == TenderAdvice::reverseDue;
}

bool reachedBackEnd(const Tender &tender) {
    return (tender.createdAt && tender.createdAt->isValid()) || tender.isSynced || tender.isUploaded;
}

} // namespace

SaleLedger::SaleLedger(StoreRegistry &registry)
    : m_registry(registry) {}

std::vector<std::shared_ptr<Tender>> SaleLedger::tendersOf(const QString &basketGuid) const {
    std::vector<std::shared_ptr<Tender>> tenders;
    if (basketGuid.isEmpty())
        return tenders;
    for (const auto &tender : m_registry.get<TenderBloc>().tenderBox().values())
        if (tender && tender->basketGuid == basketGuid && !isRemovalPending(*tender))
            tenders.push_back(tender);
    return tenders;
}

qint64 SaleLedger::paidCents(const QString &basketGuid) const {
    qint64 paid = 0;
    for (const auto &tender : tendersOf(basketGuid))
        if (!isChange(*tender))
            paid += centsOfAmount(tender->amount);
    return paid;
}

qint64 SaleLedger::heldCents(const QString &basketGuid) const {
    qint64 held = 0;
    for (const auto &tender : tendersOf(basketGuid))
        held += centsOfAmount(tender->amount);
    return held;
}

bool SaleLedger::isFinished(const Basket &basket) {
    return basket.status.value_or(0) >= 3;
}

bool SaleLedger::isChange(const Tender &tender) {
    return tender.title == QStringLiteral("Change");
}

std::vector<std::shared_ptr<Tender>> SaleLedger::owedAdvicesOf(const QString &basketGuid) const {
    std::vector<std::shared_ptr<Tender>> owed;
    for (const auto &tender : tendersOf(basketGuid))
        if (owesAdvice(*tender))
            owed.push_back(tender);
    return owed;
}

void SaleLedger::holdApproval(Tender &tender, const QString &reply) {
    tender.approval = reply;
    tender.advice = qint64(TenderAdvice::held);
    // Named now, so that a till killed between queueing the advice and marking the tender finds
    // the advice queued and never queues a second one.
    tender.adviceGuid = newGuid();
}

void SaleLedger::giveUpApprovals(const QString &basketGuid) {
    for (const auto &tender : owedAdvicesOf(basketGuid)) {
        if (adviceOf(*tender) != TenderAdvice::held)
            continue;
        tender->advice = qint64(TenderAdvice::reverseDue);
        tender->save();
    }
}

std::vector<std::shared_ptr<Basket>> SaleLedger::unfinishedPayments() const {
    QHash<QString, qint64> held; // basket guid -> tenders that hold money or are owed an advice
    for (const auto &tender : m_registry.get<TenderBloc>().tenderBox().values()) {
        if (!tender || !tender->basketGuid || isRemovalPending(*tender))
            continue;
        qint64 &count = held[*tender->basketGuid];
        if (centsOfAmount(tender->amount) != 0 || owesAdvice(*tender))
            ++count;
    }
    std::vector<std::shared_ptr<Basket>> baskets;
    if (held.isEmpty())
        return baskets;
    for (const auto &basket : m_registry.get<BasketBloc>().basketBox().values()) {
        if (!basket || !basket->guid || isFinished(*basket) || held.value(*basket->guid) == 0)
            continue;
        if (heldCents(*basket->guid) != 0 || !owedAdvicesOf(*basket->guid).empty())
            baskets.push_back(basket);
    }
    std::stable_sort(baskets.begin(), baskets.end(), [](const auto &a, const auto &b) {
        return a->updatedAt.value_or(QDateTime()) > b->updatedAt.value_or(QDateTime());
    });
    return baskets;
}

std::vector<std::shared_ptr<Tender>> SaleLedger::owedAdvices() const {
    std::vector<std::shared_ptr<Tender>> owed;
    for (const auto &tender : m_registry.get<TenderBloc>().tenderBox().values())
        if (tender && owesAdvice(*tender))
            owed.push_back(tender);
    return owed;
}

bool SaleLedger::tenderSendable(const Tender &tender, const Basket *basket) {
    if (isRemovalPending(tender) || !basket || !isFinished(*basket))
        return false;
    return (basket->createdAt && basket->createdAt->isValid()) || basket->isSynced;
}

bool SaleLedger::removeTender(const std::shared_ptr<Tender> &tender) {
    if (!tender || !tender->isInBox())
        return true;
    if (!reachedBackEnd(*tender)) {
        tender->remove();
        Q_EMIT m_registry.get<TenderBloc>().changed();
        return true;
    }
    if (!tender->deletedAt)
        tender->deletedAt = QDateTime::currentDateTime();
    tender->isSynced = false;
    tender->isUploaded = false;
    tender->save();
    Q_EMIT m_registry.get<TenderBloc>().changed();
    return false;
}

bool SaleLedger::isRemovalPending(const Tender &tender) {
    return tender.deletedAt.has_value();
}

std::vector<std::shared_ptr<Tender>> SaleLedger::pendingRemovals() const {
    std::vector<std::shared_ptr<Tender>> pending;
    for (const auto &tender : m_registry.get<TenderBloc>().tenderBox().values())
        if (tender && isRemovalPending(*tender) && !tender->isSynced)
            pending.push_back(tender);
    return pending;
}

} // namespace vantro
