// Document JSON: decode + encode of a 1000-block, 1500-wire document.

#include <benchmark/benchmark.h>

#include "model/document_json.hpp"
#include "util/number_text.hpp"

namespace {

using namespace gatterbau;

Diagram largeDiagram() {
    Diagram diagram;
    diagram.title = "Großer Plan";
    const auto& kinds = allBlockKinds();
    for (int i = 0; i < 1000; ++i) {
        const BlockKind kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        Block block(kind, (i % 40) * 96.0, (i / 40) * 80.0, i + 1);
        if (i % 7 == 0) block.comment = "Kommentar " + numberText(std::int64_t{i});
        diagram.blocks.push_back(std::move(block));
    }
    for (int i = 0; i < 1500; ++i) {
        const auto& from = diagram.blocks[static_cast<std::size_t>(i) % 1000];
        const auto& to = diagram.blocks[static_cast<std::size_t>(i * 7 + 1) % 1000];
        diagram.wires.emplace_back(PinRef(from.id, 0), PinRef(to.id, i % 4));
    }
    return diagram;
}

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
