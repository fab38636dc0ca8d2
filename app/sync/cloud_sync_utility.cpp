#include "sync/cloud_sync_utility.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/send_claim.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/tender_bloc.h"
#include "cardterminal/advise_sync.h"
#include "cardterminal/approval_advices.h"
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/general_setting.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/receipt_line.h"
#include "models/supplier_order.h"
#include "models/tender.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "platform/qt_waits.h"
#include "sync/retrieval_steps.h"
#include "sync/unsent_records.h"

#include <functional>

namespace vantro {

namespace cloud_sync_utility_detail {

template <class R> bool reachedBackEnd(const R &record) {
    if constexpr (requires { record.createdAt; })
        return record.createdAt && record.createdAt->isValid();
    else
        return false;
}

template <class R> using Send = std::function<QCoro::Task<>(std::shared_ptr<R>)>;

template <class R> struct UploadKind {
    QString boxName;
    QString word;                                // for the "synced but not uploaded" line; empty: none
    std::function<bool(const R &)> selected;     // beside "not uploaded"
    std::function<bool(const R &)> sendable;     // an unsynced record that may not go yet; none: all
    Send<R> create;
    Send<R> update;                              // none: create only
};

// The selections below are the ones the till's count of unsent records goes by (unsent_records.h).
using unsent_rule::liveAndNotDeleted;
using unsent_rule::sentWithItsSale;

// Every record of a product open in an editor: the editor's save sends it, in its order, once the
// user is done. Sent from here, a blank product being edited would turn into a stored one under the
// editor's hands, and a stored one would go half edited.
bool heldByEditor(const ProductBloc &products, const std::optional<QString> &owner) {
    return owner && !owner->isEmpty() && products.isOpenInEditor(*owner);
}

// A record whose last create or update the back end refused waits for the slow schedule, whatever
// else this pass sends (LocalConfigBloc::refusalWaits).
template <class R> bool refusalWaits(StoreRegistry &registry, const QString &boxName, const R &record) {
    if constexpr (requires { record.guid; })
        return unsent_rule::refusalWaits(registry, unsent_rule::writePathOf(boxName), record.guid);
    else
        return false;
}

// The claim is held until the send ends, however it ends.
template <class R>
QCoro::Task<> sendAwaited(SendsInFlight::Claim claim, QString key, Send<R> send, std::shared_ptr<R> record) {
    const SendsInFlight::Claim held = std::move(claim);
    // The store's send goes under this claim.
    lendClaim(key);
    co_await send(std::move(record));
}

template <class R>
QCoro::Task<> sendLogged(SendsInFlight::Claim claim, QString key, Send<R> send, std::shared_ptr<R> record,
                         QString boxName) {
    const SendsInFlight::Claim held = std::move(claim);
    try {
        lendClaim(key);
        co_await send(std::move(record));
    } catch (...) {
        debugLog(QStringLiteral("Upload from ") + boxName + QStringLiteral(" failed: ") +
                 errorText(std::current_exception()));
    }
}

// The pending removals of a store, sent by one pass at a time: a pass that comes while another is
// at them leaves them to it.
template <class Store> QCoro::Task<> sendRemovalsOnce(SendsInFlight &sends, QString key, Store &store) {
    SendsInFlight::Claim claim = sends.tryClaim(key);
    if (!claim.held())
        co_return;
    const SendsInFlight::Claim held = std::move(claim);
    co_await store.sendAllPendingRemovals();
}

// Starts the send of a record that no other send holds (claimed under its in-flight key), without
// waiting for it; a record some send holds already is left to it.
template <class R>
void startUnlessInFlight(SendsInFlight &sends, const QString &boxName, const Send<R> &send,
                         std::shared_ptr<R> record) {
    const QString key = inFlightKey(boxName, *record);
    SendsInFlight::Claim claim = sends.tryClaim(key);
    if (!claim.held())
        return;
    fireAndForget(sendLogged<R>(std::move(claim), key, send, std::move(record), boxName));
}

// The stock documents' boxes are opened by their screens: a till without them has none to send.
bool stockDocumentBoxesOpen(StoreRegistry &registry) {
    const db::BoxDatabase &database = registry.services().database;
    return database.isBoxOpen(QStringLiteral("supplierOrderBox")) &&
           database.isBoxOpen(QStringLiteral("supplierOrderLineBox"));
}

enum class Pace { oneAtATime, allAtOnce };

// Hands the event loop one turn and starts the next slice.
QCoro::Task<> nextTurn(retrieval_steps::WriteSlices &slices) {
    const int noDelay = 0;
    co_await pauseFor(noDelay);
    slices.restart();
}

// Goes through the box in order. Each record is tested when its turn comes, so a record that an
// overlapping pass has sent or synced meanwhile is left alone. A large box is gone through a slice
// a turn: a catalogue of a million products does not hold the window that long.
template <class R>
QCoro::Task<> uploadKind(StoreRegistry &registry, db::Box<R> box, UploadKind<R> kind, Pace pace) {
    SendsInFlight &sends = registry.sendsInFlight();
    retrieval_steps::WriteSlices slices;
    for (const std::shared_ptr<R> &record : box.values()) {
        if (slices.due())
            co_await nextTurn(slices);
        if (!record || record->isUploaded || (kind.selected && !kind.selected(*record)))
            continue;
        const QString key = inFlightKey(kind.boxName, *record);
        if (sends.contains(key))
            continue;
        if (record->isSynced || (kind.sendable && !kind.sendable(*record))) {
            if (!kind.word.isEmpty())
                debugLog(QStringLiteral("Something when attempting to sync ") + kind.word);
            continue;
        }
        if (refusalWaits(registry, kind.boxName, *record))
            continue;
        Send<R> send = kind.update && reachedBackEnd(*record) ? kind.update : kind.create;
        SendsInFlight::Claim claim = sends.tryClaim(key);
        if (pace == Pace::oneAtATime)
            co_await sendAwaited<R>(std::move(claim), key, std::move(send), record);
        else
            fireAndForget(sendLogged<R>(std::move(claim), key, std::move(send), record, kind.boxName));
    }
}

} // namespace cloud_sync_utility_detail

namespace csu = cloud_sync_utility_detail;

CloudSyncUtility::CloudSyncUtility(StoreRegistry &registry, const QObject *caller)
    : m_registry(registry)
    , m_caller(caller)
    , m_hasCaller(caller != nullptr) {}

qsizetype CloudSyncUtility::inFlightCount() const {
    return m_registry.sendsInFlight().size();
}

QCoro::Task<> CloudSyncUtility::syncAllData(bool includeAdvices) {
    using Routine = QCoro::Task<> (CloudSyncUtility::*)();
    static constexpr Routine kOrder[] = {
        &CloudSyncUtility::uploadProductData,        &CloudSyncUtility::uploadCompositeData,
        &CloudSyncUtility::uploadVariantJoinData,    &CloudSyncUtility::uploadProductTagJoinData,
        &CloudSyncUtility::uploadBarcodeData,
        &CloudSyncUtility::uploadAttributeData,      &CloudSyncUtility::uploadAttributeLinesData,
        &CloudSyncUtility::uploadCategoryData,       &CloudSyncUtility::uploadBrandData,
        &CloudSyncUtility::uploadProductTagData,     &CloudSyncUtility::uploadBasketLineRemovals,
        &CloudSyncUtility::uploadBasketLinesData,
        &CloudSyncUtility::uploadBasketData,         &CloudSyncUtility::uploadTenderData,
        &CloudSyncUtility::uploadTenderRemovals,
        &CloudSyncUtility::uploadCashUpData,         &CloudSyncUtility::uploadCashUpLinesData,
        &CloudSyncUtility::uploadCommunityData,      &CloudSyncUtility::uploadGeneralSettingData,
        &CloudSyncUtility::uploadReceiptLineData,
        &CloudSyncUtility::uploadStockDocumentRemovals, &CloudSyncUtility::uploadStockDocumentDrafts,
        &CloudSyncUtility::uploadSAFData,
    };
    for (Routine routine : kOrder) {
        if (routine == &CloudSyncUtility::uploadSAFData && !includeAdvices)
            break;
        CloudSyncUtility step(m_registry, nullptr);
        co_await (step.*routine)();
        if (!mounted())
            co_return;
    }
}

QCoro::Task<> CloudSyncUtility::uploadBasketTendersAndLinesData() {
    using Routine = QCoro::Task<> (CloudSyncUtility::*)();
    static constexpr Routine kOrder[] = {&CloudSyncUtility::uploadBasketLineRemovals,
                                         &CloudSyncUtility::uploadBasketData,
                                         &CloudSyncUtility::uploadBasketLinesData,
                                         &CloudSyncUtility::uploadTenderData,
                                         &CloudSyncUtility::uploadTenderRemovals};
    for (Routine routine : kOrder) {
        CloudSyncUtility step(m_registry, nullptr);
        co_await (step.*routine)();
        if (!mounted())
            co_return;
    }
}

QCoro::Task<> CloudSyncUtility::uploadProductData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    csu::UploadKind<Product> kind{
        QStringLiteral("productBox"),
        QStringLiteral("productValues"),
        [&bloc](const Product &p) {
            return csu::liveAndNotDeleted(p.live, p.deletedAt) && !csu::heldByEditor(bloc, p.guid) &&
                   !csu::heldByEditor(bloc, p.parent);
        },
        {},
        [&bloc](std::shared_ptr<Product> p) { return bloc.insertProductTransporter(std::move(p)); },
        [&bloc](std::shared_ptr<Product> p) { return bloc.updateProductTransporter(std::move(p)); }};
    auto box = bloc.productBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::oneAtATime);
}

QCoro::Task<> CloudSyncUtility::uploadCompositeData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    csu::UploadKind<Composite> kind{
        QStringLiteral("compositeBox"),
        {},
        [&bloc](const Composite &c) {
            return csu::liveAndNotDeleted(c.live, c.deletedAt) && !csu::heldByEditor(bloc, c.parentGuid);
        },
        {},
        [&bloc](std::shared_ptr<Composite> c) { return bloc.createCompositeSyncTransporter(std::move(c)); },
        [&bloc](std::shared_ptr<Composite> c) { return bloc.updateCompositeSyncTransporter(std::move(c)); }};
    auto box = bloc.compositeBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadVariantJoinData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    using Join = ProductVariantAttributeJoin;
    csu::UploadKind<Join> kind{
        QStringLiteral("productVariantAttributeJoinBox"),
        QStringLiteral("variantJoinValues"),
        [&bloc](const Join &j) {
            return csu::liveAndNotDeleted(j.live, j.deletedAt) &&
                   !csu::heldByEditor(bloc, j.parentProductGuid);
        },
        {},
        [&bloc](std::shared_ptr<Join> j) { return bloc.insertVariantTransporter(std::move(j)); },
        [&bloc](std::shared_ptr<Join> j) { return bloc.updateVariantTransporter(std::move(j)); }};
    auto box = m_registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadProductTagJoinData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    csu::UploadKind<ProductTagJoin> kind{
        QStringLiteral("productTagJoinBox"), QStringLiteral("productTagValues"),
        [&bloc](const ProductTagJoin &j) { return !csu::heldByEditor(bloc, j.productGuid); }, {},
        [&bloc](std::shared_ptr<ProductTagJoin> j) { return bloc.insertProductTagJoinTransporter(std::move(j)); },
        {}};
    auto box = bloc.productTagJoinBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

// Attributes and their lines are sent by the product store.
QCoro::Task<> CloudSyncUtility::uploadAttributeData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    csu::UploadKind<Attribute> kind{
        QStringLiteral("attributeBox"), QStringLiteral("attributeValues"),
        [](const Attribute &a) { return csu::liveAndNotDeleted(a.live, a.deletedAt); }, {},
        [&bloc](std::shared_ptr<Attribute> a) { return bloc.insertAttributeTransporter(std::move(a)); },
        [&bloc](std::shared_ptr<Attribute> a) { return bloc.updateAttributeTransporter(std::move(a)); }};
    auto box = m_registry.get<AttributeBloc>().attributeBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadAttributeLinesData() {
    ProductBloc &bloc = m_registry.get<ProductBloc>();
    csu::UploadKind<AttributeLine> kind{
        QStringLiteral("attributeLineBox"), QStringLiteral("attributeLinesValues"),
        [](const AttributeLine &l) { return csu::liveAndNotDeleted(l.live, l.deletedAt); }, {},
        [&bloc](std::shared_ptr<AttributeLine> l) { return bloc.insertAttributeLinesTransporter(std::move(l)); },
        [&bloc](std::shared_ptr<AttributeLine> l) { return bloc.updateAttributeLinesTransporter(std::move(l)); }};
    auto box = m_registry.get<AttributeLineBloc>().attributeLineBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadCategoryData() {
    CategoryBloc &bloc = m_registry.get<CategoryBloc>();
    csu::UploadKind<VCategory> kind{
        QStringLiteral("categoryBox"), QStringLiteral("categoryValues"), {}, {},
        [&bloc](std::shared_ptr<VCategory> c) { return bloc.insertCategoryTransporter(std::move(c)); },
        [&bloc](std::shared_ptr<VCategory> c) { return bloc.updateCategoryTransporter(std::move(c)); }};
    auto box = bloc.categoryBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadBrandData() {
    BrandBloc &bloc = m_registry.get<BrandBloc>();
    csu::UploadKind<Brand> kind{
        QStringLiteral("brandBox"), QStringLiteral("brandValues"), {}, {},
        [&bloc](std::shared_ptr<Brand> b) { return bloc.insertBrandTransporter(std::move(b)); },
        [&bloc](std::shared_ptr<Brand> b) { return bloc.updateBrandTransporter(std::move(b)); }};
    auto box = bloc.brandBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadProductTagData() {
    ProductTagBloc &bloc = m_registry.get<ProductTagBloc>();
    csu::UploadKind<ProductTag> kind{
        QStringLiteral("productTagBox"), QStringLiteral("productTagValues"), {}, {},
        [&bloc](std::shared_ptr<ProductTag> t) { return bloc.insertProductTagTransporter(std::move(t)); },
        [&bloc](std::shared_ptr<ProductTag> t) { return bloc.updateProductTagTransporter(std::move(t)); }};
    auto box = bloc.productTagBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadBasketLinesData() {
    BasketBloc &bloc = m_registry.get<BasketBloc>();
    const std::vector<std::shared_ptr<Basket>> baskets = bloc.basketBox().values();
    auto basketGoes = [baskets](const BasketLine &line) {
        for (const auto &basket : baskets)
            if (basket && basket->guid == line.basketGuid)
                return csu::sentWithItsSale(basket->status);
        return false;
    };
    csu::UploadKind<BasketLine> kind{
        QStringLiteral("basketLineBox"), QStringLiteral("basketLineValues"), basketGoes, {},
        [&bloc](std::shared_ptr<BasketLine> l) { return bloc.insertBasketLineTransporter(std::move(l)); },
        [&bloc](std::shared_ptr<BasketLine> l) { return bloc.updateBasketLineTransporter(std::move(l)); }};
    auto box = bloc.basketLineBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadBasketData() {
    BasketBloc &bloc = m_registry.get<BasketBloc>();
    csu::UploadKind<Basket> kind{
        QStringLiteral("basketBox"), QStringLiteral("basketValues"),
        [](const Basket &b) { return csu::sentWithItsSale(b.status); }, {},
        [&bloc](std::shared_ptr<Basket> b) { return bloc.insertBasketTransporter(std::move(b)); },
        [&bloc](std::shared_ptr<Basket> b) { return bloc.updateBasketTransporter(std::move(b)); }};
    auto box = bloc.basketBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

// A tender goes only with its sale: once the back end has accepted the finished sale. A sale that
// this pass (or the payment) is sending is waited for, a parked sale's completion as well as a new
// sale, so that its tenders go in the same pass once the write is accepted.
QCoro::Task<> CloudSyncUtility::uploadTenderData() {
    StoreRegistry &registry = m_registry;
    TenderBloc &bloc = registry.get<TenderBloc>();
    SendsInFlight &inFlight = registry.sendsInFlight();
    const BasketBloc &baskets = registry.get<BasketBloc>();
    // One look over the tenders: the approvals owed an advice, and the sales of the unsent ones.
    std::vector<std::shared_ptr<Tender>> owed;
    QSet<QString> sales;
    for (const auto &tender : bloc.tenderBox().values()) {
        if (!tender)
            continue;
        if (SaleLedger::owesAdvice(*tender))
            owed.push_back(tender);
        if (!tender->isUploaded && !tender->isSynced && tender->basketGuid)
            sales.insert(*tender->basketGuid);
    }
    // The approvals whose sale has finished (or was given up) get their advices first.
    settleOwedAdvices(registry, owed);
    for (const QString &guid : sales) {
        const auto basket = baskets.basketOf(guid);
        if (!basket || !BasketBloc::isFinished(*basket) || basket->isSynced)
            continue;
        const QString key = inFlightKey(QStringLiteral("basketBox"), *basket);
        if (inFlight.contains(key)) {
            const SendsInFlight::Claim waited = co_await inFlight.claim(key);
        }
    }
    csu::UploadKind<Tender> kind{
        QStringLiteral("tenderBox"), QStringLiteral("tenderValues"),
        [&baskets](const Tender &t) {
            // A synced one is passed on to be logged as "synced but not uploaded".
            return t.isSynced || SaleLedger::tenderSendable(t, baskets.basketOf(t.basketGuid.value_or(QString())).get());
        },
        {},
        [&bloc](std::shared_ptr<Tender> t) { return bloc.insertTenderTransporter(std::move(t)); },
        [&bloc](std::shared_ptr<Tender> t) { return bloc.updateTenderTransporter(std::move(t)); }};
    auto box = bloc.tenderBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

// Tenders removed on the till while the back end may hold them: their DELETEs go again, one pass
// at a time.
QCoro::Task<> CloudSyncUtility::uploadTenderRemovals() {
    SendsInFlight &sends = m_registry.sendsInFlight();
    TenderBloc &store = m_registry.get<TenderBloc>();
    QString key = QStringLiteral("tenderRemovals");
    co_await csu::sendRemovalsOnce(sends, std::move(key), store);
}

QCoro::Task<> CloudSyncUtility::uploadCashUpData() {
    CashUpBloc &bloc = m_registry.get<CashUpBloc>();
    csu::UploadKind<CashUp> kind{
        QStringLiteral("cashUpBox"), QStringLiteral("cashupValues"), {},
        [](const CashUp &c) { return c.step == 3; },
        [&bloc](std::shared_ptr<CashUp> c) { return bloc.insertCashUpTransporter(std::move(c)); }, {}};
    auto box = bloc.cashUpBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

QCoro::Task<> CloudSyncUtility::uploadCashUpLinesData() {
    CashUpBloc &bloc = m_registry.get<CashUpBloc>();
    const std::vector<std::shared_ptr<CashUp>> cashUps = bloc.cashUpBox().values();
    auto cashUpComplete = [cashUps](const CashUpLine &line) {
        for (const auto &cashUp : cashUps)
            if (cashUp && cashUp->guid == line.cashupGuid)
                return cashUp->step == 3;
        return false;
    };
    csu::UploadKind<CashUpLine> kind{
        QStringLiteral("cashUpLineBox"), QStringLiteral("cashupLineValues"), cashUpComplete, {},
        [&bloc](std::shared_ptr<CashUpLine> l) { return bloc.insertCashUpLineTransporter(std::move(l)); },
        [&bloc](std::shared_ptr<CashUpLine> l) { return bloc.updateCashUpLineTransporter(std::move(l)); }};
    auto box = bloc.cashUpLineBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

// Customers and suppliers alike go with the customer form, which sends the type as stored. One the
// back end has accepted (createdAt set) is sent as an update, as every other kind is.
QCoro::Task<> CloudSyncUtility::uploadCommunityData() {
    CommunityBloc &bloc = m_registry.get<CommunityBloc>();
    csu::UploadKind<Community> kind{
        QStringLiteral("communityBox"), QStringLiteral("communityValues"), {}, {},
        [&bloc](std::shared_ptr<Community> c) { return bloc.createCustomerTransporter(std::move(c)); },
        [&bloc](std::shared_ptr<Community> c) { return bloc.updateCustomerTransporter(std::move(c)); }};
    auto box = bloc.communityBox();
    co_await csu::uploadKind(m_registry, box, std::move(kind), csu::Pace::allAtOnce);
}

// The settings whose change the back end has not taken: their own flags tell what is to go (see
// GeneralSettingBloc::sendUnsynced).
QCoro::Task<> CloudSyncUtility::uploadGeneralSettingData() {
    GeneralSettingBloc &bloc = m_registry.get<GeneralSettingBloc>();
    SendsInFlight &sends = m_registry.sendsInFlight();
    const QString boxName = QStringLiteral("generalSettingBox");
    const csu::Send<GeneralSetting> send = [&bloc](std::shared_ptr<GeneralSetting> setting) {
        return bloc.sendUnsynced(std::move(setting));
    };
    for (const std::shared_ptr<GeneralSetting> &setting : bloc.generalSettingBox().values()) {
        if (!setting || setting->isSynced || csu::refusalWaits(m_registry, boxName, *setting))
            continue;
        csu::startUnlessInFlight<GeneralSetting>(sends, boxName, send, setting);
    }
    co_return;
}

// Receipt lines the back end never stamped are created; removed ones it had are deleted. Each goes
// once at a time per line, claimed as the other kinds' records are.
QCoro::Task<> CloudSyncUtility::uploadReceiptLineData() {
    // A till without the box has no lines of its own to send.
    if (!m_registry.services().database.isBoxOpen(QStringLiteral("receiptLineBox")))
        co_return;
    ReceiptLineBloc &bloc = m_registry.get<ReceiptLineBloc>();
    SendsInFlight &sends = m_registry.sendsInFlight();
    const QString boxName = QStringLiteral("receiptLineBox");
    const csu::Send<ReceiptLine> create = [&bloc](std::shared_ptr<ReceiptLine> line) {
        return bloc.insertReceiptLineTransporter(std::move(line));
    };
    const csu::Send<ReceiptLine> remove = [&bloc](std::shared_ptr<ReceiptLine> line) -> QCoro::Task<> {
        co_await bloc.deleteReceiptLineTransporter(std::move(line));
    };
    for (const std::shared_ptr<ReceiptLine> &line : bloc.receiptLineBox().values()) {
        if (!line)
            continue;
        const bool creates = unsent_rule::receiptLineCreateDue(*line);
        if (!creates && !unsent_rule::receiptLineRemovalDue(*line))
            continue;
        if (creates && csu::refusalWaits(m_registry, boxName, *line))
            continue;
        csu::startUnlessInFlight<ReceiptLine>(sends, boxName, creates ? create : remove, line);
    }
    co_return;
}

// Stock documents and lines removed on the till while the back end held on to them: their DELETEs
// go again, one pass at a time.
QCoro::Task<> CloudSyncUtility::uploadStockDocumentRemovals() {
    // A till without the stock documents' boxes has nothing of them to remove.
    if (!csu::stockDocumentBoxesOpen(m_registry))
        co_return;
    SendsInFlight &sends = m_registry.sendsInFlight();
    SupplierOrderBloc &store = m_registry.get<SupplierOrderBloc>();
    QString key = QStringLiteral("supplierOrderRemovals");
    co_await csu::sendRemovalsOnce(sends, std::move(key), store);
}

// Drafts the back end holds whose changes it has not taken: the unsent lines and the header go
// again as a saved draft sends them, one pass at a time per draft. Processed documents are left
// for the manager's Send Again.
QCoro::Task<> CloudSyncUtility::uploadStockDocumentDrafts() {
    if (!csu::stockDocumentBoxesOpen(m_registry))
        co_return;
    SendsInFlight &sends = m_registry.sendsInFlight();
    SupplierOrderBloc &store = m_registry.get<SupplierOrderBloc>();
    const QString boxName = QStringLiteral("supplierOrderBox");
    StoreRegistry &registry = m_registry;
    const csu::Send<SupplierOrder> send = [&store,
                                           &registry](std::shared_ptr<SupplierOrder> draft) -> QCoro::Task<> {
        const auto waits = [&registry](const QString &path, const QString &guid) {
            return unsent_rule::refusalWaits(registry, path, guid);
        };
        co_await store.sendDraftChanges(std::move(draft), waits);
    };
    for (const std::shared_ptr<SupplierOrder> &draft : store.supplierOrderBox().values()) {
        if (!draft || !SupplierOrderBloc::isHeldDraft(*draft))
            continue;
        bool unsent = SupplierOrderBloc::hasUnsentChange(*draft);
        for (const auto &line : store.linesOf(*draft))
            unsent = unsent || SupplierOrderBloc::hasUnsentChange(*line);
        if (!unsent)
            continue;
        csu::startUnlessInFlight<SupplierOrder>(sends, boxName, send, draft);
    }
}

// Barcodes typed on the till that the back end does not hold as they are, once their product is
// there; those of a product open in an editor go with its save.
QCoro::Task<> CloudSyncUtility::uploadBarcodeData() {
    if (!m_registry.services().database.isBoxOpen(QStringLiteral("barcodeBox")))
        co_return;
    BarcodeBloc &bloc = m_registry.get<BarcodeBloc>();
    const ProductBloc &products = m_registry.get<ProductBloc>();
    SendsInFlight &sends = m_registry.sendsInFlight();
    const QString boxName = QStringLiteral("barcodeBox");
    const csu::Send<Barcode> send = [&bloc](std::shared_ptr<Barcode> barcode) {
        return bloc.sendUnsent(std::move(barcode));
    };
    retrieval_steps::WriteSlices slices;
    for (const std::shared_ptr<Barcode> &barcode : bloc.barcodeBox().values()) {
        if (slices.due())
            co_await csu::nextTurn(slices);
        if (!barcode || !BarcodeBloc::isUnsent(*barcode) ||
            csu::heldByEditor(products, barcode->productGuid) ||
            !unsent_rule::productAtBackEnd(m_registry, barcode->productGuid) ||
            csu::refusalWaits(m_registry, boxName, *barcode))
            continue;
        csu::startUnlessInFlight<Barcode>(sends, boxName, send, barcode);
    }
}

// Basket lines removed on the till while the back end held on to them: their DELETEs go again
// before the sales are sent, one pass at a time.
QCoro::Task<> CloudSyncUtility::uploadBasketLineRemovals() {
    SendsInFlight &sends = m_registry.sendsInFlight();
    BasketBloc &store = m_registry.get<BasketBloc>();
    QString key = QStringLiteral("basketLineRemovals");
    co_await csu::sendRemovalsOnce(sends, std::move(key), store);
}

QCoro::Task<> CloudSyncUtility::uploadSAFData() {
    vantro::uploadSAFData(m_registry);
    co_return;
}

} // namespace vantro
