// The cash-up type screen on a till with a year of a busy shop (support/backend_busy_year.h), in
// release mode, offscreen: basketBox holds 50,000 finished baskets of five cashiers, tenderBox
// 60,000 tenders (one per basket, a second for every fifth), cashUpBox 1,800 completed store and
// cashier cash-ups.
//
//   OpenTypeScreen:      the screen made, its values worked out and drawn once at 1300 x 800 (its
//                        opening fetch fails at once against a closed loopback port).
//   RedrawAfterChange:   a tender store notification: the one coalesced redraw on the next turn
//                        of the event loop, drawn.
//   RedrawAfterBaskets:  the same after a basket store notification and a tender one (nothing
//                        written).
//   RedrawAfterSale:     a sale written as the till writes one (its basket added, its tender added,
//                        the basket finished, the tender marked sent), each store notifying: the
//                        coalesced redraw, drawn.
//   OpenHistory:         the cash-up history made over the 1,800 completed cash-ups, its refresh
//                        (the tender clean-up, a health check and a fetch that fail at once against
//                        the closed port) ended, drawn.
//   HistorySearch:       the filter run a settled search makes ("at 13:", then a month in turn)
//                        over every cash-up with the user and site look-ups, drawn.
//   HistoryPage:         the next page of the history, then back, drawn.
//   OpenDetail:          the detail of the latest store cash-up made, its fetch ended (failing at
//                        once), its covered tenders and cash split worked out, drawn.
//   OpenOverview:        the overview of a store cash-up in progress (started now, its lines
//                        made) created, its covered tenders and cash split worked out, drawn once.
//   RedrawAfterCounted:  a counted amount submitted on the overview: stored, both redraws, drawn.
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/tender_bloc.h"
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_manage_screen.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_type_screen.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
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
#include "run_folder.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/backend_busy_year.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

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
        const test::BusyShopYear year = test::makeBusyShopYear();
        database.box<Company>(QStringLiteral("companyBox")).add(year.company);
        database.box<Site>(QStringLiteral("siteBox")).addAll(year.sites);
        database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        database.box<User>(QStringLiteral("userBox")).addAll(year.cashiers);
        database.box<TenderType>(QStringLiteral("tenderTypeBox")).addAll(year.tenderTypes);
        database.box<Basket>(QStringLiteral("basketBox")).addAll(year.baskets);
        database.box<Tender>(QStringLiteral("tenderBox")).addAll(year.tenders);
        database.box<CashUp>(QStringLiteral("cashUpBox")).addAll(year.cashUps);

        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1300, 800);
        stack.show();
    }

    bench::RunFolder dir{QStringLiteral("cashup-bench")};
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
    if (!QTest::qWaitFor([screen] { return !screen->isBusy(); }, 10000))
        qFatal("The opening fetch did not end");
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
        if (!QTest::qWaitFor([screen] { return !screen->isBusy(); }, 10000))
            state.SkipWithError("the opening fetch did not end");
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

void BM_RedrawAfterSale(benchmark::State &state) {
    CashUpTypeScreen *screen = settledType();
    BasketBloc &basketStore = till().registry->get<BasketBloc>();
    TenderBloc &tenderStore = till().registry->get<TenderBloc>();
    int n = 0;
    for (auto _ : state) {
        const QString guid = QStringLiteral("bench-sale-%1").arg(++n);
        auto basket = std::make_shared<Basket>();
        basket->guid = guid;
        basket->status = 1;
        basket->cashierGuid = QStringLiteral("user-0");
        basketStore.basketBox().add(basket);
        Q_EMIT basketStore.changed();
        auto tender = std::make_shared<Tender>();
        tender->guid = QStringLiteral("bench-tender-%1").arg(n);
        tender->basketGuid = guid;
        tender->title = QStringLiteral("Cash");
        tender->amount = 12.5;
        tender->createdAt = tender->updatedAt = QDateTime::currentDateTime();
        tenderStore.tenderBox().add(tender);
        Q_EMIT tenderStore.changed();
        basket->status = 3;
        basket->save();
        Q_EMIT basketStore.changed();
        tender->isSynced = tender->isUploaded = true;
        tender->save();
        Q_EMIT tenderStore.changed();
        drain();
        screen->grab();
        if (!screen->facts().storePossible || screen->facts().newestTender != tender)
            state.SkipWithError("the sale was not seen");
    }
    delete screen;
    drain();
}

CashUpManageScreen *openHistory() {
    auto *screen = new CashUpManageScreen(*till().context, {});
    till().stack.addWidget(screen);
    till().stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    if (!QTest::qWaitFor([screen] { return !screen->isRefreshing(); }, 10000))
        qFatal("The history's refresh did not end");
    screen->grab();
    return screen;
}

void BM_OpenHistory(benchmark::State &state) {
    for (auto _ : state) {
        CashUpManageScreen *screen = openHistory();
        state.PauseTiming();
        if (screen->shownCashUps().size() < 1800)
            state.SkipWithError("not every cash-up listed");
        delete screen;
        drain();
        state.ResumeTiming();
    }
}

void BM_HistorySearch(benchmark::State &state) {
    CashUpManageScreen *screen = openHistory();
    const QString month = QDateTime::currentDateTime().addMonths(-3).toString(QStringLiteral("yyyy-MM"));
    int n = 0;
    for (auto _ : state) {
        // The text as the debounce hands it over, then its filter run (what the user filter runs at
        // once, without the timer).
        {
            const QSignalBlocker quiet(screen->frame().searchField());
            screen->frame().searchField()->setText(++n % 2 ? QStringLiteral("at 13:") : month);
        }
        screen->chooseUser(std::nullopt);
        screen->grab();
        if (screen->shownCashUps().empty())
            state.SkipWithError("nothing found");
    }
    delete screen;
    drain();
}

void BM_HistoryPage(benchmark::State &state) {
    CashUpManageScreen *screen = openHistory();
    for (auto _ : state) {
        if (screen->frame().pager().canGoForward())
            screen->frame().nextPage();
        else
            screen->frame().previousPage();
        screen->grab();
    }
    delete screen;
    drain();
}

void BM_OpenDetail(benchmark::State &state) {
    std::shared_ptr<CashUp> latest;
    for (const auto &cashUp : till().registry->get<CashUpBloc>().cashUpBox().values())
        if (cashUp->step == 3 && cashUp->cashupType == 0 && cashUp->createdAt &&
            (!latest || *cashUp->createdAt > *latest->createdAt))
            latest = cashUp;
    for (auto _ : state) {
        auto *screen = new CashUpDetailScreen(*till().context, latest, {});
        till().stack.addWidget(screen);
        till().stack.setCurrentWidget(screen);
        QCoreApplication::sendPostedEvents();
        if (!QTest::qWaitFor([screen] { return !screen->isFetching(); }, 10000))
            state.SkipWithError("the detail's fetch did not end");
        screen->grab();
        state.PauseTiming();
        if (screen->tenders().empty())
            state.SkipWithError("no covered tenders");
        delete screen;
        drain();
        state.ResumeTiming();
    }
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
BENCHMARK(BM_RedrawAfterSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOverview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterCounted)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
