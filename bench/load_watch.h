// What a benchmark watches while the till loads: the longest turn of the UI thread's event loop
// and the peak memory of the process.
//
// The longest turn is measured by a precise timer that ticks every two milliseconds on the UI
// thread: a turn that holds the thread delays the next tick, so the longest gap between two ticks,
// less the tick itself, is the longest time the window could not paint or answer. On a busy
// machine a gap also holds the time the thread waited for a core; the UI thread's own processor
// time in its busiest gap tells the two apart (the longest turn on a quiet machine).
// VANTRO_BENCH_TELL_TURNS set: every turn over 40 ms is told on stderr, with its processor time and
// the monotonic clock at its end (to find it in a profile taken with perf -k CLOCK_MONOTONIC).
// The peak memory is the process's high-water mark of resident memory (VmHWM), set back to the
// memory resident now when the watch starts, so that it is the peak of the load alone.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vantro::bench {

class LoadWatch {
public:
    static constexpr int kTickMs = 2;

    LoadWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    // Starts watching: the turns from now on, and the memory peak from the memory resident now.
    void start() {
        resetPeakMemory();
        m_longestGapNs = 0;
        m_busiestGapCpuNs = 0;
        m_clock.start();
        m_lastTickNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }

    // The longest turn seen, in ms.
    double longestTurnMs() const { return std::max(0.0, double(m_longestGapNs) / 1e6 - kTickMs); }
    // The most processor time the UI thread spent between two ticks, in ms.
    double busiestTurnCpuMs() const { return double(m_busiestGapCpuNs) / 1e6; }
    // The peak of resident memory since start(), in MB (the process's peak where the kernel cannot
    // set it back).
    static double peakMemoryMb() { return double(statusKb("VmHWM:")) / 1024.0; }
    // The memory resident now, in MB.
    static double residentMemoryMb() { return double(statusKb("VmRSS:")) / 1024.0; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (m_tell && now - m_lastTickNs > 40000000) {
            timespec at{};
            ::clock_gettime(CLOCK_MONOTONIC, &at);
            std::fprintf(stderr, "turn of %.0f ms (%.0f ms processor) ending at %ld.%06ld\n",
                         double(now - m_lastTickNs) / 1e6, double(cpu - m_lastCpuNs) / 1e6, long(at.tv_sec),
                         long(at.tv_nsec / 1000));
        }
        m_longestGapNs = std::max(m_longestGapNs, now - m_lastTickNs);
        m_busiestGapCpuNs = std::max(m_busiestGapCpuNs, cpu - m_lastCpuNs);
        m_lastTickNs = now;
        m_lastCpuNs = cpu;
    }
    static qint64 threadCpuNs() {
        timespec spent{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000000000 + spent.tv_nsec;
    }
    static void resetPeakMemory() {
        QFile file(QStringLiteral("/proc/self/clear_refs"));
        if (file.open(QIODevice::WriteOnly))
            file.write("5");
    }
    static qint64 statusKb(const char *field) {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray name(field);
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    QTimer m_timer;
    const bool m_tell = qEnvironmentVariableIsSet("VANTRO_BENCH_TELL_TURNS");
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_busiestGapCpuNs = 0;
};

} // namespace vantro::bench
