// Brings the till's boxes up to date with the back end, kind by kind.
//
// Change stamps. The back end keeps a change stamp per record kind for each company and site; the
// till keeps its copy in checkSumBox (one record after sign-in, carrying both levels). A delta
// fetch reads the back end's stamps, and only when the kind's stamp there is later than the local
// one asks for the records changed since the local stamp (updated_at, YYYY-MM-DD HH:MM:SS in the
// stamp's own clock; a missing stamp counts as 1970-01-01 00:00:00), merges them (matched by guid,
// on-hand stock by productGuid, against an index taken before any change), deletes the records the
// back end marks deleted for the kinds that delete, and then takes the back end's stamp over. A
// changed record that arrives deleted and is not stored is never added, whatever its kind. A
// kind whose box is empty is fetched as a whole list instead (baskets: at most one stored;
// supplier documents: none but received stock stored); a whole-list fetch adds what is not stored
// yet and never touches a stamp. The on-hand fetches copy quantities and prices onto products.
//
// Emptied boxes. Signing out and switching location empty boxes of kinds fetched by change stamp
// while records the back end has not taken stay, and records are made before some kinds are next
// fetched, and signing in takes the back end's stamps again: the box is then not empty, yet holds
// none of what the stamp stands for. Each kind whose box was emptied (noteBoxesEmptied) is
// therefore fetched as a whole list, whatever its box holds, until one such fetch of it has run to
// its end; the note is kept in the local configuration, so it holds across restarts.
//
// Whole lists. The fetchUpsert routines (and fetchUsers, fetchSites, fetchTenderTypes) read a
// whole list for their scope, add what is new, overwrite the chosen fields of what is stored and,
// for most kinds, delete the stored records that the back end marks deleted.
//
// Every routine catches its own errors: it writes its "Error fetching ..." text and the error to
// the debug log and completes normally, keeping whatever it stored before the failure. The records
// go through the stores' FromDB routines, which notify nobody: callers refresh after the routine.
//
// fetchData runs a fetch by identifier and refuses a second run of the same identifier through
// the same instance while one runs. The flags live with the instance's running fetches, so an
// instance may go while its fetches still run.
#pragma once

#include "sync/sync_context.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class StoreRegistry;

// Records a read leaves out as unreadable. The loading page adds them up and tells the user once
// as it ends (SyncContext::collectDropped); every other read tells the user as it ends, with the
// same notice: "Some records were left out", "2 products could not be read and were left out.".
inline const QString kDroppedRecordsTitle = QStringLiteral("Some records were left out");
// "2 products could not be read and were left out; 1 category could not ...": the records the
// reads left out, by kind.
QString droppedRecordsNote(const SyncContext::Dropped &dropped);

// Notes the named boxes (any case) as emptied: those that a kind of the delta fetches fills are
// fetched whole next time, the others are passed over. Throws when the note cannot be written.
void noteBoxesEmptied(StoreRegistry &registry, const QStringList &boxNames);

class RetrievalUtility {
public:
    RetrievalUtility();

    // "companyChecksum", "siteChecksum", "site", "user", "tenderType", "community", "product",
    // "attribute", "attributeLine", "variantJoin", "category", "brand", "productTag", "basket",
    // "cashup", "stocktake", "order", "tender", "onhand" (exact texts).
    QCoro::Task<> fetchData(QString identifier, SyncContext context);
    // Whether a fetchData of the identifier runs through this instance.
    bool isRunning(const QString &identifier) const;

    QCoro::Task<> fetchCompanyCheckSum(SyncContext context);
    QCoro::Task<> fetchSiteCheckSum(SyncContext context);

    // Delta fetches (each runs its full fetch when the box calls for one).
    QCoro::Task<> fetchProductTags(SyncContext context);
    QCoro::Task<> fetchTenders(SyncContext context);
    QCoro::Task<> fetchOrders(SyncContext context);
    QCoro::Task<> fetchStocktakes(SyncContext context);
    QCoro::Task<> fetchCashups(SyncContext context);
    QCoro::Task<> fetchBaskets(SyncContext context);
    QCoro::Task<> fetchBrands(SyncContext context);
    QCoro::Task<> fetchCategories(SyncContext context);
    QCoro::Task<> fetchVariantJoins(SyncContext context);
    QCoro::Task<> fetchAttributeLines(SyncContext context);
    QCoro::Task<> fetchAttributes(SyncContext context);
    QCoro::Task<> fetchProducts(SyncContext context);
    QCoro::Task<> fetchCommunities(SyncContext context);
    QCoro::Task<> fetchOnhand(SyncContext context);

    // Full fetches.
    QCoro::Task<> fetchAllProductTags(SyncContext context);
    QCoro::Task<> fetchAllTenders(SyncContext context);
    QCoro::Task<> fetchAllOrders(SyncContext context);
    QCoro::Task<> fetchAllStockTakes(SyncContext context);
    QCoro::Task<> fetchAllCashups(SyncContext context);
    QCoro::Task<> fetchAllBaskets(SyncContext context);
    QCoro::Task<> fetchAllBrands(SyncContext context);
    QCoro::Task<> fetchAllCategories(SyncContext context);
    QCoro::Task<> fetchAllVariantJoins(SyncContext context);
    QCoro::Task<> fetchAllAttributeLines(SyncContext context);
    QCoro::Task<> fetchAllAttributes(SyncContext context);
    QCoro::Task<> fetchAllProducts(SyncContext context);
    QCoro::Task<> fetchAllCommunities(SyncContext context);
    QCoro::Task<> fetchAllOnhand(SyncContext context);

    // Whole lists of the signed-in company or site.
    QCoro::Task<> fetchUsers(SyncContext context);
    QCoro::Task<> fetchSites(SyncContext context);
    QCoro::Task<> fetchTenderTypes(SyncContext context);
    QCoro::Task<> fetchUpsertPermissions(SyncContext context);
    QCoro::Task<> fetchUpsertRoles(SyncContext context);
    QCoro::Task<> fetchUpsertBarcodes(SyncContext context);
    QCoro::Task<> fetchUpsertReceiptLine(SyncContext context);
    QCoro::Task<> fetchUpsertGeneralSettings(SyncContext context);
    QCoro::Task<> fetchUpsertPromotions(SyncContext context);
    QCoro::Task<> fetchUpsertPromotionProducts(SyncContext context);
    QCoro::Task<> fetchUpsertOrdersReceived(SyncContext context);
    QCoro::Task<> fetchUpsertAdvises(SyncContext context);
    // Reads the back end's manager PIN list and, once it has been read whole, replaces the stored
    // "Manager Actions" links by it; a failed read leaves the stored links as they are.
    QCoro::Task<> fetchUpsertManagerActions(SyncContext context);

    // Whole lists of one parent record.
    // The user's links; after a successful read the user's stored links that the back end no
    // longer lists are deleted, so a withdrawn right stops working on the till.
    QCoro::Task<> fetchUpsertUserPermissions(SyncContext context, QString userGuid);
    QCoro::Task<> fetchUpsertRolesBuilt(SyncContext context, QString roleGuid);
    QCoro::Task<> fetchUpsertCompositeProducts(SyncContext context, QString parentGuid);
    // A received line that the back end marks deleted is never added.
    QCoro::Task<> fetchUpsertBasketLines(SyncContext context, QString basketGuid);
    QCoro::Task<> fetchUpsertOrderLines(SyncContext context, QString orderGuid);
    QCoro::Task<> fetchUpsertCashupLines(SyncContext context, QString cashupGuid);
    QCoro::Task<> fetchUpsertStocktakeLines(SyncContext context, QString stocktakeGuid);
    // The images of one type ("User", "Product", "Community" or "Site"); each one's owner (the
    // record of that kind with the image's guid) takes its url as imagePath.
    QCoro::Task<> fetchUpsertImages(SyncContext context, QString companyGuid, QString type);

private:
    using Running = QHash<QString, bool>;
    std::shared_ptr<Running> m_running;
};

} // namespace vantro
