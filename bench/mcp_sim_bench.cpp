// `simulieren` with one wait of 20,000 s on a 50-block plan: the wait's cap of 2,000,000 cycles
// plus the start cycle, the whole call (load, build, run, report). Median and 95th percentile
// in milliseconds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_stats.hpp"
#include "arguments.hpp"
#include "support/random_diagram.hpp"
#include "tool_table.hpp"

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

void BM_WaitAtTheCycleCap(benchmark::State& state) {
    char name[] = "/tmp/gatterbau-sim-bench-XXXXXX";
    const fs::path folder = ::mkdtemp(name);
    const fs::path file = folder / "plan.gatterbau";
    mcp::save(testing::randomDiagram(50, 7), file);
    const mcp::Json args = {{"datei", file.string()}, {"ablauf", {{{"setze", {{"I1", 1}}}, {"warte", 20000}}}}};

    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const mcp::Json answer = mcp::simulieren(args);
        benchmark::DoNotOptimize(answer);
        samples.push_back(bench::millisecondsSince(start));
    }
    fs::remove_all(folder);
    bench::reportMedianAndP95(state, std::move(samples));
    state.counters["blocks"] = 50;
}

}  // namespace

BENCHMARK(BM_WaitAtTheCycleCap)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK_MAIN();
