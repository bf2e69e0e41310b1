// Routing whole plans, still and as a drag preview (the first function block moved by (96, 64)):
// the editor routes on every drag step and the tool server after every edit. The plans are the
// committed files under bench/data and tests/core/router/data.
//
// The source also builds against an older core whose `Router::Stats` has no split by level
// (bench/router-before-after does that); the split is then left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/document_file.hpp"
#include "router/router.hpp"
#include "support/random_diagram.hpp"
#include "support/route_digest.hpp"

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

template <class S>
void reportLevels(benchmark::State& state, const S& stats) {
    if constexpr (requires { stats.levels; }) {
        for (std::size_t level = 0; level < stats.levels.size(); ++level) {
            const auto& l = stats.levels[level];
            const std::string at = "L" + std::to_string(level);
            state.counters[at + "_attempts"] = static_cast<double>(l.attempts);
            state.counters[at + "_found"] = static_cast<double>(l.found);
            state.counters[at + "_nodes"] = static_cast<double>(l.nodes);
            state.counters[at + "_nodes_found"] = static_cast<double>(l.nodesFound);
            state.counters[at + "_ms"] = l.seconds * 1e3;
            state.counters[at + "_ms_found"] = l.secondsFound * 1e3;
            if constexpr (requires { l.enclosed; }) state.counters[at + "_enclosed"] = static_cast<double>(l.enclosed);
        }
        state.counters["proven_unroutable"] = static_cast<double>(stats.provenUnroutable);
        if constexpr (requires { stats.unreachableTargets; })
            state.counters["unreachable_targets"] = static_cast<double>(stats.unreachableTargets);
    }
}

void routePlan(benchmark::State& state, const Diagram& diagram, bool drag) {
    std::set<Uuid> moved;
    if (drag) {
        if (const Block* subject = testing::dragSubject(diagram)) moved.insert(subject->id);
    }
    const Size offset = drag ? testing::kDragOffset : Size{};
    Router::Stats stats;
    Router::Result result;
    for (auto _ : state) {
        stats = {};
        result = Router::route(diagram, moved, offset, &stats);
        benchmark::DoNotOptimize(result);
    }
    state.counters["wires"] = static_cast<double>(diagram.wires.size());
    state.counters["passes"] = static_cast<double>(stats.passes);
    state.counters["legs"] = static_cast<double>(stats.searchedLegs);
    state.counters["attempts"] = static_cast<double>(stats.attempts);
    state.counters["nodes"] = static_cast<double>(stats.expandedNodes);
    state.counters["unrouted"] = static_cast<double>(result.unrouted);
    state.counters["relaxed"] = static_cast<double>(result.relaxed);
    reportLevels(state, stats);
}

void registerPlans() {
    const fs::path root = GATTERBAU_SOURCE_DIR;
    for (const std::string& relative : testing::routerCorpus(root)) {
        const fs::path file = root / relative;
        const std::string name = file.filename().string();
        // The examples and the dense plans; the small test fixtures take microseconds.
        if (!name.starts_with("dicht-") && !name.starts_with("beispiel-")) continue;
        const Diagram diagram = loadDiagram(file);
        for (const bool drag : {false, true}) {
            const std::string name = "route/" + file.stem().string() + (drag ? "/drag" : "/still");
            benchmark::RegisterBenchmark(name.c_str(), [diagram, drag](benchmark::State& state) {
                routePlan(state, diagram, drag);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

// Seeded diagrams in columns, mostly wired left to right.
void routeRandomDiagram(benchmark::State& state) {
    routePlan(state, testing::randomDiagram(static_cast<std::size_t>(state.range(0)), 7), false);
}
BENCHMARK(routeRandomDiagram)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    registerPlans();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
