// The tenders (payment lines) of sales: one per payment taken and a negative "Change" tender on the
// cash type when a sale is overpaid. The payment screens send each tender themselves.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"

#include <functional>

namespace vantro {

class TenderBloc : public Bloc {
    Q_OBJECT
public:
    explicit TenderBloc(const StoreServices &services);

    db::Box<Tender> tenderBox() const { return m_tenderBox; }
    // The basket's tenders in box order, from an index by basket guid (removals pending included).
    std::vector<std::shared_ptr<Tender>> tendersOf(const QString &basketGuid) const;
    // Reads every tender and makes the index now, and what its first write needs, while the loading
    // page shows, rather than at the first payment.
    void prepareForSelling() const {
        (void)m_byBasket.find(0, QString());
        m_byBasket.prepareWrites();
    }
    // Whether what prepareForSelling() started on a thread is still being made.
    bool preparingForSelling() const { return m_byBasket.preparingWrites(); }

    // A new tender of the current site (updatedAt now, createdAt empty, flags false), stored,
    // notified and returned. With no site signed in or a failed write: logs "Error creating tender"
    // and fails; nothing is stored.
    QCoro::Task<std::shared_ptr<Tender>> createAndRetrieveTender(QString basketGuid, QString tenderTypeGuid,
                                                                 qint64 category, QString title,
                                                                 double amount);
    // The change handed back, as a tender of minus `change` on the cash tender type, titled
    // "Change". Fails with "Cash tender type not found" when the company has none.
    QCoro::Task<std::shared_ptr<Tender>> createAndRetrieveChangeTender(QString basketGuid, double change);
    // The same two, stored at once without a task: the payment writes its money before it waits.
    // `fill` completes the tender before its one write (a card tender's reply and approval).
    std::shared_ptr<Tender> addPaymentTender(QString basketGuid, QString tenderTypeGuid, qint64 category,
                                             QString title, double amount,
                                             const std::function<void(Tender &)> &fill = {});
    std::shared_ptr<Tender> addChangeTender(QString basketGuid, double change);

    // POST and PATCH of /tenders (the card-terminal fields are never sent); on success the sync
    // marking. A request without an answer fails to the caller.
    QCoro::Task<> insertTenderTransporter(std::shared_ptr<Tender> tender);
    QCoro::Task<> updateTenderTransporter(std::shared_ptr<Tender> tender);
    // Both flags set, createdAt now.
    QCoro::Task<> updateTenderSync(std::shared_ptr<Tender> tender);
    // DELETE of /tenders; true when the back end took it (200) or holds no such tender (404). The
    // local record is the caller's to remove.
    QCoro::Task<bool> deleteTenderTransporter(std::shared_ptr<Tender> tender);

    // ---- Removals the back end has not taken yet ----
    // A removed tender that the back end may hold (it reached it, was marked sent, or its send is
    // under way) stays in tenderBox, marked by deletedAt, until a DELETE is answered as done
    // (accepted, or not found); then it goes from the till. Meanwhile it is counted nowhere (the
    // sale ledger leaves it out) and every upload pass sends its DELETE again. A tender the back
    // end never had goes at once. A tender the back end marked deleted counts as removed too.
    static bool isRemovalPending(const Tender &tender);
    // The tenders whose DELETE is still to be answered (deletedAt set, unsynced), in box order.
    std::vector<std::shared_ptr<Tender>> pendingRemovals() const;
    // Removes the tender here (or marks it), notifies, then sends its DELETE when the back end may
    // hold it. True when it is gone from the till. A refused write fails the task, nothing changed.
    QCoro::Task<bool> removeTender(std::shared_ptr<Tender> tender);
    // The upload pass: the DELETE of every pending removal, one after another. Errors are logged.
    QCoro::Task<> sendAllPendingRemovals();

    // Fetched-record upserts; neither notifies. The update overwrites the type, category, title,
    // amount and checked and starts the save; everything else stays local. A tender with unsent
    // changes is left as it stands: the till's is the newer.
    QCoro::Task<> createTenderFromDB(std::shared_ptr<Tender> tender);
    QCoro::Task<> updateTenderFromDB(std::shared_ptr<Tender> tender, std::optional<QString> tenderTypeGuid,
                                     std::optional<QString> category, std::optional<QString> title,
                                     std::optional<double> amount, std::optional<qint64> checked);

private:
    std::shared_ptr<Tender> addTender(QString basketGuid, std::optional<QString> tenderTypeGuid,
                                      QString category, QString title, double amount,
                                      const std::function<void(Tender &)> &fill = {});

    bool mayBeHeldByBackEnd(const Tender &tender) const;
    // The DELETE of a pending removal, after any send of the tender under way; taken, the tender
    // leaves the box. Known offline, or on an error (logged): false.
    QCoro::Task<bool> sendRemoval(std::shared_ptr<Tender> tender);

    db::Box<Tender> m_tenderBox;
    db::Box<TenderType> m_tenderTypeBox;
    db::Box<Site> m_siteBox;
    RecordIndex<Tender> m_byBasket;
};

} // namespace vantro
