// Routing a whole diagram: the editor re-routes on every drag step, so 100 blocks must stay
// within a frame or two (20 ms) and 500 blocks within 250 ms.
#include <benchmark/benchmark.h>

#include "router/router.hpp"
#include "support/random_diagram.hpp"

namespace {

using namespace gatterbau;

void routeDiagram(benchmark::State& state) {
    const Diagram diagram = testing::randomDiagram(static_cast<std::size_t>(state.range(0)), 7);
    Router::Stats stats;
    Router::Result result;
    for (auto _ : state) {
        stats = {};
        result = Router::route(diagram, {}, {}, &stats);
        benchmark::DoNotOptimize(result);
    }
    state.counters["wires"] = static_cast<double>(diagram.wires.size());
    state.counters["passes"] = static_cast<double>(stats.passes);
    state.counters["unrouted"] = static_cast<double>(result.unrouted);
    state.counters["relaxed"] = static_cast<double>(result.relaxed);
    state.counters["nodes_per_leg"] =
        stats.searchedLegs > 0 ? static_cast<double>(stats.expandedNodes) / static_cast<double>(stats.searchedLegs) : 0;
    state.counters["attempts_per_leg"] =
        stats.searchedLegs > 0 ? static_cast<double>(stats.attempts) / static_cast<double>(stats.searchedLegs) : 0;
}
BENCHMARK(routeDiagram)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// A drag step: the same diagram with one column of blocks moved by a grid step.
void routeWhileDragging(benchmark::State& state) {
    const Diagram diagram = testing::randomDiagram(static_cast<std::size_t>(state.range(0)), 7);
    std::set<Uuid> moved;
    for (std::size_t i = 0; i < diagram.blocks.size(); i += 10) moved.insert(diagram.blocks[i].id);
    for (auto _ : state) benchmark::DoNotOptimize(Router::route(diagram, moved, {8, 16}));
}
BENCHMARK(routeWhileDragging)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
