#pragma once
// Order statistics of the samples a benchmark times itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace gatterbau::bench {

// The time since `start` in milliseconds, as the samples are kept.
inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The value below which `percent` % of the values lie; the values are reordered.
inline double percentile(std::vector<double>& values, int percent) {
    if (values.empty()) return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() * percent / 100);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Counters "median_ms" and "p95_ms" of samples in milliseconds.
inline void reportMedianAndP95(benchmark::State& state, std::vector<double> milliseconds) {
    state.counters["median_ms"] = percentile(milliseconds, 50);
    state.counters["p95_ms"] = percentile(milliseconds, 95);
}

}  // namespace gatterbau::bench
