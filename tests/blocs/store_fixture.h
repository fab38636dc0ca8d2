// A till's stores over real box files in a temporary directory, with the stand-in back end on
// 127.0.0.1, the debug log captured and analytics recorded instead of written.
#pragma once

#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "models/currency.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/sns_profile.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/v_image.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vantro::test {

// A new record of kind R with the fields the setter gives it (designated initialisers of the
// fields structs warn on g++ 12 for every field left out).
template <class R, class Setter> std::shared_ptr<R> makeRecord(Setter &&set) {
    // The record is put in no box here, so a test can hand it to a store as one that is not stored
    // yet.
    auto record = std::make_shared<R>();
    set(*record);
    return record;
}

class RecordingAnalytics final : public AnalyticsLayer {
public:
    QCoro::Task<> logEvent(QString name) override {
        // Thrown inside the coroutine, so the error reaches whoever awaits the task, and the event
        // is not recorded.
        if (failWith)
            throw Error(*failWith);
        events.append(name);
        co_return;
    }
    QStringList events;
    // While this is set each event fails with this text; empty, events are recorded.
    std::optional<QString> failWith;
};

class RecordingToasts final : public ToastService {
public:
    struct Shown {
        ToastStyle style;
        QString title;
        QString message;
    };
    void showToast(ToastStyle style, const QString &title, const QString &message) override {
        shown.push_back({style, title, message});
    }
    std::vector<Shown> shown;
};

class StoreTest : public TempDirTest {
protected:
    void SetUp() override {
        // The flavor is set through free functions and outlives the test, so the one found here is
        // kept for TearDown to put back.
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
        setUncaughtErrorHandler([this](std::exception_ptr error) { uncaught.append(errorText(error)); });
        openDatabase();
        // Comes last because services() dereferences the database.
        registry = std::make_unique<StoreRegistry>(services());
    }

    void TearDown() override {
        // The stores were built over the database, so they go before it.
        registry.reset();
        database.reset();
        // The handler holds a pointer to this fixture and must not outlive it.
        setUncaughtErrorHandler({});
        setCurrentFlavor(m_previousFlavor);
    }

    void openDatabase() {
        database = std::make_unique<db::BoxDatabase>();
        // The same directory on each call, which is how a second call finds the files the first
        // one wrote.
        database->setDirectory(path());
        // The adapters are registered before the first box is opened.
        registerRecordAdapters(database->registry());
        database->openBox<Company>("companyBox");
        database->openBox<Site>("siteBox");
        database->openBox<User>("userBox");
        database->openBox<Product>("productBox");
        database->openBox<CheckSum>("checkSumBox");
        database->openBox<VLocalConfig>("localConfigBox");
        database->openBox<Currency>("currencyBox");
        database->openBox<SNSProfile>("snsProfileBox");
        database->openBox<VImage>("imageBox");
        database->openBox<GeneralSetting>("generalSettingBox");
        database->openBox<TenderType>("tenderTypeBox");
        database->openBox<Tender>("tenderBox");
        database->openBox<CashUp>("cashUpBox");
        database->openBox<CashUpLine>("cashUpLineBox");
        database->openBox<Basket>("basketBox");
    }

    // What a box file holds: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> storedRecords(const QString &boxName) {
        // References to stores or boxes taken before this call are dead after it, and the records
        // returned are new objects, not the ones a test already holds. A test therefore compares
        // fields here, not pointers.
        registry.reset();
        database.reset();
        openDatabase();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    template <class T> db::Box<T> box(const QString &name) { return database->box<T>(name); }

    // The stores' services; every HTTP client a store makes is counted.
    StoreServices services() {
        // The factory captures this fixture, and the count rises when a client is made, not when
        // the services are handed over.
        return StoreServices{*database, analyticsService, toasts, [this] {
                                 ++httpClientsMade;
                                 return createPerformanceHttpClient();
                             }};
    }

    FakeBackend backend;
    LogCapture log;
    // Declared before analyticsService, which is built from it.
    RecordingAnalytics analytics;
    AnalyticsService analyticsService{analytics};
    RecordingToasts toasts;
    int httpClientsMade = 0;
    // Declared before the registry: members are destroyed in reverse order, so the stores still go
    // first if TearDown did not run.
    std::unique_ptr<db::BoxDatabase> database;
    std::unique_ptr<StoreRegistry> registry;
    QStringList uncaught;

private:
    std::optional<Flavor> m_previousFlavor;
};

} // namespace vantro::test
