// The number of records a bench world is made with: `fallback`, or the number that the environment
// variable names, so that the same benchmarks run at a million records too
// (VANTRO_BENCH_PRODUCTS=1000000 build-bench/bench/search_bench).
#pragma once

#include <QtGlobal>

namespace vantro::bench {

inline int worldSize(const char *variable, int fallback) {
    bool ok = false;
    const int size = qEnvironmentVariableIntValue(variable, &ok);
    return ok && size > 0 ? size : fallback;
}

} // namespace vantro::bench
