/*
 * Keeps the payments and change lines of baskets in the till's tender box and carries them to the
 * back end. A tender is stored on the till first; the create and update sends run separately, each
 * under a claim, and mark the tender synced once the back end accepts. Removal goes the other way
 * round: a tender the back end may hold is first marked by deletedAt and saved, then leaves the
 * box when its DELETE is answered as done. Until then sendAllPendingRemovals can send the DELETE
 * again. Fetched records are written to the box without notifying anybody.
 */
#include "blocs/tender_bloc.h"

#include "blocs/local_config_bloc.h"
#include "blocs/send_claim.h"
#include "blocs/store_registry.h"
#include "blocs/tender_type_bloc.h"
#include "models/number_bounds.h"
#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

namespace {
const QString kTendersPath = QStringLiteral("/tenders");

// Create and update send this same set of fields. Neither deletedAt nor the sync flags are in it:
// a removal reaches the back end only as a DELETE.
const FormTable<Tender> &tenderForm() {
    static const FormTable<Tender> form{
        {QStringLiteral("guid"), &Tender::guid},
        {QStringLiteral("sguid"), &Tender::sguid},
        {QStringLiteral("basket_guid"), &Tender::basketGuid},
        {QStringLiteral("tender_type_id"), &Tender::tenderTypeGuid},
        {QStringLiteral("category"), &Tender::category},
        {QStringLiteral("title"), &Tender::title},
        {QStringLiteral("amount"), inCents(&Tender::amount)},
        {QStringLiteral("checked"), &Tender::checked},
    };
    return form;
}
} // namespace

// The basket index is built on m_tenderBox, so the box has to be initialised before it. The index
// has one key, basketGuid, which tendersOf asks for as key 0.
TenderBloc::TenderBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_tenderBox(lookUpBox<Tender>(QStringLiteral("tenderBox")))
    , m_tenderTypeBox(lookUpBox<TenderType>(QStringLiteral("tenderTypeBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_byBasket(m_tenderBox, {[](const Tender &tender) { return tender.basketGuid; }}) {
    notifyListeners();
}

std::vector<std::shared_ptr<Tender>> TenderBloc::tendersOf(const QString &basketGuid) const {
    // Tenders without a basket are not a group, so an empty guid finds nothing.
    if (basketGuid.isEmpty())
        return {};
    return m_byBasket.find(0, basketGuid);
}

// Stores a new tender, notifies and returns it. A failed box write is thrown on as DbError with
// its reason; any other failure becomes a plain Error with a fixed text, so callers can tell the
// two apart by type.
std::shared_ptr<Tender> TenderBloc::addTender(QString basketGuid, std::optional<QString> tenderTypeGuid,
                                              QString category, QString title, double amount,
                                              const std::function<void(Tender &)> &fill) {
    try {
        auto tender = std::make_shared<Tender>();
        tender->id = newLocalId();
        tender->guid = newGuid();
        tender->sguid = currentSiteGuid(m_siteBox);
        tender->basketGuid = std::move(basketGuid);
        tender->tenderTypeGuid = std::move(tenderTypeGuid);
        tender->category = std::move(category);
        tender->title = std::move(title);
        tender->amount = amount;
        tender->checked = 0;
        tender->updatedAt = storeNow();
        // Runs after the defaults and before the add: it can override any field above, what it
        // sets goes into the first write, and if it throws nothing is stored.
        if (fill)
            fill(*tender);
        m_tenderBox.add(tender);
        notifyListeners();
        logEvent(QStringLiteral("tender_created"));
        return tender;
    } catch (const DbError &error) {
        // A write of this till's box that failed says why (a full disk), and stays a local failure.
        debugLog(QStringLiteral("Error creating tender: ") + error.message());
        throw DbError(QStringLiteral("Error creating tender: ") + error.message());
    } catch (...) {
        debugLog(QStringLiteral("Error creating tender"));
        throw Error(QStringLiteral("Error creating tender"));
    }
}

QCoro::Task<std::shared_ptr<Tender>> TenderBloc::createAndRetrieveTender(QString basketGuid,
                                                                         QString tenderTypeGuid,
                                                                         qint64 category, QString title,
                                                                         double amount) {
    // Nothing is awaited here, so the tender is already in the box when the task completes; a
    // failure reaches whoever awaits it.
    co_return addPaymentTender(std::move(basketGuid), std::move(tenderTypeGuid), category, std::move(title), amount);
}

QCoro::Task<std::shared_ptr<Tender>> TenderBloc::createAndRetrieveChangeTender(QString basketGuid,
                                                                               double change) {
    co_return addChangeTender(std::move(basketGuid), change);
}

std::shared_ptr<Tender> TenderBloc::addPaymentTender(QString basketGuid, QString tenderTypeGuid, qint64 category,
                                                     QString title, double amount,
                                                     const std::function<void(Tender &)> &fill) {
    return addTender(std::move(basketGuid), std::move(tenderTypeGuid), QString::number(category), std::move(title),
                     amount, fill);
}

std::shared_ptr<Tender> TenderBloc::addChangeTender(QString basketGuid, double change) {
    const auto cash = firstCashTenderType(m_tenderTypeBox);
    if (!cash)
        throw Error(QStringLiteral("Cash tender type not found"));
    return addTender(std::move(basketGuid), cash->guid, QString::number(cash->category.value_or(0)),
                     QStringLiteral("Change"), -change);
}

QCoro::Task<> TenderBloc::insertTenderTransporter(std::shared_ptr<Tender> tender) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("tenderBox");
    // The claim stays in scope until the answer is in and the tender is marked. Without one,
    // nothing is sent.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_tenderBox, tender, SendOf::create);
    if (!claim)
        co_return;
    // Read after the wait for the claim, so the request carries the values the tender has now, not
    // those at the time of the call.
    auto fields = tenderForm().fields(*tender);
    const BackEndAnswer answer = co_await sendCreate(kTendersPath, std::move(fields));
    if (answer.success)
        co_await updateTenderSync(tender);
}

QCoro::Task<> TenderBloc::updateTenderTransporter(std::shared_ptr<Tender> tender) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("tenderBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_tenderBox, tender, SendOf::update);
    if (!claim)
        co_return;
    auto fields = tenderForm().fields(*tender);
    const BackEndAnswer answer = co_await sendUpdate(kTendersPath, std::move(fields));
    if (answer.success)
        co_await updateTenderSync(tender);
}

// Called only after an accepted create or update. mayBeHeldByBackEnd later reads createdAt and the
// flags to decide whether a removal needs a DELETE.
QCoro::Task<> TenderBloc::updateTenderSync(std::shared_ptr<Tender> tender) {
    const QString prefix = QStringLiteral("Error updating tender after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(tender, prefix);
}

QCoro::Task<bool> TenderBloc::deleteTenderTransporter(std::shared_ptr<Tender> tender) {
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), tender->guid);
    const BackEndAnswer answer = co_await sendDelete(kTendersPath, std::move(formBuilder));
    // Not found: the back end holds no such tender, which is what the removal wants.
    co_return answer.success || answer.status == 404;
}

bool TenderBloc::isRemovalPending(const Tender &tender) {
    return tender.deletedAt.has_value();
}

// Returns a separate list, so the caller can remove tenders from the box while going through it.
std::vector<std::shared_ptr<Tender>> TenderBloc::pendingRemovals() const {
    std::vector<std::shared_ptr<Tender>> pending;
    for (const auto &tender : m_tenderBox.values())
        if (tender && isRemovalPending(*tender) && !tender->isSynced)
            pending.push_back(tender);
    return pending;
}

// Any one sign is enough. A send still under way counts too, because the back end may store the
// tender before its answer arrives.
bool TenderBloc::mayBeHeldByBackEnd(const Tender &tender) const {
    if ((tender.createdAt && tender.createdAt->isValid()) || tender.isUploaded || tender.isSynced)
        return true;
    const auto &registry = services().registry;
    return registry && registry->sendsInFlight().contains(inFlightKey(QStringLiteral("tenderBox"), tender));
}

// True means the tender is no longer in the box, which includes a null or already removed one.
// False means it is still stored. A failed local write is thrown to the caller and no DELETE goes
// out; a failed DELETE is only logged.
QCoro::Task<bool> TenderBloc::removeTender(std::shared_ptr<Tender> tender) {
    if (!tender || !tender->isInBox())
        co_return true;
    try {
        if (!mayBeHeldByBackEnd(*tender)) {
            tender->remove();
            notifyListeners();
            co_return true;
        }
        // A repeated removal keeps the time of the first.
        if (!tender->deletedAt)
            tender->deletedAt = storeNow();
        // pendingRemovals picks up only unsynced tenders, so a removal left marked as synced would
        // not be sent again.
        tender->isSynced = false;
        tender->isUploaded = false;
        // Saved before the DELETE goes out, so a removal without an answer is still on record for
        // the next pass.
        tender->save();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error deleting tender: "), std::current_exception());
        throw;
    }
    co_return co_await sendRemoval(std::move(tender));
}

QCoro::Task<> TenderBloc::sendAllPendingRemovals() {
    // One after another; sendRemoval logs a failed request and returns, so the remaining tenders
    // still get their turn.
    for (std::shared_ptr<Tender> tender : pendingRemovals())
        co_await sendRemoval(std::move(tender));
}

QCoro::Task<bool> TenderBloc::sendRemoval(std::shared_ptr<Tender> tender) {
    bool gone = false;
    try {
        SendClaim taken;
        if (auto &registry = services().registry) {
            if (store<LocalConfigBloc>().knownOffline()) {
                debugLog(QStringLiteral("Device offline: the tender's removal waits for the next upload"));
                co_return false;
            }
            // A send of the tender still under way ends first: the DELETE is the last word.
            QString key = inFlightKey(QStringLiteral("tenderBox"), *tender);
            SendsInFlight &inFlight = registry->sendsInFlight();
            taken = co_await claimForSend(inFlight, std::move(key));
        }
        // The wait for the claim may have changed things: another pass may have removed the tender
        // (true), or it may no longer be marked for removal (false, and it stays).
        if (!tender->isInBox() || !isRemovalPending(*tender))
            co_return !tender->isInBox();
        gone = co_await deleteTenderTransporter(tender);
        // Checked again because the tender can leave the box while the DELETE is under way.
        if (gone && tender->isInBox()) {
            tender->remove();
            notifyListeners();
        }
    } catch (...) {
        logFailure(QStringLiteral("Error deleting tender in cloud: "), std::current_exception());
    }
    if (!gone)
        debugLog(QStringLiteral("Tender removal waits for the back end: ") + tender->guid.value_or(QString()));
    co_return gone;
}

QCoro::Task<> TenderBloc::createTenderFromDB(std::shared_ptr<Tender> tender) {
    try {
        m_tenderBox.add(std::move(tender));
    } catch (...) {
        logFailure(QStringLiteral("Error creating tender from DB: "), std::current_exception());
    }
    co_return;
}

// Overwrites the five passed fields, and an empty optional clears its field. The guids of the
// tender, site and basket stay as they are. A null tender is logged, not thrown to the caller.
QCoro::Task<> TenderBloc::updateTenderFromDB(std::shared_ptr<Tender> tender,
                                             std::optional<QString> tenderTypeGuid,
                                             std::optional<QString> category, std::optional<QString> title,
                                             std::optional<double> amount, std::optional<qint64> checked) {
    try {
        if (!tender)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // Changes made on the till that are still to be sent win over the fetched values, which
        // are dropped.
        if (hasUnsentChanges(*tender))
            co_return;
        tender->tenderTypeGuid = std::move(tenderTypeGuid);
        tender->category = std::move(category);
        tender->title = std::move(title);
        tender->amount = amount;
        tender->checked = checked;
        startSave(tender);
    } catch (...) {
        logFailure(QStringLiteral("Error updating tender from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
