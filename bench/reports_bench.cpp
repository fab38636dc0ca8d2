// The report screens over a year of a busy shop (50,000 baskets of one to four lines and two
// tenders each), in release mode, offscreen, at 1400 x 900; the first load's wait is held back so
// that only the answer's own work is timed.
//
//   AuditFirstFrame:       the decoded audit answer (two stores) taken in (checked, each store's
//                          baskets sorted, the flat rows built) and the screen drawn once.
//   PerCustomerFirstFrame: the same for the per-customer answer (500 customers).
//   SummaryFirstFrame:     the summary answer (the year's stores and totals) taken in and drawn.
//   AuditPageScroll:       the audit body scrolled by one page and drawn (back to the top at the end).
//   DailyFirstFrame:       the daily summary of a year (365 days, four tenders) taken in and drawn.
//   DetailedFirstFrame:    the detailed summary of a year (2 stores, 5 cashiers, 13 categories, 200
//                          products) taken in and drawn in place of the one drawn before (each
//                          first frame is such a switch; next_turn_ms: the turn after, which
//                          deletes the screen before).
//   DetailedFigureScroll:  the first product table's figures scrolled sideways and drawn.
//   TopProductsFirstFrame, TopCustomersFirstFrame: the top reports of a year (200 products in 13
//                          categories; 2,000 customers) taken in and drawn.
//   ReportSwitch, TabSwitch: another report chosen on the sales tab, and the stock tab made in
//                          place of the sales tab, each drawn (the new screen is in its first wait;
//                          ReportSwitch's next_turn_ms: the turn after, which deletes the report left).
//   InStockFirstFrame:     an In Stock answer of 20,000 products in 40 categories taken in and drawn.
//   InStockScroll:         its body scrolled by a page and drawn.
//   ItemAuditFirstFrame:   an item audit of 5,000 products with 10 movements each taken in and drawn.
//   ItemAuditScroll:       its body scrolled by a page and drawn.
//   PurchaseDetailedFirstFrame: 10,000 baskets of 5 lines of 500 customers, sorted and drawn.
//   PurchaseDetailedScroll: its body scrolled by a page and drawn.
//
// And the report client against the stand-in back end holding a year of a busy shop
// (support/backend_busy_year.h: 50,000 sales at two stores, 125,000 lines, 60,000 tenders), which
// runs in a process of its own (this program, started again with --year-backend), as a back end
// runs apart from the till: its work and its memory are not the till's.
//
//   YearSummary:           the year's Sales Summary of every store asked for and answered: the
//                          query, the stand-in's figures, the transfer and the decoding.
//   YearAuditDecode:       the year's Sales Audit of every store asked for and decoded; the counters
//                          give the longest turn of the UI thread's event loop from the request to
//                          the decoded answer (the goal: under 16 ms), of the first answer and of the
//                          later ones, as wall time and as the UI thread's own CPU time (the wall
//                          time also holds the turns the machine gave to other threads);
//                          answer_mb is the answer's size; idle_longest_turn gives the same watch
//                          over an idle event loop for four seconds, and spinning_longest_turn over
//                          one beside three threads that only compute: the anchors of the machine.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/company.h"
#include "models/permission.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "platform/durations.h"
#include "platform/json.h"
#include "quiet_services.h"
#include "reports/community_reports_screens.h"
#include "reports/item_audit_body.h"
#include "reports/movement_reports_screens.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"
#include "reports/report_tabs.h"
#include "reports/report_utility.h"
#include "reports/sales_audit_body.h"
#include "reports/sales_audit_screen.h"
#include "reports/sales_daily_summary_screen.h"
#include "reports/sales_detailed_summary_body.h"
#include "reports/sales_detailed_summary_screen.h"
#include "reports/sales_per_customer_screen.h"
#include "reports/sales_summary_screen.h"
#include "reports/stock_reports_screens.h"
#include "reports/top_sellers_screens.h"
#include "root/app_main.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/backend_busy_year.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace vantro;

namespace {

constexpr int kBaskets = 50000;
constexpr int kCustomers = 500;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

Json benchBasket(int b) {
    Json lines = Json::array();
    for (int i = 0; i < 1 + b % 4; ++i)
        lines.push_back(Json{{"sku", "SKU-" + std::to_string(1000 + (b * 7 + i) % 900)},
                             {"product_name", "Product " + std::to_string((b * 13 + i) % 2000)},
                             {"discount", i == 1 ? 10 : 0},
                             {"line_note", i == 2 ? "Extra hot" : "null"},
                             {"qty", 1 + i},
                             {"cost", 8.5},
                             {"sell_excl", 20.0},
                             {"vat", 3.0},
                             {"sell", 23.0},
                             {"gp_amount", 11.5},
                             {"gp_percent", 57.5}});
    // Numbered out of order, so that the sort has work to do.
    return Json{{"document_number", "S-MAIN-" + std::to_string(qint64(b) * 7919 % kBaskets)},
                {"created_at", "2025-03-30 08:15:00"},
                {"cashier", "Thandi Mokoena"},
                {"note", b % 10 ? "null" : "Collect at 5pm"},
                {"customer_name", b % 5 ? "" : "Zanele Dlamini"},
                {"customer_number", "082 555 0101"},
                {"customer_email", "zanele@example.com"},
                {"basket_lines", std::move(lines)},
                {"basket_line_totals", Json{{"qty", 3},
                                            {"discount", 0},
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
}

Json auditAnswer() {
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json baskets = Json::array();
        for (int b = s; b < kBaskets; b += 2)
            baskets.push_back(benchBasket(b));
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)},
                             {"site_totals", Json{{"qty", 75000}, {"discount", 1200}, {"cost", 637500}}},
                             {"baskets", std::move(baskets)}});
    }
    return Json{{"sites", std::move(sites)}};
}

Json perCustomerAnswer() {
    std::vector<Json> baskets(kCustomers, Json::array());
    for (int b = 0; b < kBaskets; ++b)
        baskets[size_t(b % kCustomers)].push_back(benchBasket(b));
    Json customers = Json::array();
    for (int c = 0; c < kCustomers; ++c)
        customers.push_back(Json{{"customer_name", "Customer " + std::to_string(c)},
                                 {"account_sale_total", 1250.5},
                                 {"baskets", std::move(baskets[size_t(c)])}});
    return Json{{"customers", std::move(customers)}};
}

Json summaryAnswer() {
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s)
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)},
                             {"total_sales", kBaskets / 2},
                             {"discount", 600},
                             {"cost", 318750},
                             {"sell_excl", 750000},
                             {"vat", 112500},
                             {"sell", 862500},
                             {"gp_amount", 431250},
                             {"gp_percent", 57.5}});
    return Json{{"sites", std::move(sites)},
                {"totals", Json{{"total_sales", kBaskets},
                                {"discount", 1200},
                                {"cost", 637500},
                                {"sell_excl", 1500000},
                                {"vat", 225000},
                                {"sell", 1725000},
                                {"gp_amount", 862500},
                                {"gp_percent", 57.5}}}};
}

Json yearDailyAnswer() {
    Json days = Json::object();
    const QDate first(2025, 1, 1);
    const char *tenders[] = {"Cash", "Card", "Account", "SnapScan"};
    for (int d = 0; d < 365; ++d) {
        Json dayTenders = Json::object();
        for (int t = 0; t < 4; ++t)
            dayTenders[tenders[t]] = 1200.5 + t * 300 + d;
        days[first.addDays(d).toString(QStringLiteral("yyyy-MM-dd")).toStdString()] =
            Json{{"sales", 137},         {"tenders", std::move(dayTenders)},
                 {"discount", 12.5},     {"total", 4702},
                 {"gp_amount", 1700.25}, {"gp_percent", 36.16}};
    }
    return Json{{"days", std::move(days)},
                {"totals", Json{{"sales", 50000},
                                {"discount", 4562.5},
                                {"total", 1716230},
                                {"gp_amount", 620591},
                                {"gp_percent", 36.16}}}};
}

Json figureSet(double scale) {
    return Json{{"qty", 12.0 * scale},        {"onhand", 40},
                {"discount", 1.5 * scale},    {"cost", 96.25 * scale},
                {"sell_excl", 210.5 * scale}, {"vat", 31.58 * scale},
                {"sell", 242.08 * scale},     {"gp_amount", 114.25 * scale},
                {"gp_percent", 54.27}};
}

// 2 stores x 5 cashiers x 13 categories of the 200 products (each category's ~15).
Json yearDetailedAnswer() {
    Json sites = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json cashiers = Json::array();
        for (int c = 0; c < 5; ++c) {
            Json categories = Json::array();
            for (int k = 0; k < 13; ++k) {
                Json products = Json::object();
                for (int p = k; p < 200; p += 13) {
                    Json line{
                        {"sku", "SKU-" + std::to_string(1000 + p)},
                        {"product_name", "Product number " + std::to_string(p) + " with a longer name"}};
                    line.update(figureSet(1 + p % 7));
                    products["p" + std::to_string(p)] = std::move(line);
                }
                categories.push_back(Json{{"category_name", "Category " + std::to_string(k)},
                                          {"products", std::move(products)},
                                          {"category_totals", figureSet(15)}});
            }
            cashiers.push_back(Json{{"cashier_name", "Cashier " + std::to_string(c)},
                                    {"categories", std::move(categories)}});
        }
        sites.push_back(Json{{"site_name", "Store " + std::to_string(s)}, {"cashiers", std::move(cashiers)}});
    }
    return Json{{"sites", std::move(sites)}, {"totals", figureSet(1000)}};
}

Json yearTopProductsAnswer() {
    Json categories = Json::array();
    for (int k = 0; k < 13; ++k) {
        Json products = Json::object();
        int rank = 0;
        for (int p = k; p < 200; p += 13)
            products["p" + std::to_string(p)] = Json{{"rank", 16 - ++rank},
                                                     {"sku", "SKU-" + std::to_string(1000 + p)},
                                                     {"name", "Product number " + std::to_string(p)},
                                                     {"onhand", p % 5 ? Json(p) : Json()},
                                                     {"total_sold", 250 - p},
                                                     {"gp_amount", 1450.5 + p},
                                                     {"gp_percent", 48.333}};
        categories.push_back(
            Json{{"name", "Category " + std::to_string(k)}, {"products", std::move(products)}});
    }
    return Json{{"categories", Json{{"categories", std::move(categories)}}}};
}

Json yearTopCustomersAnswer() {
    Json customers = Json::array();
    for (int c = 0; c < 2000; ++c)
        customers.push_back(Json{{"rank", 2000 - c},
                                 {"name", "Customer " + std::to_string(c)},
                                 {"sale_count", 25 + c % 40},
                                 {"total_value", std::to_string(900 + c) + ".50"},
                                 {"avg_value", std::to_string(30 + c % 50) + ".25"}});
    return Json{{"customers", std::move(customers)}};
}

Json inStockAnswer() {
    Json categories = Json::array();
    for (int k = 0; k < 40; ++k) {
        Json products = Json::object();
        for (int p = k; p < 20000; p += 40)
            products["p" + std::to_string(p)] = Json{{"sku", "ST-" + std::to_string(p)},
                                                     {"name", "Stock item number " + std::to_string(p)},
                                                     {"unit_cost", 45.5},
                                                     {"unit_sell", 89.99},
                                                     {"onhand", p % 30},
                                                     {"cost", 45.5 * (p % 30)},
                                                     {"sell", 89.99 * (p % 30)},
                                                     {"gross_profit", 44.49 * (p % 30)},
                                                     {"gross_profit_percent", 49.44}};
        categories.push_back(Json{{"name", "Category " + std::to_string(k)},
                                  {"products", std::move(products)},
                                  {"totals", Json{{"cost", 1000}, {"sell", 2000}}}});
    }
    return Json{{"instock", Json{{"categories", std::move(categories)}}},
                {"totals", Json{{"cost", 40000}, {"sell", 80000}}}};
}

Json itemAuditAnswer() {
    Json categories = Json::array();
    const char *types[] = {"Sale", "Received", "Transfer", "Return", "Stock Take Difference"};
    for (int k = 0; k < 20; ++k) {
        Json products = Json::array();
        for (int p = k; p < 5000; p += 20) {
            Json movements = Json::array();
            for (int m = 0; m < 10; ++m)
                movements.push_back(Json{{"date", "2025-03-" + std::to_string(10 + m) + " 10:15:00"},
                                         {"type", types[m % 5]},
                                         {"qty", std::to_string(m % 2 ? 3 : -1) + ".00"}});
            products.push_back(Json{{"product_name", "Product number " + std::to_string(p)},
                                    {"onhand", std::to_string(p % 50)},
                                    {"opening_balance", 40},
                                    {"closing_balance", "50.00"},
                                    {"movements", std::move(movements)}});
        }
        categories.push_back(
            Json{{"category_name", "Category " + std::to_string(k)}, {"products", std::move(products)}});
    }
    return Json{{"categories", std::move(categories)}};
}

Json purchaseDetailedAnswer() {
    std::vector<Json> baskets(kCustomers, Json::array());
    for (int b = 0; b < 10000; ++b) {
        Json basket = benchBasket(b);
        Json lines = Json::array();
        for (int i = 0; i < 5; ++i)
            lines.push_back(Json{{"sku", "SKU-" + std::to_string(1000 + (b + i) % 900)},
                                 {"product_name", "Product " + std::to_string((b * 13 + i) % 2000)},
                                 {"discount", i == 1 ? 10 : 0},
                                 {"qty", 1 + i},
                                 {"sell_excl", 20.0},
                                 {"vat", 3.0},
                                 {"sell", 23.0}});
        basket["basket_lines"] = std::move(lines);
        baskets[size_t(b % kCustomers)].push_back(std::move(basket));
    }
    Json customers = Json::array();
    for (int c = 0; c < kCustomers; ++c)
        customers.push_back(
            Json{{"customer_name", "Customer " + std::to_string(c)},
                 {"sales_total", 2300},
                 {"baskets", std::move(baskets[size_t(c)])},
                 {"totals", Json{{"qty", 300}, {"sell_excl", 2000}, {"vat", 300}, {"sell", 2300}}}});
    return Json{{"customers", std::move(customers)}};
}

struct BenchTill {
    BenchTill() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->name = QStringLiteral("Store 0");
        site->live = 1;
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->isSignedIn = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
        audit = auditAnswer();
        perCustomer = perCustomerAnswer();
        summary = summaryAnswer();
        daily = yearDailyAnswer();
        detailed = yearDetailedAnswer();
        topProducts = yearTopProductsAnswer();
        topCustomers = yearTopCustomersAnswer();
        inStock = inStockAnswer();
        itemAudit = itemAuditAnswer();
        purchases = purchaseDetailedAnswer();
        for (const char *name : {"Sales Summary Report", "Sales Daily Summary Report", "In Stock Report"}) {
            auto permission = std::make_shared<Permission>();
            permission->guid = QString::fromLatin1(name);
            permission->name = QString::fromLatin1(name);
            database.box<Permission>(QStringLiteral("permissionBox")).add(permission);
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("up-") + QString::fromLatin1(name);
            link->userGuid = QStringLiteral("u-1");
            link->permissionGuid = permission->guid;
            database.box<UserPermission>(QStringLiteral("userPermissionBox")).add(link);
        }
    }

    ScopedDurationScale heldBack{10000.0}; // the first load's wait outlasts the run
    bench::RunFolder dir{QStringLiteral("reports-bench")};
    db::BoxDatabase database;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    SilentToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakePlatformServices fakes{dir.path()};
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    Json audit, perCustomer, summary, daily, detailed, topProducts, topCustomers, inStock, itemAudit,
        purchases;
};

BenchTill &till() {
    static BenchTill *instance = new BenchTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

template <class S> S *openReport() {
    auto *screen =
        new S(*till().context, QStringLiteral("2025-01-01 00:00:00"), QStringLiteral("2025-12-31 23:59:59"));
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    drain();
    screen->grab();
    return screen;
}

// The processor time of all the program's threads so far, in ms.
double processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The turn after a timed switch (the events it left, the deletion of the report it left among
// them), timed apart: next_turn_ms is its slowest round, next_turn_mean_ms its mean. Then the
// program is let settle before the next round, as it does between two reports a cashier opens:
// until its threads are idle (the work the UI thread handed to others done too); settle_mean_ms
// is how long that took.
struct NextTurns {
    double slowest = 0;
    double sum = 0;
    double settling = 0;
    void drainTimed() {
        QElapsedTimer clock;
        clock.start();
        drain();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        slowest = std::max(slowest, ms);
        sum += ms;
    }
    void settle() {
        constexpr int kWindowMs = 20;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const double before = processCpuMs();
            QThread::msleep(kWindowMs);
            if (processCpuMs() - before < kWindowMs / 5.0 || clock.elapsed() > 20000)
                break;
        }
        settling += double(clock.nsecsElapsed()) / 1e6 - kWindowMs;
    }
    void report(benchmark::State &state) const {
        const double rounds = state.iterations() ? double(state.iterations()) : 1.0;
        state.counters["next_turn_ms"] = slowest;
        state.counters["next_turn_mean_ms"] = sum / rounds;
        state.counters["settle_mean_ms"] = settling / rounds;
    }
};

// Each round is a switch from the report drawn in the round before to a new one: the last screen
// goes as the tabs let it go (off the screen at once, deleted once the new frame is drawn), the new
// one, made in its wait, takes the answer (made on a thread, as the report client's) and is drawn.
// The time is that turn; the turn after, which deletes the last screen, is next_turn_ms (its
// slowest round) beside next_turn_mean_ms; then the program settles (settle_mean_ms).
template <class S> void firstFrame(benchmark::State &state, const Json &answer) {
    QWidget *shown = nullptr;
    NextTurns next;
    for (auto _ : state) {
        state.PauseTiming();
        auto *screen = new S(*till().context, QStringLiteral("2025-01-01 00:00:00"),
                             QStringLiteral("2025-12-31 23:59:59"));
        till().stack.addWidget(screen);
        screen->ensurePolished();
        drain();
        // Made on a thread of its own, as the report client decodes an answer (report_utility.h):
        // its pieces are that thread's heap's, not the UI thread's.
        Json copy;
        std::thread([&copy, &answer] { copy = answer; }).join();
        state.ResumeTiming();
        till().stack.setCurrentWidget(screen);
        retireAfterPaint(shown, screen);
        screen->showAnswer(std::move(copy));
        screen->setLoading(false);
        screen->grab();
        state.PauseTiming();
        next.drainTimed();
        next.settle();
        shown = screen;
        state.ResumeTiming();
    }
    next.report(state);
    delete shown;
    drain();
}

void BM_AuditFirstFrame(benchmark::State &state) {
    firstFrame<SalesAuditScreen>(state, till().audit);
}

void BM_PerCustomerFirstFrame(benchmark::State &state) {
    firstFrame<SalesPerCustomerScreen>(state, till().perCustomer);
}

void BM_SummaryFirstFrame(benchmark::State &state) {
    firstFrame<SalesSummaryScreen>(state, till().summary);
}

void BM_AuditPageScroll(benchmark::State &state) {
    auto *screen = openReport<SalesAuditScreen>();
    screen->showAnswer(till().audit);
    screen->setLoading(false);
    drain();
    QScrollBar *bar = screen->body().verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        screen->body().viewport()->grab();
    }
    state.counters["rows"] = double(screen->body().rows().size());
    delete screen;
    drain();
}

void BM_DailyFirstFrame(benchmark::State &state) {
    firstFrame<SalesDailySummaryScreen>(state, till().daily);
}

void BM_DetailedFirstFrame(benchmark::State &state) {
    firstFrame<SalesDetailedSummaryScreen>(state, till().detailed);
}

void BM_DetailedFigureScroll(benchmark::State &state) {
    auto *screen = openReport<SalesDetailedSummaryScreen>();
    till().stack.resize(900, 900);
    screen->showAnswer(till().detailed);
    screen->setLoading(false);
    drain();
    QTableView &figures = screen->body().tables().front()->figuresView();
    QScrollBar *bar = figures.horizontalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 80);
        figures.viewport()->grab();
    }
    state.counters["tables"] = double(screen->body().tables().size());
    delete screen;
    till().stack.resize(1400, 900);
    drain();
}

void BM_TopProductsFirstFrame(benchmark::State &state) {
    firstFrame<TopProductsScreen>(state, till().topProducts);
}

void BM_TopCustomersFirstFrame(benchmark::State &state) {
    firstFrame<TopCustomersScreen>(state, till().topCustomers);
}

// Choosing another report on the sales tab: the old screen goes, the new one is made and drawn.
void BM_ReportSwitch(benchmark::State &state) {
    auto *tab = new ReportsSalesManageScreen(*till().context, {});
    till().stack.addWidget(tab);
    till().stack.setCurrentWidget(tab);
    drain();
    bool daily = false;
    NextTurns next;
    for (auto _ : state) {
        daily = !daily;
        tab->selectReport(daily ? QStringLiteral("Sales Daily Summary") : QStringLiteral("Sales Summary"));
        tab->grab();
        // The turn after, which deletes the report left, as a counter beside the switch.
        state.PauseTiming();
        next.drainTimed();
        state.ResumeTiming();
    }
    next.report(state);
    delete tab;
    drain();
}

// Another group of the reports home: the stock tab made in place of the sales tab, and back.
void BM_TabSwitch(benchmark::State &state) {
    QWidget *tab = nullptr;
    bool stock = false;
    for (auto _ : state) {
        stock = !stock;
        delete tab;
        tab = stock ? static_cast<QWidget *>(new ReportsStockManageScreen(*till().context, {}))
                    : static_cast<QWidget *>(new ReportsSalesManageScreen(*till().context, {}));
        till().stack.addWidget(tab);
        till().stack.setCurrentWidget(tab);
        tab->grab();
    }
    delete tab;
    drain();
}

void BM_InStockFirstFrame(benchmark::State &state) {
    firstFrame<InStockScreen>(state, till().inStock);
}

template <class S, class Body>
void pageScroll(benchmark::State &state, const Json &answer, Body &(S::*body)() const) {
    auto *screen = openReport<S>();
    screen->showAnswer(answer);
    screen->setLoading(false);
    drain();
    QAbstractScrollArea &area = (screen->*body)();
    QScrollBar *bar = area.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        drain();
        area.viewport()->grab();
    }
    delete screen;
    drain();
}

void BM_InStockScroll(benchmark::State &state) {
    pageScroll<InStockScreen, ReportPage>(state, till().inStock, &InStockScreen::body);
}

void BM_ItemAuditFirstFrame(benchmark::State &state) {
    firstFrame<ItemAuditScreen>(state, till().itemAudit);
}

void BM_ItemAuditScroll(benchmark::State &state) {
    pageScroll<ItemAuditScreen, ItemAuditBody>(state, till().itemAudit, &ItemAuditScreen::body);
}

void BM_PurchaseDetailedFirstFrame(benchmark::State &state) {
    firstFrame<CustomerPurchaseDetailedScreen>(state, till().purchases);
}

void BM_PurchaseDetailedScroll(benchmark::State &state) {
    pageScroll<CustomerPurchaseDetailedScreen, SalesAuditBody>(state, till().purchases,
                                                               &CustomerPurchaseDetailedScreen::body);
}

// Makes this program the year's stand-in back end.
constexpr char kBackendFlag[] = "--year-backend";

// The stand-in holding the year, answering until the process ends; it first prints its address
// and the year's period texts, a line each.
int runYearBackend(QApplication &app) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // it goes with the run
    test::FakeBackend backend;
    backend.addReportEndpoints();
    test::BusyShopShape shape;
    shape.sites = 2;
    const test::BusyShopYear year = test::makeBusyShopYear(shape);
    test::putBusyShopYear(backend.data(), year);
    std::printf("%s\n%s\n%s\n", qPrintable(backend.baseUrl()),
                qPrintable(year.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                qPrintable(shape.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    std::fflush(stdout);
    return app.exec();
}

// The stand-in's period, once its process listens (its address is the back end's).
struct YearBackend {
    QString periodStart, periodEnd;
    QProcess *process = nullptr; // lives for the run; the child goes with it
};

YearBackend &yearBackend() {
    static YearBackend *instance = [] {
        auto *process = new QProcess;
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({QString::fromLatin1(kBackendFlag)});
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        QByteArray out;
        while (out.count('\n') < 3 && process->waitForReadyRead(120000))
            out += process->readAllStandardOutput();
        const QList<QByteArray> lines = out.split('\n');
        if (lines.size() < 3)
            qFatal("The stand-in did not start");
        qputenv("VANTRO_BACKEND_URL", lines[0]);
        return new YearBackend{QString::fromUtf8(lines[1]), QString::fromUtf8(lines[2]), process};
    }();
    return *instance;
}

// The longest turn of this thread's event loop while it runs: a zero timer fires once a turn, and
// the longest gap between two firings is the longest turn.
class TurnWatch {
public:
    TurnWatch() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop() {
        note();
        m_timer.stop();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    void forget() {
        m_longest = 0;
        m_longestCpu = 0;
    }

private:
    void note() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        const qint64 cpu = threadCpuNs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the report task to its end on a nested event loop; the run stops when it fails or takes
// longer than two minutes.
Json awaitReport(ReportUtility::Result task) {
    QEventLoop loop;
    bool done = false;
    std::optional<Json> answer;
    QString failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            answer = co_await std::move(task);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("The report did not come in two minutes");
    if (!failure.isEmpty() || !answer)
        qFatal("The report failed: %s", qPrintable(failure));
    return std::move(*answer);
}

void BM_YearSummary(benchmark::State &state) {
    YearBackend &backend = yearBackend();
    test::RecordingFileSaver saver;
    ReportUtility reports(saver);
    for (auto _ : state) {
        const Json answer = awaitReport(reports.getSaleSummary(QStringLiteral("c-1"), QStringLiteral("s-1"),
                                                               backend.periodStart, backend.periodEnd));
        if (answer.value("totals", Json::object()).value("total_sales", 0) != 50000) {
            state.SkipWithError(("not the year's 50,000 sales: " + answer.dump()).c_str());
            break;
        }
    }
}

void BM_YearAuditDecode(benchmark::State &state) {
    YearBackend &backend = yearBackend();
    test::RecordingFileSaver saver;
    ReportUtility reports(saver);
    TurnWatch watch;
    double bytes = 0;
    double firstMs = 0;
    double firstCpuMs = 0;
    bool first = true;
    // What the world's windows still have to draw is drawn before the watch: it is not the report's.
    runEventLoopFor(500);
    for (auto _ : state) {
        watch.start();
        Json answer = awaitReport(reports.getSaleAudit(QStringLiteral("c-1"), QStringLiteral("s-1"),
                                                       backend.periodStart, backend.periodEnd));
        watch.stop();
        state.PauseTiming();
        // Looked at in place: a copy of the answer made here, and freed, would leave the UI
        // thread's heap to be tidied in the next watch.
        const auto sites = answer.find("sites");
        if (sites == answer.end() || sites->size() != 2 || !(*sites)[0].contains("baskets") ||
            (*sites)[0].at("baskets").size() != 25000) {
            state.SkipWithError("not the year's two stores of 25,000 sales");
            break;
        }
        if (first)
            bytes = double(answer.dump().size());
        answer = Json();
        if (first) {
            firstMs = watch.longestMs();
            firstCpuMs = watch.longestCpuMs();
            watch.forget();
            first = false;
        }
        state.ResumeTiming();
    }
    // The anchors: the same watch over an idle event loop for four seconds on the same machine, and
    // again beside three threads that only compute (more than the cores the run is given). Turns
    // as long as the ones above are the machine's, not the report's.
    const auto watchIdle = [&](const char *wallName, const char *cpuName) {
        TurnWatch anchor;
        anchor.start();
        runEventLoopFor(state.iterations() ? 4000 : 0);
        anchor.stop();
        state.counters[wallName] = anchor.longestMs();
        state.counters[cpuName] = anchor.longestCpuMs();
    };
    watchIdle("idle_longest_turn_ms", "idle_longest_turn_cpu_ms");
    {
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinners;
        for (int i = 0; i < 3; ++i)
            spinners.emplace_back([&stop] {
                volatile quint64 sum = 0;
                while (!stop.load(std::memory_order_relaxed))
                    sum = sum + 1;
            });
        watchIdle("spinning_longest_turn_ms", "spinning_longest_turn_cpu_ms");
        stop = true;
        for (std::thread &spinner : spinners)
            spinner.join();
    }
    state.counters["first_longest_turn_ms"] = firstMs;
    state.counters["first_longest_turn_cpu_ms"] = firstCpuMs;
    state.counters["later_longest_turn_ms"] = watch.longestMs();
    state.counters["later_longest_turn_cpu_ms"] = watch.longestCpuMs();
    state.counters["answer_mb"] = bytes / 1e6;
}

} // namespace

BENCHMARK(BM_AuditFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerCustomerFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailedFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailedFigureScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopProductsFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopCustomersFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InStockFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InStockScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemAuditFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemAuditScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseDetailedFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseDetailedScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YearAuditDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    setCurrentFlavor(Flavor::qa);
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kBackendFlag) == 0)
        return runYearBackend(app);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
