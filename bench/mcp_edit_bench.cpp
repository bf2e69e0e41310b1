// Tool calls on a 200-block, 300-wire plan through one running gatterbau-mcp, beside the
// router's own time for that plan (each changing call routes once, plan_lesen too).
// Every sample starts from the same plan file; medians and 95th percentiles in milliseconds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_stats.hpp"
#include "arguments.hpp"
#include "layout.hpp"
#include "mcp/server_process.hpp"
#include "router/router.hpp"
#include "support/random_diagram.hpp"

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

// The plan: the seeded column diagram cut to 200 blocks and its first 300 wires.
Diagram benchPlan() {
    Diagram diagram = testing::randomDiagram(200, 7);
    diagram.wires.resize(std::min<std::size_t>(diagram.wires.size(), 300));
    return diagram;
}

void report(benchmark::State& state, std::vector<double> samples) {
    bench::reportMedianAndP95(state, std::move(samples));
    state.counters["blocks"] = 200;
}

void routerOn(benchmark::State& state, const Diagram& plan) {
    bench::timedSamples(state, [&] { return Router::route(plan, {}, Size{}); });
    state.counters["blocks"] = 200;
    state.counters["wires"] = static_cast<double>(plan.wires.size());
}

void BM_RouterOnPlan(benchmark::State& state) { routerOn(state, benchPlan()); }
// anordnen routes the plan it has just arranged.
void BM_RouterOnArrangedPlan(benchmark::State& state) {
    Diagram plan = benchPlan();
    mcp::Layout::arrange(plan);
    routerOn(state, plan);
}

void BM_ArrangeInProcess(benchmark::State& state) {
    const Diagram plan = benchPlan();
    std::vector<double> samples;
    for (auto _ : state) {
        Diagram copy = plan;
        const auto start = std::chrono::steady_clock::now();
        mcp::Layout::arrange(copy);
        samples.push_back(bench::millisecondsSince(start));
    }
    report(state, std::move(samples));
}

// `more` beside "datei"; the request line is made once, outside the samples.
void toolCall(benchmark::State& state, const char* tool, const mcp::Json& more = mcp::Json::object()) {
    const fs::path file = fs::temp_directory_path() / ("gatterbau-bench-" + std::to_string(::getpid()) + ".gatterbau");
    const Diagram plan = benchPlan();
    mcp::Json args{{"datei", file.string()}};
    args.update(more);
    std::string line = testing::callLine(1, tool, args);
    line.pop_back();  // exchange adds the line feed
    testing::OpenServer server;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        mcp::save(plan, file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = server.exchange(line);
        if (answer.empty()) std::abort();
        samples.push_back(bench::millisecondsSince(start));
        if (answer.find("\"isError\":true") != std::string::npos) state.SkipWithError(answer.c_str());
    }
    fs::remove(file);
    report(state, std::move(samples));
}

void BM_SetOneBlock(benchmark::State& state) {
    toolCall(state, "baustein_setzen", {{"bausteine", mcp::Json::array({{{"art", "and"}}})}});
}
void BM_ReadPlan(benchmark::State& state) { toolCall(state, "plan_lesen"); }
void BM_Arrange(benchmark::State& state) { toolCall(state, "anordnen"); }

BENCHMARK(BM_RouterOnPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RouterOnArrangedPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ArrangeInProcess)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SetOneBlock)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReadPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Arrange)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
