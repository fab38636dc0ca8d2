/*
 * Works out from the stored tenders what each sale was paid, what the till holds for it and what
 * the card terminal is still owed. Questions about one basket go through tendersOf(), while the
 * start-up scans walk the whole tender box. Amounts become whole cents before they are added, so
 * totals do not drift. A tender's advice is set here to authorising, held or reverseDue; reversed
 * is only read. At start-up, restoreSalesWithoutBasket() has to run before unfinishedPayments()
 * for the sales it brings back to be listed, because that list takes only stored baskets.
 */
#include "blocs/sale_ledger.h"

#include "blocs/basket_bloc.h"
#include "blocs/bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "models/cents.h"
#include "platform/log.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

qint64 centsOfAmount(const std::optional<double> &amount) {
    // A missing, NaN or infinite amount counts as 0 cents, so one damaged tender cannot spoil a
    // whole total.
    return amount && std::isfinite(*amount) ? centsOf(*amount) : 0;
}

// A card approval given up (its reversal owed, or queued for the terminal).
bool givenUp(const Tender &tender) {
    const auto advice = TenderAdvice(tender.advice.value_or(0));
    return advice == TenderAdvice::reverseDue || advice == TenderAdvice::reversed;
}

// The card transactions (by RRN) of one sale's tenders that were given up.
QSet<QString> givenUpRrns(const std::vector<std::shared_ptr<Tender>> &tenders) {
    QSet<QString> rrns;
    for (const auto &tender : tenders)
        if (givenUp(*tender) && tender->rrn && !tender->rrn->isEmpty())
            rrns.insert(*tender->rrn);
    return rrns;
}

// A given-up approval holds no money, and nor does the tender that reverses it (same RRN): the
// terminal gives the money back, whether or not a reversal tender was written before a kill.
bool holdsNoMoney(const Tender &tender, const QSet<QString> &givenUpCards) {
    // Say an approval of 20.00 was given up and a PAX tender of -20.00 carries the same RRN: both
    // are skipped and add 0. Skipping only the first would leave the sale at -2000 cents.
    return givenUp(tender) || (tender.title == QStringLiteral("PAX") && tender.rrn && givenUpCards.contains(*tender.rrn));
}

} // namespace

SaleLedger::SaleLedger(StoreRegistry &registry)
    : m_registry(registry) {}

std::vector<std::shared_ptr<Tender>> SaleLedger::tendersOf(const QString &basketGuid) const {
    std::vector<std::shared_ptr<Tender>> tenders = m_registry.get<TenderBloc>().tendersOf(basketGuid);
    // Null entries go here too, which is why the callers dereference each tender without a check.
    std::erase_if(tenders, [](const auto &tender) { return !tender || TenderBloc::isRemovalPending(*tender); });
    return tenders;
}

qint64 SaleLedger::paidCents(const QString &basketGuid, const QString &title) const {
    const auto tenders = tendersOf(basketGuid);
    // Collected before the adding starts, since a reversing tender is recognised by its RRN alone
    // and may come before the approval in the list.
    const QSet<QString> givenUpCards = givenUpRrns(tenders);
    qint64 paid = 0;
    for (const auto &tender : tenders)
        if (!isChange(*tender) && !holdsNoMoney(*tender, givenUpCards) && (title.isEmpty() || tender->title == title))
            paid = addCents(paid, centsOfAmount(tender->amount));
    return paid;
}

// With 50.00 in cash and a Change tender of -12.50, paidCents() gives 5000 and this gives 3750.
qint64 SaleLedger::heldCents(const QString &basketGuid) const {
    const auto tenders = tendersOf(basketGuid);
    const QSet<QString> givenUpCards = givenUpRrns(tenders);
    qint64 held = 0;
    for (const auto &tender : tenders)
        if (!holdsNoMoney(*tender, givenUpCards))
            held = addCents(held, centsOfAmount(tender->amount));
    return held;
}

bool SaleLedger::holdsMoney(const QString &basketGuid) const {
    // Asked before the sum, because a tender can owe an advice and add nothing: an authorisation
    // still waiting has amount 0, and a given-up approval is left out of heldCents().
    for (const auto &tender : tendersOf(basketGuid))
        if (owesAdvice(*tender))
            return true;
    return heldCents(basketGuid) != 0;
}

bool SaleLedger::owesAdvice(const Tender &tender) {
    const auto advice = TenderAdvice(tender.advice.value_or(0));
    // A reversed tender is not owed any more, as its reversal is already queued. Counting it would
    // keep a sale that was given up among the unfinished payments.
    return advice == TenderAdvice::held || advice == TenderAdvice::reverseDue || advice == TenderAdvice::authorising;
}

void SaleLedger::holdAuthorisation(Tender &tender, const QString &request, const QString &rrn) {
    tender.approval = request;
    tender.rrn = rrn;
    tender.advice = qint64(TenderAdvice::authorising);
    // Replaces any earlier name, so each request has its own; holdApproval() then keeps this one
    // for the same payment. Neither method saves, so the caller has to store the tender.
    tender.adviceGuid = newGuid();
}

bool SaleLedger::isChange(const Tender &tender) {
    return tender.title == QStringLiteral("Change");
}

std::vector<std::shared_ptr<Tender>> SaleLedger::owedAdvicesOf(const QString &basketGuid) const {
    std::vector<std::shared_ptr<Tender>> owed = tendersOf(basketGuid);
    std::erase_if(owed, [](const auto &tender) { return !owesAdvice(*tender); });
    return owed;
}

void SaleLedger::holdApproval(Tender &tender, const QString &reply) {
    tender.approval = reply;
    tender.advice = qint64(TenderAdvice::held);
    // Named once (when its request was stored, or now), so that a till killed between queueing
    // the advice and marking the tender finds the advice queued and never queues a second one.
    if (!tender.adviceGuid || tender.adviceGuid->isEmpty())
        tender.adviceGuid = newGuid();
}

void SaleLedger::giveUpApprovals(const QString &basketGuid) {
    for (const auto &tender : owedAdvicesOf(basketGuid)) {
        // Only a held approval moves on. One still authorising has no known outcome yet, and one
        // already reverseDue needs no second write, so calling this again is harmless.
        if (TenderAdvice(tender->advice.value_or(0)) != TenderAdvice::held)
            continue;
        tender->advice = qint64(TenderAdvice::reverseDue);
        tender->save();
    }
}

std::vector<QString> SaleLedger::salesWithoutBasket() const {
    std::vector<QString> guids;
    QSet<QString> seen;
    const BasketBloc &baskets = m_registry.get<BasketBloc>();
    for (const auto &tender : m_registry.get<TenderBloc>().tenderBox().values()) {
        // Passes over tenders that bear a mark of the back end (createdAt or isSynced) and those
        // that neither hold money nor owe an advice. An authorisation with amount 0 still counts,
        // because it owes one.
        if (!tender || !tender->basketGuid || tender->basketGuid->isEmpty() || TenderBloc::isRemovalPending(*tender) ||
            tender->createdAt || tender->isSynced || seen.contains(*tender->basketGuid) ||
            ((centsOfAmount(tender->amount) == 0 || givenUp(*tender)) && !owesAdvice(*tender)))
            continue;
        // Marked before the lookup, so a basket with several such tenders is looked up once and
        // its guid returned at most once.
        seen.insert(*tender->basketGuid);
        if (!baskets.basketOf(*tender->basketGuid))
            guids.push_back(*tender->basketGuid);
    }
    return guids;
}

int SaleLedger::restoreSalesWithoutBasket() {
    int restored = 0;
    for (const QString &guid : salesWithoutBasket()) {
        QString site;
        // The last tender that names a site decides; if none does, the basket is restored with a
        // null site.
        for (const auto &tender : tendersOf(guid))
            if (tender->sguid && !tender->sguid->isEmpty())
                site = *tender->sguid;
        m_registry.get<BasketBloc>().restoreOpenBasket(guid, site);
        debugLog(QStringLiteral("The sale %1 had lost its basket but kept its tenders: it is open again as an "
                                "unfinished payment.")
                     .arg(guid));
        ++restored;
    }
    return restored;
}

std::vector<std::shared_ptr<Basket>> SaleLedger::unfinishedPayments() const {
    // One pass over the tenders: what each basket holds, and whether it owes an advice.
    struct Holding {
        qint64 cents = 0;
        bool owes = false;
    };
    QHash<QString, Holding> holdings;
    const auto all = m_registry.get<TenderBloc>().tenderBox().values();
    QHash<QString, QSet<QString>> givenUpCards; // by basket
    // Gathered per basket, so an RRN given up in one sale does not cancel a PAX tender of another.
    // It needs a loop of its own because the next one must already know every given-up card.
    for (const auto &tender : all)
        if (tender && tender->basketGuid && givenUp(*tender) && tender->rrn && !tender->rrn->isEmpty())
            givenUpCards[*tender->basketGuid].insert(*tender->rrn);
    for (const auto &tender : all) {
        if (!tender || !tender->basketGuid || TenderBloc::isRemovalPending(*tender))
            continue;
        Holding &holding = holdings[*tender->basketGuid];
        if (!holdsNoMoney(*tender, givenUpCards.value(*tender->basketGuid)))
            holding.cents = addCents(holding.cents, centsOfAmount(tender->amount));
        holding.owes = holding.owes || owesAdvice(*tender);
    }
    std::vector<std::shared_ptr<Basket>> baskets;
    const BasketBloc &store = m_registry.get<BasketBloc>();
    for (auto it = holdings.cbegin(); it != holdings.cend(); ++it) {
        // Tenders of 20.00 and -20.00 add up to 0, so such a basket is listed only if it still
        // owes an advice.
        if (it.value().cents == 0 && !it.value().owes)
            continue;
        if (const auto basket = store.basketOf(it.key()); basket && !BasketBloc::isFinished(*basket))
            baskets.push_back(basket);
    }
    // The hash gives its baskets in no fixed order, so the order comes from this sort alone. A
    // basket without updatedAt compares as an invalid date, which is earlier than any valid one,
    // and goes last.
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
    if (TenderBloc::isRemovalPending(tender) || !basket || !BasketBloc::isFinished(*basket) ||
        TenderAdvice(tender.advice.value_or(0)) == TenderAdvice::authorising)
        return false;
    // Only an accepted write of the finished basket sets its flags again. createdAt tells no more
    // than that the back end holds the basket in some state: a parked sale has it from parking.
    return basket->isSynced;
}

} // namespace vantro
