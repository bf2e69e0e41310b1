#pragma once
// Two Modbus contenders measured in turns. On a shared machine whichever runs first wins by
// 10-20 %, so round r runs the first contender first when r is even and the second first when r
// is odd, and the figures are the spread of the per-round ratios, not one ratio of two runs.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sample_stats.hpp"

namespace gatterbau::bench {

struct Run {
    double requestsPerSecond = 0;
    std::vector<double> latenciesUs;  // every request of every connection
    bool failed = false;
};

// One request on a connection of its own; false when it failed.
using Request = std::function<bool()>;
// Opens a connection and returns its request; the connection lives as long as the request.
using Connect = std::function<Request()>;

// A libmodbus client connected to 127.0.0.1:port, closed and freed with its last owner; none
// when it cannot connect.
inline std::shared_ptr<modbus_t> libmodbusConnection(std::uint16_t port) {
    std::shared_ptr<modbus_t> context(modbus_new_tcp("127.0.0.1", port), [](modbus_t* c) {
        if (!c) return;
        modbus_close(c);
        modbus_free(c);
    });
    if (!context || modbus_connect(context.get()) != 0) return nullptr;
    return context;
}

// `connections` connections, each on a thread of its own, send `requestsEach` requests after a
// warm-up that is not timed; all start together, and the run lasts until the last one is done.
inline Run measure(int connections, int requestsEach, const Connect& connect, int warmUp = 200) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::vector<char> failed(static_cast<std::size_t>(connections), 0);
    std::latch ready(connections);
    std::latch go(1);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            const auto k = static_cast<std::size_t>(c);
            const Request request = connect();
            bool ok = static_cast<bool>(request);
            for (int w = 0; ok && w < warmUp; ++w) ok = request();
            latencies[k].reserve(static_cast<std::size_t>(requestsEach));
            ready.count_down();
            go.wait();
            for (int r = 0; ok && r < requestsEach; ++r) {
                const auto start = Clock::now();
                ok = request();
                latencies[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            failed[k] = !ok;
        });
    }
    ready.wait();
    const auto start = Clock::now();
    go.count_down();
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    Run run;
    run.requestsPerSecond = static_cast<double>(connections) * requestsEach / seconds;
    for (std::size_t c = 0; c < latencies.size(); ++c) {
        run.failed = run.failed || failed[c];
        run.latenciesUs.insert(run.latenciesUs.end(), latencies[c].begin(), latencies[c].end());
    }
    return run;
}

struct Contender {
    std::string name;  // prefix of its counters
    std::function<Run()> run;
};

// `rounds` runs of each contender in alternating order. Counters: first/second requests per
// second as ratio_min, ratio_median and ratio_max over the rounds; each contender's median
// requests per second and its p50 and p99 latency over all rounds' requests.
inline void interleave(benchmark::State& state, int rounds, const Contender& first, const Contender& second) {
    std::vector<double> ratios;
    std::vector<double> rates[2];
    std::vector<double> latencies[2];
    const Contender* contenders[2] = {&first, &second};
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double rate[2] = {0, 0};
            for (int turn = 0; turn < 2; ++turn) {
                const int k = round % 2 == 0 ? turn : 1 - turn;
                Run run = contenders[k]->run();
                if (run.failed) {
                    state.SkipWithError((contenders[k]->name + ": a request failed").c_str());
                    return;
                }
                rate[k] = run.requestsPerSecond;
                rates[k].push_back(run.requestsPerSecond);
                latencies[k].insert(latencies[k].end(), run.latenciesUs.begin(), run.latenciesUs.end());
            }
            ratios.push_back(rate[0] / rate[1]);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = percentile(ratios, 50);
    state.counters["ratio_max"] = ratios.back();
    for (int k = 0; k < 2; ++k) {
        const std::string& name = contenders[k]->name;
        state.counters[name + "_per_s"] = percentile(rates[k], 50);
        state.counters[name + "_p50_us"] = percentile(latencies[k], 50);
        state.counters[name + "_p99_us"] = percentile(latencies[k], 99);
    }
}

}  // namespace gatterbau::bench
