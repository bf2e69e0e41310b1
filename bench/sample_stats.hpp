#pragma once
// Order statistics of the samples a benchmark times itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace gatterbau::bench {

// The time since `start` in milliseconds, as the samples are kept.
inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The time `work` takes in milliseconds.
inline double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return millisecondsSince(start);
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

// One sample of `work` per round, then reportMedianAndP95; with `manualTime` the sample is also
// the round's time (for UseManualTime). A `work` returning false ends the benchmark unreported,
// skipped with `failure` unless it has already skipped with a reason of its own; then the result
// is false. Any other value it returns is freed after the sample, as a result kept in the loop
// would be.
template <class Work>
bool timedSamples(benchmark::State& state, Work work, bool manualTime = false, const char* failure = "failed") {
    using Result = std::invoke_result_t<Work&>;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_same_v<Result, bool>) {
            if (!work()) {
                if (!state.error_occurred()) state.SkipWithError(failure);
                return false;
            }
            samples.push_back(millisecondsSince(start));
        } else if constexpr (std::is_void_v<Result>) {
            work();
            samples.push_back(millisecondsSince(start));
        } else {
            const Result result = work();
            benchmark::DoNotOptimize(result);
            samples.push_back(millisecondsSince(start));
        }
        if (manualTime) state.SetIterationTime(samples.back() / 1000.0);
    }
    reportMedianAndP95(state, std::move(samples));
    return true;
}

}  // namespace gatterbau::bench
