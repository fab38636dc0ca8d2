// The tenders (payment lines) of sales: one per payment taken and a negative "Change" tender on the
// cash type when a sale is overpaid. The payment screens send each tender themselves.
#pragma once

#include "blocs/bloc.h"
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

    // A tender changed on the till that the back end has not taken yet (either flag false).
    static bool hasUnsentChanges(const Tender &tender) { return !tender.isSynced || !tender.isUploaded; }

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

    db::Box<Tender> m_tenderBox;
    db::Box<TenderType> m_tenderTypeBox;
    db::Box<Site> m_siteBox;
};

} // namespace vantro
