// Document JSON: decode + encode of a 1000-block, 1500-wire document.

#include <benchmark/benchmark.h>

#include "large_diagram.hpp"
#include "model/document_json.hpp"

namespace {

using namespace gatterbau;
using bench::largeDiagram;

void BM_DocumentRoundTrip(benchmark::State& state) {
    const std::string text = encodeDiagram(largeDiagram());
    for (auto _ : state) {
        Diagram diagram = decodeDiagram(text);
        std::string again = encodeDiagram(diagram);
        benchmark::DoNotOptimize(again);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()) * 2);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DocumentRoundTrip)->Unit(benchmark::kMillisecond);

void BM_DocumentDecode(benchmark::State& state) {
    const std::string text = encodeDiagram(largeDiagram());
    for (auto _ : state) benchmark::DoNotOptimize(decodeDiagram(text));
}
BENCHMARK(BM_DocumentDecode)->Unit(benchmark::kMillisecond);

void BM_DocumentEncode(benchmark::State& state) {
    const Diagram diagram = largeDiagram();
    for (auto _ : state) benchmark::DoNotOptimize(encodeDiagram(diagram));
}
BENCHMARK(BM_DocumentEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
