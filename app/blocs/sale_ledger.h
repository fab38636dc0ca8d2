// The money of the till's sales: one owner for what a basket has been paid, what the card terminal
// is owed for it, whether its tenders may go to the back end, and which payments a fault left
// unfinished. The payment screens call it at each money event; start-up and the upload pass read it.
//
// The rules it keeps:
//   - money is written before anything waits: a tender (with the terminal's reply and the advice
//     it is owed) is in the box the moment the payment is taken, a sale is finished in the box
//     before any request goes out;
//   - a basket's paid amount is always its stored tenders, whoever counts it (a card approval
//     given up counts nothing);
//   - a tender goes to the back end only once the back end has taken its basket as finished (the
//     basket's write after its finishing was accepted), so the back end never holds a tender
//     beside a sale it holds as open or parked, or without its sale;
//   - a basket that holds money but is not finished is an unfinished payment: never dropped, never
//     offered to be paid in full again;
//   - a tender whose removal the back end has still to take (TenderBloc::removeTender) is
//     counted nowhere.
//
// It keeps no state of its own: everything is read from the boxes, so a till killed at any moment
// starts again from what its boxes hold.
#pragma once

#include "models/basket.h"
#include "models/tender.h"

#include <QString>
#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;

class SaleLedger {
public:
    explicit SaleLedger(StoreRegistry &registry);

    // ---- What a basket holds ----

    // The basket's tenders in box order, without those whose removal is pending.
    std::vector<std::shared_ptr<Tender>> tendersOf(const QString &basketGuid) const;
    // What the tenders paid, change tenders left out, in cents. A card approval given up (its
    // reversal owed or queued) pays nothing, nor does a tender that reverses it: the terminal gives
    // that money back, whether or not a kill came between the two writes.
    // With a tender type's name: what the tenders of that name paid (the card terminal's "PAX").
    qint64 paidCents(const QString &basketGuid, const QString &title = {}) const;
    // Every tender added up, change included (given-up card approvals left out as above): what
    // the till holds for the basket.
    qint64 heldCents(const QString &basketGuid) const;
    static bool isChange(const Tender &tender);
    // Whether the basket holds money (its tenders add up to anything) or owes the terminal an
    // advice: a payment that is not given up by dropping the basket.
    bool holdsMoney(const QString &basketGuid) const;
    // An approval held or given up, or an authorisation sent: the terminal is owed an advice.
    static bool owesAdvice(const Tender &tender);
    // The basket's card tenders still owed an advice.
    std::vector<std::shared_ptr<Tender>> owedAdvicesOf(const QString &basketGuid) const;

    // ---- Money events ----

    // The authorisation request goes to the terminal: the card tender (amount 0 until approved)
    // is written first with the request, its RRN and the advice it would be owed.
    static void holdAuthorisation(Tender &tender, const QString &request, const QString &rrn);
    // The terminal approved the card tender: its reply and the advice it is owed, set on the tender
    // in one write with its amount.
    static void holdApproval(Tender &tender, const QString &reply);
    // The payment of the basket is given up: each approval still held is owed a reversal. Saved.
    void giveUpApprovals(const QString &basketGuid);

    // ---- Start-up ----

    // Baskets that hold money but are not finished (open or parked), latest first.
    std::vector<std::shared_ptr<Basket>> unfinishedPayments() const;
    // Every approved card tender whose advice is still owed, over all baskets.
    std::vector<std::shared_ptr<Tender>> owedAdvices() const;
    // A sale whose basket record was lost to damaged local data while its tenders were kept (they
    // live in a box of their own): the guids of the baskets that tenders the back end never took
    // name but that are not stored.
    std::vector<QString> salesWithoutBasket() const;
    // Stores an open basket under each of those guids (with its lines, if they were kept too), so
    // that the sale comes back as an unfinished payment, never as a new sale: the cashier completes
    // it with the money it holds or gives it up. Returns how many came back.
    int restoreSalesWithoutBasket();

    // ---- The back end ----

    // Whether the tender may be sent now: not being removed nor waiting for the terminal's reply,
    // and its basket (none: not stored) finished (BasketBloc::isFinished) and synced since: the
    // back end accepted the finished basket.
    static bool tenderSendable(const Tender &tender, const Basket *basket);

private:
    StoreRegistry &m_registry;
};

} // namespace vantro
