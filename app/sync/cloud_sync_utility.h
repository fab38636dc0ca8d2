// The catch-up upload of records that the back end has not accepted yet.
//
// Each upload routine selects the unsynced records of one kind and sends them through the store
// routine that sends that kind: a record whose createdAt is empty as a create, any other as an
// update (product-tag links and cash-ups are create only). A record that is synced although not
// uploaded is not sent; most kinds log "Something when attempting to sync <word>" for it.
//
// Every record of a product open in an editor (the product, its variants, composite rows, variant
// and tag links, barcodes) is left out while it is open (ProductBloc::isOpenInEditor): the editor's
// save sends them. A record whose last create or update the back end refused (a 4xx) is left out
// until the slow interval has passed since (LocalConfigBloc::refusalWaits), however many passes run
// meanwhile; then it goes once more. Barcodes go once their product is at the back end.
//
// A tender goes only with its sale (SaleLedger::tenderSendable): once the back end has accepted the
// finished sale, so the back end never holds a tender beside a sale it holds as parked, or without
// its sale; a refused write of the sale keeps its tenders back for a later pass. Tenders removed on the
// till while the back end may hold them have their DELETEs sent again. The card terminal's advices
// owed for approvals whose sale finished or was given up are queued first.
//
// General settings go after customers and suppliers, each by what its change asks for: created,
// updated, or deleted at the back end once switched off. Receipt lines follow: created when the
// back end never stamped them, deleted when removed after it had them. Then the DELETEs of stock documents and
// lines removed on the till that the back end has not taken yet, and the changes of drafts the
// back end holds that it has not taken (processed documents are the manager's to send again).
// The DELETEs of basket lines
// removed on the till that the back end has not taken yet go before the sales' lines and baskets.
//
// Products go one at a time, and a product request without an answer ends the routine and the
// whole pass with that error. Every other kind starts all its requests without waiting, and a
// failure there is only logged.
//
// Passes may overlap (every health check starts one, list screens start more), and run beside the
// sale completion's own sends. Every send claims its record in the registry's set of sends in
// flight (blocs/sends_in_flight.h): a record whose request is still under way, whoever sent it,
// is left out of the pass, so the back end gets each record once per accepted change.
//
// The caller's object stands for its screen: once it is gone, the pass stops after the routine it
// is in. Requests already started run to their end and still mark their records synced.
#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vantro {

class StoreRegistry;

class CloudSyncUtility {
public:
    // `caller` none: the pass belongs to no screen and always runs to its end.
    explicit CloudSyncUtility(StoreRegistry &registry, const QObject *caller = nullptr);

    // Every kind in the upload order; the navigation bar leaves the card-terminal advices out.
    QCoro::Task<> syncAllData(bool includeAdvices = true);
    // The pending basket-line removals, then baskets, then their lines, then tenders.
    QCoro::Task<> uploadBasketTendersAndLinesData();

    QCoro::Task<> uploadProductData();
    QCoro::Task<> uploadCompositeData();
    QCoro::Task<> uploadVariantJoinData();
    QCoro::Task<> uploadProductTagJoinData();
    QCoro::Task<> uploadBarcodeData();
    QCoro::Task<> uploadAttributeData();
    QCoro::Task<> uploadAttributeLinesData();
    QCoro::Task<> uploadCategoryData();
    QCoro::Task<> uploadBrandData();
    QCoro::Task<> uploadProductTagData();
    QCoro::Task<> uploadBasketLineRemovals();
    QCoro::Task<> uploadBasketLinesData();
    QCoro::Task<> uploadBasketData();
    // The unsent tenders whose sale is finished and at the back end; first the advices owed.
    QCoro::Task<> uploadTenderData();
    QCoro::Task<> uploadTenderRemovals();
    QCoro::Task<> uploadCashUpData();
    QCoro::Task<> uploadCashUpLinesData();
    QCoro::Task<> uploadCommunityData();
    QCoro::Task<> uploadGeneralSettingData();
    QCoro::Task<> uploadReceiptLineData();
    QCoro::Task<> uploadStockDocumentRemovals();
    QCoro::Task<> uploadStockDocumentDrafts();
    QCoro::Task<> uploadSAFData();

    // Whether the caller's screen is still there.
    bool mounted() const { return !m_hasCaller || !m_caller.isNull(); }

    // Records whose send is under way, over all passes and other senders.
    qsizetype inFlightCount() const;

private:
    StoreRegistry &m_registry;
    QPointer<const QObject> m_caller;
    bool m_hasCaller;
};

} // namespace vantro
