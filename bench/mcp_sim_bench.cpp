// `simulieren` with one wait of 20,000 s on a 50-block plan: the wait's cap of 2,000,000 cycles
// plus the start cycle, the whole call (load, build, run, report). Median and 95th percentile
// in milliseconds.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "arguments.hpp"
#include "support/random_diagram.hpp"
#include "tool_table.hpp"

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

void BM_WaitAtTheCycleCap(benchmark::State& state) {
    const bench::ScratchFolder folder("gatterbau-sim-bench");
    const fs::path file = folder.path / "plan.gatterbau";
    mcp::save(testing::randomDiagram(50, 7), file);
    const mcp::Json args = {{"datei", file.string()}, {"ablauf", {{{"setze", {{"I1", 1}}}, {"warte", 20000}}}}};

    bench::timedSamples(state, [&] { return mcp::simulieren(args); });
    state.counters["blocks"] = 50;
}

}  // namespace

BENCHMARK(BM_WaitAtTheCycleCap)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK_MAIN();
