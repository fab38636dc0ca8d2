// The cost of one PIN check, which the iteration count of the PIN hash is tuned to (about 20 ms).
#include "models/pin_hash.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckPin(benchmark::State &state) {
    const QString stored = vantro::hashPin(QStringLiteral("4711"));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::checkPin(QStringLiteral("4711"), stored));
}
BENCHMARK(BM_CheckPin)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HashPin(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantro::hashPin(QStringLiteral("4711")));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
