// The cash-up type screen on a till with a year of a busy shop, in release mode, offscreen:
// basketBox holds 50,000 finished baskets of five cashiers, tenderBox 60,000 tenders (one per
// basket, a second for every fifth), cashUpBox 1,800 completed store and cashier cash-ups.
//
//   OpenTypeScreen:      the screen made, its values worked out and drawn once at 1300 x 800 (its
//                        opening fetch fails at once against a closed loopback port).
//   RedrawAfterChange:   a tender store notification: the one coalesced redraw on the next turn
//                        of the event loop, drawn.
//   RedrawAfterBaskets:  the same after a basket store notification and a tender one, so the
//                        basket index is made again.
//   OpenOverview:        the overview of a store cash-up in progress (started now, its lines
//                        made) created, its covered tenders and cash split worked out, drawn once.
//   RedrawAfterCounted:  a counted amount submitted on the overview: stored, both redraws, drawn.
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/tender_bloc.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_type_screen.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/uncaught.h"
#include "quiet_services.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kBaskets = 50000;
constexpr int kCashUps = 1800;
constexpr int kCashiers = 5;

class QuietToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

struct CashUpTill {
    CashUpTill() {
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
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        std::vector<std::shared_ptr<User>> users;
        for (int u = 0; u < kCashiers; ++u) {
            auto user = std::make_shared<User>();
            user->guid = QStringLiteral("user-%1").arg(u);
            user->fname = QStringLiteral("Cashier");
            user->sname = QString::number(u);
            user->live = true;
            user->isSignedIn = u == 0;
            users.push_back(user);
        }
        database.box<User>(QStringLiteral("userBox")).addAll(users);
        for (const char *name : {"Cash", "Card", "Account"}) {
            auto type = std::make_shared<TenderType>();
            type->guid = QStringLiteral("tt-") + QLatin1String(name);
            type->name = QString::fromLatin1(name);
            type->category = 0;
            database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(type);
        }
        // A year back from now: the baskets evenly over it, the cash-ups about five a day.
        const QDateTime start = QDateTime::currentDateTime().addDays(-365);
        const qint64 span = 365LL * 24 * 3600;
        std::vector<std::shared_ptr<Basket>> baskets;
        std::vector<std::shared_ptr<Tender>> tenders;
        for (int b = 0; b < kBaskets; ++b) {
            const QDateTime at = start.addSecs(span * b / kBaskets);
            auto basket = std::make_shared<Basket>();
            basket->guid = QStringLiteral("basket-%1").arg(b);
            basket->status = 3;
            basket->cashierGuid = users[size_t(b % kCashiers)]->guid;
            basket->updatedAt = at;
            baskets.push_back(basket);
            for (int t = 0; t < (b % 5 == 0 ? 2 : 1); ++t) {
                auto tender = std::make_shared<Tender>();
                tender->guid = QStringLiteral("tender-%1-%2").arg(b).arg(t);
                tender->basketGuid = basket->guid;
                tender->tenderTypeGuid = t == 0 ? QStringLiteral("tt-Cash") : QStringLiteral("tt-Card");
                tender->amount = 10.0 + b % 90;
                tender->updatedAt = at;
                tenders.push_back(tender);
            }
        }
        database.box<Basket>(QStringLiteral("basketBox")).addAll(baskets);
        database.box<Tender>(QStringLiteral("tenderBox")).addAll(tenders);
        std::vector<std::shared_ptr<CashUp>> cashUps;
        for (int c = 0; c < kCashUps; ++c) {
            auto cashUp = std::make_shared<CashUp>();
            cashUp->guid = QStringLiteral("cashup-%1").arg(c);
            cashUp->cashupType = c % 3 == 0 ? 0 : 1;
            cashUp->userGuid = users[size_t(c % kCashiers)]->guid;
            cashUp->step = 3;
            cashUp->createdAt = start.addSecs(span * c / kCashUps);
            cashUps.push_back(cashUp);
        }
        database.box<CashUp>(QStringLiteral("cashUpBox")).addAll(cashUps);

        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1300, 800);
        stack.show();
    }

    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/cashup-bench-XXXXXX")};
    db::BoxDatabase database;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    QuietToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakePlatformServices fakes{dir.path()};
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

CashUpTill &till() {
    static CashUpTill *instance = new CashUpTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

CashUpTypeScreen *openType() {
    auto *screen = new CashUpTypeScreen(*till().context, {});
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

// A screen whose opening fetch is over, with the till online again.
CashUpTypeScreen *settledType() {
    CashUpTypeScreen *screen = openType();
    QTest::qWaitFor([screen] { return !screen->isBusy(); }, 10000);
    for (const auto &config : till().registry->get<LocalConfigBloc>().localConfigBox().values()) {
        config->isOnline = true;
        config->save();
    }
    screen->redrawNow();
    return screen;
}

void BM_OpenTypeScreen(benchmark::State &state) {
    for (auto _ : state) {
        CashUpTypeScreen *screen = openType();
        state.PauseTiming();
        QTest::qWaitFor([screen] { return !screen->isBusy(); }, 10000);
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_RedrawAfterChange(benchmark::State &state) {
    CashUpTypeScreen *screen = settledType();
    if (!screen->facts().storePossible)
        state.SkipWithError("no store cash-up possible");
    for (auto _ : state) {
        const int before = screen->redrawCount();
        Q_EMIT till().registry->get<TenderBloc>().changed();
        drain();
        screen->grab();
        if (screen->redrawCount() != before + 1)
            state.SkipWithError("not one redraw");
    }
    delete screen;
    drain();
}

void BM_RedrawAfterBaskets(benchmark::State &state) {
    CashUpTypeScreen *screen = settledType();
    for (auto _ : state) {
        Q_EMIT till().registry->get<BasketBloc>().changed();
        Q_EMIT till().registry->get<TenderBloc>().changed();
        drain();
        screen->grab();
    }
    delete screen;
    drain();
}

// A store cash-up started now, at its overview step; made once, after the type screen's runs.
void startOverviewCashUp() {
    CashUpBloc &cashUps = till().registry->get<CashUpBloc>();
    if (overviewCashUp(cashUps.cashUpBox()))
        return;
    auto cashUp = std::make_shared<CashUp>();
    cashUp->guid = QStringLiteral("cashup-open");
    cashUp->cashupType = 0;
    cashUp->userGuid = QStringLiteral("user-0");
    cashUp->createdAt = QDateTime::currentDateTime();
    cashUps.cashUpBox().add(cashUp);
    fireAndForget(cashUps.populateCashUpValues(cashUp, 1000.0));
    cashUp->step = 2;
    cashUp->save();
}

CashUpOverviewScreen *openOverview() {
    auto *screen = new CashUpOverviewScreen(*till().context, {});
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

void BM_OpenOverview(benchmark::State &state) {
    startOverviewCashUp();
    for (auto _ : state) {
        CashUpOverviewScreen *screen = openOverview();
        state.PauseTiming();
        if (screen->coveredTenders().empty())
            state.SkipWithError("no covered tenders");
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_RedrawAfterCounted(benchmark::State &state) {
    startOverviewCashUp();
    CashUpOverviewScreen *screen = openOverview();
    drain();
    int n = 0;
    for (auto _ : state) {
        screen->linesTable()->submitCounted(0, QString::number(1000 + (++n % 2)));
        drain();
        screen->grab();
    }
    delete screen;
    drain();
}

} // namespace

BENCHMARK(BM_OpenTypeScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterBaskets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOverview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterCounted)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
