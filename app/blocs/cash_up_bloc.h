// The cash-ups (end-of-shift counts) and their lines, one per tender type. The tender window of a
// cash-up decides which tenders it answers for: a store cash-up counts the till since the previous
// store cash-up, less what completed cashier cash-ups counted meanwhile; a cashier cash-up counts
// one cashier's tenders since the later of the last store cash-up and that cashier's previous one.
// A cash-up's createdAt is the end of its own window and the start of the next ones.
#pragma once

#include "blocs/bloc.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"

#include <vector>

namespace vantro {

class CashUpBloc : public Bloc {
    Q_OBJECT
public:
    using Tenders = std::vector<std::shared_ptr<Tender>>;

    explicit CashUpBloc(const StoreServices &services);

    db::Box<CashUp> cashUpBox() const { return m_cashUpBox; }
    db::Box<CashUpLine> cashUpLineBox() const { return m_cashUpLineBox; }

    // A new cash-up of the current site at step 1, started now; notifies. Failures are logged
    // ("Error creating cashUpBox: ") and nothing is stored.
    QCoro::Task<> createCashUpBoilerplate(QString userGuid, qint64 cashupType);
    // The first cash-up in box order at step 1 or 2, or none.
    QCoro::Task<std::shared_ptr<CashUp>> getInProgressCashUp();

    // The tenders the cash-up covers, in box order: the cashier window for type 1, the store
    // window for any other type. Windows exclude their boundaries.
    Tenders getCashUpTenders(const CashUp &cashUp) const;
    Tenders getCashUpTendersStore(const CashUp &cashUp) const;
    Tenders getCashUpTendersCashier(const CashUp &cashUp) const;

    // Adds one line per tender type (a full new set each call; old lines stay): calculated is the
    // sum of the covered tenders of the type; the counted cash is declared on the first cash-kind
    // type in box order, every other line declares its calculated amount. Nothing for a type other
    // than 0 or 1. A type of no known kind is logged and declares its calculated amount; any
    // other error stops the pass and is logged.
    QCoro::Task<> populateCashUpValues(std::shared_ptr<CashUp> cashUp, double countedCash);
    // Whether the cash-up holds the set of lines that populateCashUpValues makes from the tender
    // types now stored: one for each, no type twice. A count whose lines could not all be stored
    // (a full disk) does not.
    bool holdsLineSet(const CashUp &cashUp) const;
    // Adds one line and notifies; errors are logged and swallowed.
    QCoro::Task<> createCashUpLine(std::shared_ptr<CashUp> cashUp, std::shared_ptr<TenderType> tenderType,
                                   double calculated, std::optional<double> declaredCash = std::nullopt);

    // Local writes of the cash-up screens; each notifies once it is done. Box errors reach the
    // caller.
    void saveCashUp(const std::shared_ptr<CashUp> &cashUp);
    void saveCashUpLine(const std::shared_ptr<CashUpLine> &line);
    // The cash-up's lines, one after another in box order.
    void deleteCashUpLines(const CashUp &cashUp);
    // The cash-up and its lines.
    void deleteCashUp(const std::shared_ptr<CashUp> &cashUp);

    // POST /cashups and /cashuplines, PATCH /cashuplines: a record without its identity fields
    // fails before sending. On success the sync marking.
    QCoro::Task<> insertCashUpTransporter(std::shared_ptr<CashUp> cashUp);
    QCoro::Task<> insertCashUpLineTransporter(std::shared_ptr<CashUpLine> line);
    QCoro::Task<> updateCashUpLineTransporter(std::shared_ptr<CashUpLine> line);
    // DELETE /cashups; only 200 counts. The local cash-up is the caller's.
    QCoro::Task<> deleteCashupTransporter(std::shared_ptr<CashUp> cashUp);
    // Both flags; createdAt stays, being a window boundary.
    QCoro::Task<> updateCashUpSync(std::shared_ptr<CashUp> cashUp);
    // Both flags, createdAt now.
    QCoro::Task<> updateCashUpLineSync(std::shared_ptr<CashUpLine> line);

    // Fetched-record upserts; none notifies. The updates start the save and keep the local
    // identity, stamps and flags, so a fetch never moves a window boundary.
    QCoro::Task<> createCashUpFromDB(std::shared_ptr<CashUp> cashUp);
    QCoro::Task<> updateCashupFromDB(std::shared_ptr<CashUp> cashUp, std::optional<QString> userGuid,
                                     std::optional<qint64> cashupType, std::optional<double> difference,
                                     std::optional<double> total, std::optional<qint64> checked,
                                     std::optional<QString> deviceName, std::optional<QString> deviceGuid,
                                     std::optional<QString> note, qint64 step);
    QCoro::Task<> createCashUpLineFromDB(std::shared_ptr<CashUpLine> line);
    QCoro::Task<> updateCashupLineFromDB(std::shared_ptr<CashUpLine> line, std::optional<QString> cashupGuid,
                                         std::optional<QString> tenderTypeGuid,
                                         std::optional<QString> tenderName, std::optional<double> declared,
                                         std::optional<double> calculated, std::optional<qint64> index);

private:
    db::Box<CashUp> m_cashUpBox;
    db::Box<CashUpLine> m_cashUpLineBox;
    db::Box<Tender> m_tenderBox;
    db::Box<TenderType> m_tenderTypeBox;
    db::Box<Site> m_siteBox;
    db::Box<Basket> m_basketBox;
};

} // namespace vantro
