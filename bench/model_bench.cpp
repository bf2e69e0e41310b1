// Text rectangles and parameter summaries of every block of a 1000-block plan.

#include <benchmark/benchmark.h>

#include "large_diagram.hpp"
#include "model/geo.hpp"
#include "model/param_summary.hpp"

namespace {

using namespace gatterbau;

void BM_TextRectsAndSummaries(benchmark::State& state) {
    // Built before the timed loop, so constructing the plan does not count.
    const Diagram diagram = bench::largeDiagram();
    for (auto _ : state) {
        for (const auto& block : diagram.blocks) {
            // The results are otherwise unused, so the compiler could drop the work.
            benchmark::DoNotOptimize(Geo::textRects(block));
            benchmark::DoNotOptimize(ParamSummary::short_(block));
        }
    }
    // One item is one block with both calls; the 1000 is fixed here and must follow the plan's
    // block count.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_TextRectsAndSummaries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
