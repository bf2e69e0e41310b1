// Project export of a whole plan, routing included: 100 blocks with about 150 wires within
// 300 ms, 500 blocks with about 800 wires within 2 s.
#include <benchmark/benchmark.h>

#include "support/random_diagram.hpp"
#include "transfer/lsc_export.hpp"
#include "transfer/vorlagen/vorlagen_erzeugen.hpp"

namespace {

using namespace gatterbau;

void exportPlan(benchmark::State& state) {
    const Diagram diagram = testing::randomDiagram(static_cast<std::size_t>(state.range(0)), 11);
    const Bytes vorlagen = lsc::vorlagenErzeugen();
    lsc::Ergebnis result;
    for (auto _ : state) {
        result = lsc::exportieren(diagram, vorlagen, 1.0);
        benchmark::DoNotOptimize(result);
    }
    state.counters["blocks"] = static_cast<double>(diagram.blocks.size());
    state.counters["wires"] = static_cast<double>(diagram.wires.size());
    state.counters["warnings"] = static_cast<double>(result.warnungen.size());
    state.counters["bytes"] = static_cast<double>(result.data.size());
}
BENCHMARK(exportPlan)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
