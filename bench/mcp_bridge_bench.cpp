// `ansehen` on example 5 through one running tool server, and its parts measured apart: the
// desktop program's start (exporting an empty plan), its export of the example, the shrinking of
// that picture, its Base64 text and the call's private folder. Counters: median and 95th percentile in milliseconds.

#include <benchmark/benchmark.h>

#include <string>

#include "call_folder.hpp"
#include "desktop_bridge.hpp"
#include "mcp/server_process.hpp"
#include "model/document_file.hpp"
#include "png_scale.hpp"
#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "support/bare_program.hpp"
#include "util/file_io.hpp"

namespace {

using gatterbau::bench::timedSamples;

// A folder with an empty plan, example 5 and its picture as the desktop program draws it.
struct Scratch {
    gatterbau::bench::ScratchFolder folder{"gatterbau-bridge-bench"};
    std::string empty = (folder.path / "leer.gatterbau").string();
    std::string example = (folder.path / "lauflicht.gatterbau").string();
    std::string picture = (folder.path / "lauflicht.png").string();
    Scratch() {
        gatterbau::saveDiagram(gatterbau::Diagram{}, empty);
        gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", "beispiel:5", example});
        gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", example, picture});
    }
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

// Each round one manually timed sample.
constexpr bool kManualTime = true;

void BM_AnsehenThroughServer(benchmark::State& state) {
    gatterbau::testing::OpenServer server;
    const nlohmann::json args = {{"datei", scratch().example}};
    timedSamples(
        state, [&] { return server.call(1, "ansehen", args).find(R"("type":"image")") != std::string::npos; },
        kManualTime);
}

bool exported(const std::string& input, const std::string& output) {
    return gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", input, output}).status == 0;
}

void BM_ProgramStartEmptyPlan(benchmark::State& state) {
    const std::string out = (scratch().folder.path / "leer.png").string();
    timedSamples(state, [&] { return exported(scratch().empty, out); }, kManualTime);
}

void BM_ProgramExportExample5(benchmark::State& state) {
    const std::string out = (scratch().folder.path / "out.png").string();
    timedSamples(state, [&] { return exported(scratch().example, out); }, kManualTime);
}

void BM_ShrinkPicture(benchmark::State& state) {
    const std::string bytes = gatterbau::readFile(scratch().picture);
    const auto image = gatterbau::mcp::decodePng(bytes);
    if (!image) {
        state.SkipWithError("no picture");
        return;
    }
    state.counters["source_width"] = image->width;
    state.counters["source_height"] = image->height;
    state.counters["source_kb"] = static_cast<double>(bytes.size()) / 1024.0;
    timedSamples(state, [&] { return !gatterbau::mcp::scaledPng(bytes, 1600).empty(); }, kManualTime);
}

void BM_Base64(benchmark::State& state) {
    const std::string bytes = gatterbau::mcp::scaledPng(gatterbau::readFile(scratch().picture), 1600);
    state.counters["png_kb"] = static_cast<double>(bytes.size()) / 1024.0;
    timedSamples(state, [&] { return !gatterbau::mcp::base64(bytes).empty(); }, kManualTime);
}

// The call's private folder: made, checked, held, read from and emptied, around each program
// start. Its share of a call.
void BM_CallFolder(benchmark::State& state) {
    timedSamples(
        state,
        [] {
            const gatterbau::mcp::CallFolder folder;
            return !folder.forProgram("bild.png").empty();
        },
        kManualTime);
}

// Target: the whole call at most 400 ms.
void manual(benchmark::internal::Benchmark* bench) { bench->UseManualTime()->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_AnsehenThroughServer)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ProgramStartEmptyPlan)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ProgramExportExample5)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ShrinkPicture)->Iterations(20)->Apply(manual);
BENCHMARK(BM_Base64)->Iterations(50)->Apply(manual);
BENCHMARK(BM_CallFolder)->Iterations(200)->Apply(manual);

}  // namespace

BENCHMARK_MAIN();
