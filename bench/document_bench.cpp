// Document JSON: decode + encode of a 1000-block, 1500-wire document, and its save over the
// file it replaces.

#include <benchmark/benchmark.h>

#include "large_diagram.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "scratch_folder.hpp"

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

// A save over an existing file: encoding, the looks at the file, the temporary file with its
// flush to disk, and the rename; through a link, the link is followed as well.
void BM_DocumentSave(benchmark::State& state) {
    const bench::ScratchFolder scratch("gatterbau-save");
    const Diagram diagram = largeDiagram();
    const auto file = scratch.path / "plan.gatterbau";
    const auto link = scratch.path / "verweis.gatterbau";
    saveDiagram(diagram, file);
    std::filesystem::create_symlink(file, link);
    const auto& target = state.range(0) == 0 ? file : link;
    for (auto _ : state) saveDiagram(diagram, target);
}
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
