// `Gatterbau --export` as the tool server runs it: one process per file, start and end
// included. Each example to PDF, PNG and CSV, and a generated plan of 200 function blocks,
// 100 terminals and 300 wires. Counters: median and 95th percentile in milliseconds, and the
// child's peak resident memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "model/document_file.hpp"
#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "support/bare_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gatterbau;

// A folder for the outputs and the generated plan, removed when the program ends.
const fs::path& scratch() {
    static const bench::ScratchFolder folder("gatterbau-export-bench");
    return folder.path;
}

// Each round one child with the tool server's bare environment and silenced streams.
void measure(benchmark::State& state, const std::string& input, const std::string& format) {
    const std::string output = (scratch() / ("out." + format)).string();
    double peak = 0;
    const bool exported = bench::timedSamples(
        state,
        [&] {
            const gatterbau::testing::BareEnd end = gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", input, output});
            peak = std::max(peak, end.peakMegabytes);
            return end.status == 0;
        },
        true, "export failed");
    if (!exported) return;
    state.counters["peak_mb"] = peak;
    state.counters["bytes"] = static_cast<double>(fs::file_size(output));
}

// 100 terminals (24 inputs, 20 outputs, 56 flags), 200 gates in a grid between them, 300 wires:
// every gate fed by an input, every output and flag by a gate, and a chain through 24 gates;
// about 2900 × 1500 points, a picture of some 40 million pixels.
Diagram generatedPlan() {
    Diagram plan;
    plan.title = "Erzeugter Plan";
    std::vector<Uuid> inputs;
    std::vector<Uuid> sinks;
    std::vector<Uuid> gates;
    for (int i = 0; i < 24; ++i) inputs.push_back(plan.add(BlockKind::input, 0, i * 60.0).id);
    const std::array gateKinds{BlockKind::and_, BlockKind::or_, BlockKind::nand, BlockKind::nor, BlockKind::xor_};
    for (int i = 0; i < 200; ++i)
        gates.push_back(plan.add(gateKinds[static_cast<std::size_t>(i) % gateKinds.size()], 160.0 + (i % 20) * 120.0,
                                 (i / 20) * 110.0)
                            .id);
    for (int i = 0; i < 76; ++i)
        sinks.push_back(plan.add(i < 20 ? BlockKind::output : BlockKind::flag, 2680 + (i / 38) * 100.0, (i % 38) * 40.0).id);
    for (std::size_t i = 0; i < gates.size(); ++i) plan.connect(PinRef(inputs[i % inputs.size()], 0), PinRef(gates[i], 0));
    for (std::size_t i = 0; i < sinks.size(); ++i) plan.connect(PinRef(gates[i * 2], 0), PinRef(sinks[i], 0));
    for (std::size_t i = 0; i < 24; ++i) plan.connect(PinRef(gates[i], 0), PinRef(gates[i + 1], 1));
    return plan;
}

const std::string& generatedPlanFile() {
    static const std::string file = [] {
        const fs::path path = scratch() / "erzeugt.gatterbau";
        saveDiagram(generatedPlan(), path);
        return path.string();
    }();
    return file;
}

void BM_ExportExample(benchmark::State& state, const char* format) {
    measure(state, "beispiel:" + std::to_string(state.range(0)), format);
}

void BM_ExportGeneratedPlan(benchmark::State& state, const char* format) {
    const Diagram plan = generatedPlan();
    state.counters["blocks"] = static_cast<double>(plan.blocks.size());
    state.counters["wires"] = static_cast<double>(plan.wires.size());
    measure(state, generatedPlanFile(), format);
}

// Targets: an example at most 1 s in any format; the generated plan at most 3 s as PDF or
// PNG, 0.3 s as CSV, and at most 500 MB.
void timedChildren(benchmark::internal::Benchmark* bench) {
    bench->UseManualTime()->Unit(benchmark::kMillisecond);
}
void everyExample(benchmark::internal::Benchmark* bench) {
    timedChildren(bench->DenseRange(1, 5)->ArgName("beispiel")->Iterations(10));
}

BENCHMARK_CAPTURE(BM_ExportExample, pdf, "pdf")->Apply(everyExample);
BENCHMARK_CAPTURE(BM_ExportExample, png, "png")->Apply(everyExample);
BENCHMARK_CAPTURE(BM_ExportExample, csv, "csv")->Apply(everyExample);
BENCHMARK_CAPTURE(BM_ExportGeneratedPlan, pdf, "pdf")->Iterations(5)->Apply(timedChildren);
BENCHMARK_CAPTURE(BM_ExportGeneratedPlan, png, "png")->Iterations(5)->Apply(timedChildren);
BENCHMARK_CAPTURE(BM_ExportGeneratedPlan, csv, "csv")->Iterations(10)->Apply(timedChildren);

}  // namespace

BENCHMARK_MAIN();
