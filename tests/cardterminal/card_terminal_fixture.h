// The card-terminal client and advice queue over real box files in a temporary directory, with the
// terminal stand-in and the stand-in back end on 127.0.0.1 and the debug log captured. The
// terminal's one-minute time-out is scaled to a couple of seconds (the network check's too); the
// queue's period to 50 ms.
#pragma once

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/soap_messages.h"
#include "cardterminal/soap_reply.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/site.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/analytics.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/fake_terminal.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "transport_wait_scale.h"

#include <gtest/gtest.h>

namespace vantro::test {

inline constexpr const char *kTestMerchant = "M4711";
inline constexpr const char *kTestPaddedMerchant = "M4711          ";
inline constexpr const char *kTestTerminal = "T0001";

class CardTerminalTest : public TempDirTest {
protected:
    class NoAnalytics final : public AnalyticsLayer {
    public:
        QCoro::Task<> logEvent(QString) override { co_return; }
    };
    class NoToasts final : public ToastService {
    public:
        void showToast(ToastStyle, const QString &, const QString &) override {}
    };

    void SetUp() override {
        m_previousFlavor = currentFlavor();
        m_previousPeriod = safTaskTimings().periodMs;
        safTaskTimings().periodMs = 50;
        // The network check waits as long as the authorisation (scaled like it), unless a test
        // asks for the reach limit itself.
        m_previousReach = transportTimings().reachMs;
        transportTimings().reachMs = 60000;
        setCurrentFlavor(Flavor::qa);
        setUncaughtErrorHandler([this](std::exception_ptr error) { uncaught.append(errorText(error)); });
        backend.addWriteEndpoints();
        openDatabase();
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database->box<Company>("companyBox").add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->isSignedIn = true;
        database->box<Site>("siteBox").add(site);
    }

    void TearDown() override {
        if (registry && registry->isCreated<NUEFTSafBlock>())
            registry->get<NUEFTSafBlock>().stopPrintingMap();
        drainEvents();
        registry.reset();
        drainEvents();
        database.reset();
        setUncaughtErrorHandler({});
        setCurrentFlavor(m_previousFlavor);
        safTaskTimings().periodMs = m_previousPeriod;
        transportTimings().reachMs = m_previousReach;
        EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
    }

    void openDatabase() {
        database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        registerRecordAdapters(database->registry());
        database->openBox<Company>("companyBox");
        database->openBox<Site>("siteBox");
        database->openBox<GeneralSetting>("generalSettingBox");
        // The online flag, which says whether an advice is sent at once (no record: online).
        database->openBox<VLocalConfig>("localConfigBox");
        // An advice is owed money: each write is on the disk before it returns.
        database->openBox<Advise>("adviseBox", db::WriteSync::EveryWrite);
        registry = std::make_unique<StoreRegistry>(
            StoreServices{*database, analyticsService, toasts, [] { return createPerformanceHttpClient(); }});
    }

    // What the advice box file holds: the stores go and the database is opened afresh.
    std::vector<std::shared_ptr<Advise>> storedAdvices() {
        registry.reset();
        drainEvents();
        database.reset();
        openDatabase();
        return adviseBox().values();
    }

    db::Box<Advise> adviseBox() { return database->box<Advise>("adviseBox"); }
    NUEFTSafBlock &saf() { return registry->get<NUEFTSafBlock>(); }

    void setSetting(const QString &key, const QString &value) {
        auto box = database->box<GeneralSetting>("generalSettingBox");
        for (const auto &record : box.values())
            if (record->setting == key) {
                record->value = value;
                record->save();
                return;
            }
        auto setting = std::make_shared<GeneralSetting>();
        setting->guid = QStringLiteral("g-") + key;
        setting->setting = key;
        setting->value = value;
        setting->active = 1;
        setting->isUploaded = setting->isSynced = true; // as the fetch stores it
        box.add(setting);
    }

    // A terminal of the mode, and the nine settings pointing at it with the panel's defaults.
    FakeTerminal &startTerminal(FakeTerminal::Mode mode = FakeTerminal::Mode::webSocket) {
        terminal = std::make_unique<FakeTerminal>(mode);
        EXPECT_NE(terminal->port(), 0);
        pointSettingsAt(terminal->url(), terminal->clientType());
        return *terminal;
    }

    // The nine settings, with the panel's defaults, for a terminal at the URL.
    void pointSettingsAt(const QString &url, const QString &clientType) {
        setSetting(QStringLiteral("merchant_id"), QLatin1String(kTestMerchant));
        setSetting(QStringLiteral("terminal_id"), QLatin1String(kTestTerminal));
        setSetting(QStringLiteral("nueft_url"), url);
        setSetting(QStringLiteral("nueft_timeout"), QStringLiteral("60000"));
        setSetting(QStringLiteral("nueft_auth_approve_codes"), QStringLiteral("00,08,10,11,16"));
        setSetting(QStringLiteral("nueft_auth_reverse_codes"), QStringLiteral("68"));
        setSetting(QStringLiteral("nueft_adv_approve_codes"), QStringLiteral("00,25"));
        setSetting(QStringLiteral("nueft_currency_code"), QStringLiteral("ZAR"));
        setSetting(QStringLiteral("nueft_client_type"), clientType);
    }

    // An advice request text of this till for the RRN.
    static QString adviceXml(const QString &rrn, AdvType type = AdvType::finalise,
                             const QString &amount = QStringLiteral("1050")) {
        const QString source =
            QStringLiteral("<R><MerchantID>%1</MerchantID><TerminalID>%2</TerminalID>"
                           "<RRN>%3</RRN><AuthID>123456</AuthID><ResponseCode>00"
                           "</ResponseCode><AmountTotal>%4</AmountTotal></R>")
                .arg(QLatin1String(kTestPaddedMerchant), QLatin1String(kTestTerminal), rrn, amount);
        return buildAdviseReq(type, SoapDocument::parse(source), std::nullopt,
                              QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5)))
            .toXmlString();
    }

    // An advice stored as the queue stores it, already at the back end (or done, too).
    std::shared_ptr<Advise> storeAdvice(const QString &rrn, bool done = false) {
        auto advise = std::make_shared<Advise>();
        advise->guid = QStringLiteral("a-") + rrn;
        advise->cguid = QStringLiteral("c-1");
        advise->sguid = QStringLiteral("s-1");
        advise->mid = QLatin1String(kTestPaddedMerchant);
        advise->tid = QLatin1String(kTestTerminal);
        advise->xml = adviceXml(rrn);
        advise->isSynced = advise->isUploaded = true;
        if (done)
            advise->deletedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 31));
        adviseBox().add(advise);
        return advise;
    }

    static QString rrnOf(const Advise &advise) { return SoapDocument::parse(advise.xml).text(u"RRN"); }

    FakeBackend backend;
    std::unique_ptr<FakeTerminal> terminal;
    LogCapture log;
    ScopedWaitScale quick{0.03}; // the minute's time-out really waits 1.8 s
    NoAnalytics analytics;
    AnalyticsService analyticsService{analytics};
    NoToasts toasts;
    std::unique_ptr<db::BoxDatabase> database;
    std::unique_ptr<StoreRegistry> registry;
    QStringList uncaught;

private:
    std::optional<Flavor> m_previousFlavor;
    int m_previousPeriod = 0;
    int m_previousReach = 0;
};

} // namespace vantro::test
