// What the list benchmarks stand on: a box database in a temporary folder of the current one, the
// stores over it with quiet services, a router and screen context, and a 1400 x 900 window. The
// lists' refresh is held back by a long pause, so that only the measured work is timed.
#pragma once

#include "blocs/look_up_steps.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
#include "models/record_types.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace vantro::bench {

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

struct ListBenchWorld {
    // `folder` names the temporary folder before its random part ("customers-bench"). The boxes
    // are open and empty; fill them, then start().
    explicit ListBenchWorld(const QString &folder)
        : dir(folder)
        , fakes(dir.path()) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
    }

    // The stores over the filled boxes, the router and context, and the window shown.
    void start() {
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
        prepareAsTheLoadingPage();
    }

    // Stores made afresh over the same boxes, as after a start of the till: nothing they keep
    // beside the boxes (indexes, search tables) is made yet. No screen may be open.
    void restartStores() {
        auto fresh = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        auto freshContext =
            std::make_unique<ScreenContext>(ScreenContext{*fresh, *router, toastPresenter, fakes.platform});
        router->setContext(freshContext.get());
        context = std::move(freshContext);
        registry = std::move(fresh);
        prepareAsTheLoadingPage();
    }

    // What the loading page makes before the till opens, a step at a time with its pauses: the
    // products', barcodes' and stock rows' look-ups.
    void prepareAsTheLoadingPage() {
        for (const auto &step : catalogueLookUpSteps(*registry))
            while (step())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ScopedDurationScale heldBack{10000.0}; // the refresh's pause outlasts the run
    bench::RunFolder dir;
    db::BoxDatabase database;
    QuietAnalytics silent;
    AnalyticsService analytics{silent};
    QuietToasts toasts;
    SilentToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakePlatformServices fakes;
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

inline void drainEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A list screen made in the world's window, shown and drawn once.
template <class Screen> Screen *openListScreen(ListBenchWorld &world) {
    auto *screen = new Screen(*world.context, {}, {});
    world.stack.addWidget(screen);
    world.stack.setCurrentWidget(screen);
    QCoreApplication::sendPostedEvents();
    screen->grab();
    return screen;
}

// Each iteration: the screen opened in the world's window and drawn; `wrong` (not timed) names
// what is amiss with it, or returns nullptr.
template <class Screen, class Wrong> void measureOpening(benchmark::State &state, ListBenchWorld &world, Wrong wrong) {
    for (auto _ : state) {
        Screen *screen = openListScreen<Screen>(world);
        state.PauseTiming();
        if (const char *error = wrong(*screen))
            state.SkipWithError(error);
        delete screen;
        drainEvents();
        state.ResumeTiming();
    }
}

// Each iteration: the forward arrow (back at the first page after the last), and the table drawn.
template <class Screen> void pageThrough(benchmark::State &state, Screen *screen) {
    for (auto _ : state) {
        ManageListFrame &frame = screen->frame();
        if (frame.pager().canGoForward())
            frame.nextPage();
        else
            frame.showCount(frame.pager().count); // back to the first page
        screen->table().viewport()->grab();
    }
}

} // namespace vantro::bench
