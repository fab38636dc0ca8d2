// The sales summary, the sales audit and the sales per customer report at 1300, 900 and 560: with
// rows, loading, empty and downloading, over a small till of their own (boxes in a temporary
// folder). The shots are taken during the first load's 2-second wait; the rows are handed in as
// an answer would bring them.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/json.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

enum class ShotReport { summary, audit, perCustomer };
enum class ShotState { rows, loading, empty, downloading };

Json shotLines(int basket) {
    Json lines = Json::array();
    const char *names[] = {"Flat White", "Croissant with Almond Filling and Icing Sugar", "Rooibos Latte"};
    for (int i = 0; i < 1 + basket % 3; ++i)
        lines.push_back(Json{{"sku", "SKU-" + std::to_string(100 + i)},
                             {"product_name", names[i]},
                             {"discount", i == 1 ? 10 : 0},
                             {"line_note", i == 2 ? "Oat milk, extra hot" : "null"},
                             {"qty", 1 + i},
                             {"cost", 8.5 * (1 + i)},
                             {"sell_excl", 20.0 * (1 + i)},
                             {"vat", 3.0 * (1 + i)},
                             {"sell", 23.0 * (1 + i)},
                             {"gp_amount", 11.5 * (1 + i)},
                             {"gp_percent", 57.5}});
    return lines;
}

Json shotBaskets(bool withCustomers) {
    Json baskets = Json::array();
    for (int b = 0; b < 6; ++b) {
        Json basket{{"document_number", "S-MAIN-" + std::to_string(120 - b * 7)},
                    {"created_at", "2025-03-30 0" + std::to_string(8 + b) + ":15:00"},
                    {"cashier", b % 2 ? "Thandi Mokoena" : "Pieter van Wyk"},
                    {"note", b == 1 ? "Collect at 5pm" : "null"},
                    {"basket_lines", shotLines(b)},
                    {"basket_line_totals", Json{{"qty", 3},
                                                {"discount", b == 1 ? 2.3 : 0},
                                                {"cost", 25.5},
                                                {"sell_excl", 60},
                                                {"vat", 9},
                                                {"sell", 69},
                                                {"gp_amount", 34.5},
                                                {"gp_percent", 57.5}}},
                    {"incl", 69},
                    {"tenders", Json::array({Json{{"title", "Cash"}, {"amount", 50}},
                                             Json{{"title", "Card"}, {"amount", 20}}})},
                    {"tender_total", 70},
                    {"tender_change", 1}};
        if (withCustomers && b % 3 == 0) {
            basket["customer_name"] = "Zanele Dlamini";
            basket["customer_number"] = "082 555 0101";
            basket["customer_email"] = "zanele@example.com";
        }
        baskets.push_back(std::move(basket));
    }
    return baskets;
}

Json shotAnswer(ShotReport report) {
    switch (report) {
    case ShotReport::summary: {
        Json sites = Json::array();
        const char *names[] = {"Main Street", "Waterfront Kiosk", "Airport"};
        for (int i = 0; i < 3; ++i)
            sites.push_back(Json{{"site_name", names[i]},
                                 {"total_sales", 120 + i * 37},
                                 {"discount", 45.5 * i},
                                 {"cost", 5120.25 + i * 1000},
                                 {"sell_excl", 10240.5 + i * 2000},
                                 {"vat", 1536.08 + i * 300},
                                 {"sell", 11776.58 + i * 2300},
                                 {"gp_amount", 5120.25 + i * 1000},
                                 {"gp_percent", 50.0 - i * 1.333}});
        return Json{{"sites", sites},
                    {"totals", Json{{"total_sales", 471},
                                    {"discount", 136.5},
                                    {"cost", 18360.75},
                                    {"sell_excl", 36721.5},
                                    {"vat", 5508.24},
                                    {"sell", 42229.74},
                                    {"gp_amount", 18360.75},
                                    {"gp_percent", 50}}}};
    }
    case ShotReport::audit:
        return Json{{"sites", Json::array({Json{{"site_name", "Main Street"},
                                                {"site_totals", Json{{"qty", 18},
                                                                     {"discount", 2.3},
                                                                     {"cost", 153},
                                                                     {"sell_excl", 360},
                                                                     {"vat", 54},
                                                                     {"sell", 414},
                                                                     {"gp_amount", 207},
                                                                     {"gp_percent", 57.5}}},
                                                {"baskets", shotBaskets(true)}}})}};
    case ShotReport::perCustomer:
        return Json{{"customers", Json::array({Json{{"customer_name", "Zanele Dlamini"},
                                                    {"account_sale_total", 1250.5},
                                                    {"baskets", shotBaskets(false)}},
                                               Json{{"customer_name", "Karoo Catering"},
                                                    {"account_sale_total", 0},
                                                    {"baskets", shotBaskets(false)}}})}};
    }
    return {};
}

Json shotEmptyAnswer(ShotReport report) {
    switch (report) {
    case ShotReport::summary:
        return Json{{"sites", Json::array()}, {"totals", Json::object()}};
    case ShotReport::audit:
        return Json{{"sites", Json::array()}};
    case ShotReport::perCustomer:
        return Json{{"customers", Json::array()}};
    }
    return {};
}

class ReportsWorld : public QWidget {
public:
    ReportsWorld(ShotReport report, ShotState state, int width, ToastPresenter &toasts)
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        fill();
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new QStackedWidget(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        const QString start = QStringLiteral("2025-03-01 00:00:00");
        const QString end = QStringLiteral("2025-03-31 23:59:59");
        ReportScreen *screen = nullptr;
        switch (report) {
        case ShotReport::summary:
            screen = new SalesSummaryScreen(*m_context, start, end);
            break;
        case ShotReport::audit:
            screen = new SalesAuditScreen(*m_context, start, end);
            break;
        case ShotReport::perCustomer:
            screen = new SalesPerCustomerScreen(*m_context, start, end);
            break;
        }
        m_router->push(screen);
        if (state != ShotState::loading) {
            screen->showAnswer(state == ShotState::empty ? shotEmptyAnswer(report) : shotAnswer(report));
            screen->setLoading(false);
        }
        if (state == ShotState::downloading)
            screen->setDownloading(true);
        resize(width, 860);
    }
    ~ReportsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

private:
    void fill() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->cguid = QStringLiteral("c1");
        site->name = QStringLiteral("Main Street");
        site->live = 1;
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->isSignedIn = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
    }

    ToastPresenter &m_toasts;
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
};

} // namespace

void addReportShots(std::vector<Shot> &shots) {
    const std::pair<ShotReport, const char *> reports[] = {{ShotReport::summary, "sales-summary"},
                                                           {ShotReport::audit, "sales-audit"},
                                                           {ShotReport::perCustomer, "sales-per-customer"}};
    const std::pair<ShotState, const char *> states[] = {{ShotState::rows, "rows"},
                                                         {ShotState::loading, "loading"},
                                                         {ShotState::empty, "empty"},
                                                         {ShotState::downloading, "downloading"}};
    for (const auto &[report, reportName] : reports)
        for (const auto &[state, stateName] : states)
            for (const int width : {1300, 900, 560})
                shots.push_back({QStringLiteral("%1-%2-%3")
                                     .arg(QLatin1String(reportName), QLatin1String(stateName))
                                     .arg(width),
                                 [report, state, width](ToastPresenter &toasts) -> QWidget * {
                                     return new ReportsWorld(report, state, width, toasts);
                                 }});
}

} // namespace vantro::shots
