// Start-up with the boxes of a year of a busy shop: 100,000 products with their barcodes and
// on-hand rows, 50,000 baskets with 200,000 lines and 60,000 tenders, and 2,000 customers.
//
//   StartUp/<zone>:    from appMain's start to the sign-in route on the root stack (the boxes the
//                      sign-in does not read still opening).
//   StartUpAllBoxes/<zone>: the same, on to every box open (the root ready).
//   OpenBoxes/<zone>:  all 41 boxes opened into a fresh database.
// <zone> 0: the caller set TZ (as the tests and a configured system do); 1: TZ unset, so the
// start-up points it at the system's zone file itself; OpenBoxes/2: TZ unset and left unset (the C
// library checks the zone file for every local date-time), for comparison.
#include "year_of_data.h"

#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/record_types.h"
#include "platform/channels/binary_messenger.h"
#include "platform/uncaught.h"
#include "root/app_component.h"
#include "root/app_main.h"
#include "root/app_root.h"
#include "root/host.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace vantro;

namespace {

QString g_dataFolder;

// Runs the event loop until the condition holds or the time is up. The loop sleeps between events
// (a tick wakes it every millisecond to look), so the waiting takes no core from the workers.
template <class Condition> bool waitFor(Condition condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(1);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class BenchHost final : public Host {
public:
    QMainWindow &mainWindow() override { return m_window; }
    BinaryMessenger &messenger() override { return m_messenger; }

private:
    BinaryMessenger m_messenger;
    QMainWindow m_window;
};

void prepareZone(int zone) {
    if (zone == 0)
        qputenv("TZ", "Africa/Johannesburg");
    else
        qunsetenv("TZ");
    ::tzset();
}

void startUp(benchmark::State &state, bool allBoxes) {
    for (auto _ : state) {
        prepareZone(int(state.range(0)));
        BenchHost host;
        QElapsedTimer timer;
        timer.start();
        fireAndForget(startApp(host, AppOptions{Flavor::qa, g_dataFolder, {}}));
        const bool shown = waitFor(
            [&] {
                auto *root = qobject_cast<AppRoot *>(host.mainWindow().centralWidget());
                return root && root->component() &&
                       root->component()->router().routeNames() == QStringList{QStringLiteral("/sign-in")} &&
                       (!allBoxes || root->state() == AppRoot::State::Ready);
            },
            60000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown)
            state.SkipWithError("the sign-in route did not show");
    }
}
void StartUp(benchmark::State &state) {
    startUp(state, false);
}
void StartUpAllBoxes(benchmark::State &state) {
    startUp(state, true);
}
BENCHMARK(StartUp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StartUpAllBoxes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenBoxes(benchmark::State &state) {
    for (auto _ : state) {
        const int zone = int(state.range(0));
        prepareZone(zone);
        if (zone == 1)
            useSystemZoneFile();
        db::BoxDatabase database;
        database.setDirectory(g_dataFolder);
        registerRecordAdapters(database.registry());
        QElapsedTimer timer;
        timer.start();
        initializeBoxes(database);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(OpenBoxes)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The boxes that take longest to open, once, with the caller's zone.
void printBoxTimes() {
    prepareZone(0);
    db::BoxDatabase database;
    database.setDirectory(g_dataFolder);
    registerRecordAdapters(database.registry());
    std::vector<std::pair<qint64, QString>> times;
    for (const ShellBox &box : shellBoxes()) {
        QElapsedTimer timer;
        timer.start();
        box.open(database);
        times.emplace_back(timer.nsecsElapsed() / 1000000, QString::fromLatin1(box.name));
    }
    std::sort(times.rbegin(), times.rend());
    for (int i = 0; i < 6; ++i)
        std::fprintf(stderr, "%-16s %5lld ms\n", qPrintable(times[i].second), qlonglong(times[i].first));
}

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // VANTRO_BENCH_DATA_DIR keeps the filled boxes for another run (profiling); else a fresh folder.
    QTemporaryDir temporary;
    g_dataFolder = bench::yearOfData(temporary.path());
    printBoxTimes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
