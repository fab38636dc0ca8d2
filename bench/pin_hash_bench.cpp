// The cost of one PIN check in the stored form and in the earlier PBKDF2 form it replaces, and what
// that makes of trying every one of the 10,000 four-digit PINs against a stolen hash on this
// machine ("every_pin_s": the check's time times 10,000), and the manager check of four managers.
#include "models/pin_hash.h"

#include <benchmark/benchmark.h>

namespace {

void setEveryPin(benchmark::State &state) {
    // Iterations / 10,000 per second, inverted: the seconds for 10,000 checks.
    state.counters["every_pin_s"] = benchmark::Counter(
        1.0 / 10000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CheckPin(benchmark::State &state) {
    const QString stored = vantro::hashPin(QStringLiteral("4711"));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::checkPin(QStringLiteral("4711"), stored));
    setEveryPin(state);
}
BENCHMARK(BM_CheckPin)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CheckPinEarlierForm(benchmark::State &state) {
    const QString stored = vantro::hashPinPbkdf2(QStringLiteral("4711"), 12000);
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::checkPin(QStringLiteral("4711"), stored));
    setEveryPin(state);
}
BENCHMARK(BM_CheckPinEarlierForm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The manager check of a till with four managers: their hashes are checked side by side.
void BM_FourManagersSideBySide(benchmark::State &state) {
    QList<QString> stored;
    for (const char *pin : {"1111", "2222", "3333", "4711"})
        stored.append(vantro::hashPin(QString::fromLatin1(pin)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::firstMatchingPin(QStringLiteral("4711"), stored));
}
BENCHMARK(BM_FourManagersSideBySide)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_HashPin(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::hashPin(QStringLiteral("4711")));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
