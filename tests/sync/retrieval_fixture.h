// The till's stores over every box, as real files in a temporary directory, with the stand-in back
// end's read side on 127.0.0.1, the debug log captured, and a signed-in company "c-1", site "s-1"
// known to both sides.
#pragma once

#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/check_sum.h"
#include "models/community.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/currency.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/record_types.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/sns_profile.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tax_type.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "models/v_image.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"
#include "sync/sync_context.h"

#include <gtest/gtest.h>

namespace vantro::test {

// Sets up both sides of a sync for a test: a till with its boxes on disk and its stores above
// them, and a back end with a matching company and site. SetUp opens the database and fills the
// back end, while the till stays signed out until a test calls signIn. Tests add till records
// through store, run their work on context(), and can call reopened to read what really reached
// the files. The registry uses the database, so it is dropped first and built last.
class RetrievalQuietAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString) override { co_return; }
};

// Shows nothing; keeps each toast's title and message.
class RetrievalQuietToasts final : public ToastService {
public:
    // Keeps the toasts in the order shown; the style is dropped, so tests cannot tell one kind
    // from another.
    void showToast(ToastStyle, const QString &title, const QString &message) override {
        shown.append({title, message});
    }
    QList<QPair<QString, QString>> shown;
};

// Opens every box of the till.
inline void openEveryBox(db::BoxDatabase &database) {
    // Each box is opened under a record type and a name, and later box<T>(name) calls use the same
    // pair, as store<Company>("companyBox") does. The record adapters must be registered before
    // this runs.
    database.openBox<Site>("siteBox");
    database.openBox<User>("userBox");
    database.openBox<Community>("communityBox");
    database.openBox<Product>("productBox");
    database.openBox<Company>("companyBox");
    database.openBox<VCategory>("categoryBox");
    database.openBox<Brand>("brandBox");
    database.openBox<ProductTag>("productTagBox");
    database.openBox<Tender>("tenderBox");
    database.openBox<Basket>("basketBox");
    database.openBox<BasketLine>("basketLineBox");
    database.openBox<Attribute>("attributeBox");
    database.openBox<AttributeLine>("attributeLineBox");
    database.openBox<Composite>("compositeBox");
    database.openBox<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");
    database.openBox<TaxType>("taxTypeBox");
    database.openBox<SNSProfile>("snsProfileBox");
    database.openBox<CashUp>("cashUpBox");
    database.openBox<TenderType>("tenderTypeBox");
    database.openBox<CashUpLine>("cashUpLineBox");
    database.openBox<StockTake>("stockTakeBox");
    database.openBox<StockTakeLine>("stockTakeLineBox");
    database.openBox<SupplierOrder>("supplierOrderBox");
    database.openBox<SupplierOrderLine>("supplierOrderLineBox");
    database.openBox<CheckSum>("checkSumBox");
    database.openBox<ProductTagJoin>("productTagJoinBox");
    database.openBox<Role>("roleBox");
    database.openBox<Permission>("permissionBox");
    database.openBox<RoleBuilt>("roleBuiltBox");
    database.openBox<UserPermission>("userPermissionBox");
    database.openBox<Onhand>("onhandBox");
    database.openBox<Currency>("currencyBox");
    database.openBox<VImage>("imageBox");
    database.openBox<VLocalConfig>("localConfigBox");
    database.openBox<ReceiptPrinter>("receiptPrinterBox");
    database.openBox<ReceiptLine>("receiptLineBox");
    database.openBox<Barcode>("barcodeBox");
    database.openBox<GeneralSetting>("generalSettingBox");
    database.openBox<Advise>("adviseBox");
    database.openBox<Promotion>("promotionBox");
    database.openBox<PromotionProduct>("promotionProductBox");
}

// Owns everything a retrieval test touches. A test that reopens the database must fetch its boxes,
// stores and context again, because the old ones belong to objects that are gone.
class RetrievalFixture : public TempDirTest {
protected:
    void SetUp() override {
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
        // The handler captures this fixture, so TearDown has to take it away again before the
        // fixture is destroyed.
        setUncaughtErrorHandler([this](std::exception_ptr error) { uncaught.append(errorText(error)); });
        openDatabase();
        backend.addReadEndpoints();
        // Known to the back end only; signIn stores the till's own records under the same guids,
        // so the two sides match.
        backend.data().put(QStringLiteral("companies"), Json{{"guid", "c-1"}, {"name", "Shop"}});
        backend.data().put(QStringLiteral("sites"),
                           Json{{"guid", "s-1"}, {"cguid", "c-1"}, {"name", "Main"}});
    }

    void TearDown() override {
        // The stores go before the database they were built on; the other way round they would be
        // left with a dangling reference.
        registry.reset();
        database.reset();
        setUncaughtErrorHandler({});
        setCurrentFlavor(m_previousFlavor);
    }

    // Serves both the first opening and every reopening. The directory stays the same, so records
    // written before are read back from the files.
    void openDatabase() {
        registry.reset();
        // The old database is destroyed only once the new object exists, but the new one gets its
        // directory after that, so the two do not share the files.
        database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        // Has to come before the boxes are opened, so that the records in them can be decoded.
        registerRecordAdapters(database->registry());
        openEveryBox(*database);
        registry = std::make_unique<StoreRegistry>(StoreServices{*database, analyticsService, toasts});
    }

    // The records as the box file holds them: the stores go and every box is opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> reopened(const QString &name) {
        openDatabase();
        // The records are held by shared pointers, so they stay valid after the box object made
        // here is gone.
        return box<T>(name).values();
    }

    template <class T> db::Box<T> box(const QString &name) { return database->box<T>(name); }

    // A record as the till holds it once read from the back end: both sync flags set.
    template <class T> static void asRead(T &record) {
        record.isSynced = true;
        record.isUploaded = true;
    }

    template <class T, class Set> std::shared_ptr<T> store(const QString &boxName, Set &&set) {
        // The record is filled in before it is added, so the box receives the finished values and
        // not an empty record.
        auto record = std::make_shared<T>();
        set(*record);
        box<T>(boxName).add(record);
        return record;
    }

    // Bound to the registry of the moment. After openDatabase or reopened, a new context is
    // needed.
    SyncContext context() { return SyncContext(*registry); }

    // The company and site signed in on the till, and the local stamp record after sign-in.
    void signIn() {
        // Stores the company and the site; a test that also needs a stamp record calls storeStamps
        // itself.
        store<Company>("companyBox", [](Company &c) {
            c.guid = QStringLiteral("c-1");
            c.isSignedIn = true;
        });
        store<Site>("siteBox", [](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.cguid = QStringLiteral("c-1");
            s.name = QStringLiteral("Main");
            s.isSignedIn = true;
        });
    }

    // The guids are set first and the caller's function runs after them, so it can add stamps or
    // override the owner. An empty function is tested for, since calling one throws.
    std::shared_ptr<CheckSum> storeStamps(std::function<void(CheckSum &)> set = {}) {
        return store<CheckSum>("checkSumBox", [&](CheckSum &c) {
            c.cguid = QStringLiteral("c-1");
            c.sguid = QStringLiteral("s-1");
            if (set)
                set(c);
        });
    }

    // The back end's current stamp of a collection, as the till reads it (same digits, local).
    std::optional<QDateTime> backendStamp(const char *collection, const char *owner = "cguid",
                                          const char *value = "c-1") {
        const auto stamp = backend.data().stamp(QString::fromLatin1(collection), QString::fromLatin1(owner),
                                                QString::fromLatin1(value));
        if (!stamp)
            return std::nullopt;
        // Relabels the digits as local time without converting them: a stamp of 10:00 stays 10:00
        // whatever the zone of the machine. A conversion would shift it by the zone's offset and
        // no longer match the till's value.
        return QDateTime(stamp->date(), stamp->time(), Qt::LocalTime);
    }

    std::vector<RecordedRequest> reads(const char *path) {
        return backend.requests(QStringLiteral("GET"), QString::fromLatin1(path));
    }

    // Members are destroyed in reverse order, so the registry goes before the database, and both
    // before the services they were given. Keep this order when adding a member.
    FakeBackend backend;
    LogCapture log;
    RetrievalQuietAnalytics analytics;
    AnalyticsService analyticsService{analytics};
    RetrievalQuietToasts toasts;
    std::unique_ptr<db::BoxDatabase> database;
    std::unique_ptr<StoreRegistry> registry;
    // Errors that reach the global handler are only collected here. The fixture does not check the
    // list, so a test that expects none has to say so.
    QStringList uncaught;

private:
    std::optional<Flavor> m_previousFlavor;
};

} // namespace vantro::test
