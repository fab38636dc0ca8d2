// The host program started cold over the boxes of a year of a busy shop (year_of_data.h): each run
// is a fresh process, made as the host makes it (runHost's steps: the identity, QApplication, the
// desktop host with its plug-ins and printer bridge, the window shown, appMain on the first turn),
// with TZ unset as on a desktop, on the offscreen platform.
//
//   ColdStart/SignInPaint: from starting the process to the first paint of the sign-in screen.
//   ColdStart/AllBoxes:    from starting the process to every box open (the root ready).
// Counters: the process's peak resident memory at each of the two points (VmHWM, MB), and the box
// files' size (MB) for comparison. Medians of the repetitions are reported.
//
// The child leaves right after the second point without tearing down. Its back end, release host
// and printer subnet all point at 127.0.0.1, so it sends nothing off the machine.
#include "year_of_data.h"

#include "host_application.h"
#include "root/app_root.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace vantro;

namespace {

constexpr const char *kChildFlag = "--cold-start-child";

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The peak resident memory of this process so far, in kB.
long peakKb() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

// Watches for the sign-in screen's first paint and the root's readiness, writes
// "<paint ns> <paint peak kB> <ready ns> <ready peak kB>" to the pipe and leaves.
class Watch final : public QObject {
public:
    Watch(QMainWindow &window, int out)
        : m_window(window)
        , m_out(out) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (m_paintNs == 0 && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("SignInScreen")) {
            m_paintNs = monotonicNs();
            m_paintKb = peakKb();
            QTimer::singleShot(0, this, [this] { waitForReady(); });
        }
        return false;
    }

private:
    void waitForReady() {
        auto *root = qobject_cast<AppRoot *>(m_window.centralWidget());
        if (!root || root->state() == AppRoot::State::Opening) {
            QTimer::singleShot(1, this, [this] { waitForReady(); });
            return;
        }
        const std::string line = std::to_string(m_paintNs) + ' ' + std::to_string(m_paintKb) + ' ' +
                                 std::to_string(monotonicNs()) + ' ' + std::to_string(peakKb()) + '\n';
        (void)!::write(m_out, line.data(), line.size());
        ::close(m_out);
        std::_Exit(root->state() == AppRoot::State::Ready ? 0 : 3);
    }

    QMainWindow &m_window;
    int m_out;
    qint64 m_paintNs = 0;
    long m_paintKb = 0;
};

int runChild(int argc, char **argv, int out) {
    setApplicationIdentity();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    DesktopHost host([](const QString &) {});
    Watch watch(host.mainWindow(), out);
    host.start();
    return QApplication::exec();
}

QString g_dataFolder;
qint64 g_fileBytes = 0;
std::string g_self;

struct ChildRun {
    bool ok = false;
    double paintSeconds = 0;
    double readySeconds = 0;
    double paintMb = 0;
    double readyMb = 0;
};

ChildRun runOnce() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("TZ=") || entry.starts_with("VANTRO_") || entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        envText.emplace_back(entry);
    }
    envText.push_back("QT_QPA_PLATFORM=offscreen");
    envText.push_back("VANTRO_DATA_DIR=" + g_dataFolder.toStdString());
    envText.push_back("VANTRO_BACKEND_URL=http://127.0.0.1:9");
    envText.push_back("VANTRO_RELEASE_URL=http://127.0.0.1:9");
    envText.push_back("VANTRO_PRINTER_SUBNET=127.0.0");
    std::vector<char *> env;
    for (std::string &entry : envText)
        env.push_back(entry.data());
    env.push_back(nullptr);
    std::string flag = kChildFlag;
    std::string fdArg = fd;
    std::vector<char *> args{g_self.data(), flag.data(), fdArg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const qint64 startNs = monotonicNs();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, g_self.c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    long long paintNs = 0, readyNs = 0;
    long paintKb = 0, readyKb = 0;
    ChildRun run;
    if (std::sscanf(text.c_str(), "%lld %ld %lld %ld", &paintNs, &paintKb, &readyNs, &readyKb) != 4 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ok = true;
    run.paintSeconds = double(paintNs - startNs) / 1e9;
    run.readySeconds = double(readyNs - startNs) / 1e9;
    run.paintMb = double(paintKb) / 1024.0;
    run.readyMb = double(readyKb) / 1024.0;
    return run;
}

void coldStart(benchmark::State &state, bool toAllBoxes) {
    double paintMb = 0;
    double readyMb = 0;
    for (auto _ : state) {
        const ChildRun run = runOnce();
        if (!run.ok) {
            state.SkipWithError("the program did not show the sign-in screen");
            break;
        }
        state.SetIterationTime(toAllBoxes ? run.readySeconds : run.paintSeconds);
        paintMb = std::max(paintMb, run.paintMb);
        readyMb = std::max(readyMb, run.readyMb);
    }
    state.counters["peak_at_paint_MB"] = paintMb;
    state.counters["peak_all_open_MB"] = readyMb;
    state.counters["box_files_MB"] = double(g_fileBytes) / (1024.0 * 1024.0);
}

void ColdStart_SignInPaint(benchmark::State &state) {
    coldStart(state, false);
}
void ColdStart_AllBoxes(benchmark::State &state) {
    coldStart(state, true);
}
// Each run is one fresh process: seven of them, their median and their slowest.
void coldStartRuns(benchmark::internal::Benchmark *runs) {
    runs->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}
BENCHMARK(ColdStart_SignInPaint)->Apply(coldStartRuns);
BENCHMARK(ColdStart_AllBoxes)->Apply(coldStartRuns);

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return runChild(1, argv, std::atoi(argv[2]));
    g_self = "/proc/self/exe";
    char path[4096];
    if (const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1); n > 0)
        g_self.assign(path, size_t(n));
    QTemporaryDir temporary;
    {
        // Filling needs an application for the records' local times only.
        QCoreApplication app(argc, argv);
        g_dataFolder = bench::yearOfData(temporary.path());
        g_fileBytes = bench::boxFileBytes(g_dataFolder);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
