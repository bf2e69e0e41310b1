// Keypad entry guide of the 1000-block benchmark plan.

#include <benchmark/benchmark.h>

#include "large_diagram.hpp"
#include "transfer/logo_eingabe.hpp"

namespace {

// The plan is built before the loop, so only creating the guide is timed; DoNotOptimize keeps its
// unused result from being optimized away.
void BM_KeypadGuide(benchmark::State& state) {
    const gatterbau::Diagram diagram = gatterbau::bench::largeDiagram();
    for (auto _ : state) benchmark::DoNotOptimize(gatterbau::LogoEingabe::erstellen(diagram));
}
BENCHMARK(BM_KeypadGuide)->Unit(benchmark::kMillisecond);

void BM_KeypadGuideMarkdown(benchmark::State& state) {
    const gatterbau::Diagram diagram = gatterbau::bench::largeDiagram();
    // Made once outside the loop, so the timing covers the Markdown text alone.
    const auto anleitung = gatterbau::LogoEingabe::erstellen(diagram);
    for (auto _ : state) benchmark::DoNotOptimize(gatterbau::LogoEingabe::markdown(anleitung, diagram.title));
}
BENCHMARK(BM_KeypadGuideMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
