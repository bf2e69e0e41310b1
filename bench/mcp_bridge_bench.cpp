// `ansehen` on example 5 through one running tool server, and its parts measured apart: the
// desktop program's start (exporting an empty plan), its export of the example, the shrinking of
// that picture and its Base64 text. Counters: median and 95th percentile in milliseconds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop_bridge.hpp"
#include "mcp/server_process.hpp"
#include "model/document_file.hpp"
#include "png_scale.hpp"
#include "sample_stats.hpp"
#include "support/bare_program.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using gatterbau::bench::millisecondsSince;

// A folder with an empty plan, example 5 and its picture as the desktop program draws it.
struct Scratch {
    fs::path folder;
    std::string empty, example, picture;
    Scratch() {
        char name[] = "/tmp/gatterbau-bridge-bench-XXXXXX";
        folder = ::mkdtemp(name);
        empty = (folder / "leer.gatterbau").string();
        example = (folder / "lauflicht.gatterbau").string();
        picture = (folder / "lauflicht.png").string();
        gatterbau::saveDiagram(gatterbau::Diagram{}, empty);
        gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", "beispiel:5", example});
        gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", example, picture});
    }
    ~Scratch() { fs::remove_all(folder); }
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

// Each round one manually timed sample.
template <typename Work>
void timed(benchmark::State& state, Work work) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            state.SkipWithError("failed");
            return;
        }
        samples.push_back(millisecondsSince(start));
        state.SetIterationTime(samples.back() / 1000.0);
    }
    gatterbau::bench::reportMedianAndP95(state, std::move(samples));
}

void BM_AnsehenThroughServer(benchmark::State& state) {
    gatterbau::testing::OpenServer server;
    const nlohmann::json args = {{"datei", scratch().example}};
    timed(state, [&] { return server.call(1, "ansehen", args).find(R"("type":"image")") != std::string::npos; });
}

bool exported(const std::string& input, const std::string& output) {
    return gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", input, output}).status == 0;
}

void BM_ProgramStartEmptyPlan(benchmark::State& state) {
    const std::string out = (scratch().folder / "leer.png").string();
    timed(state, [&] { return exported(scratch().empty, out); });
}

void BM_ProgramExportExample5(benchmark::State& state) {
    const std::string out = (scratch().folder / "out.png").string();
    timed(state, [&] { return exported(scratch().example, out); });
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
    timed(state, [&] { return !gatterbau::mcp::scaledPng(bytes, 1600).empty(); });
}

void BM_Base64(benchmark::State& state) {
    const std::string bytes = gatterbau::mcp::scaledPng(gatterbau::readFile(scratch().picture), 1600);
    state.counters["png_kb"] = static_cast<double>(bytes.size()) / 1024.0;
    timed(state, [&] { return !gatterbau::mcp::base64(bytes).empty(); });
}

// Target: the whole call at most 400 ms.
void manual(benchmark::internal::Benchmark* bench) { bench->UseManualTime()->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_AnsehenThroughServer)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ProgramStartEmptyPlan)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ProgramExportExample5)->Iterations(20)->Apply(manual);
BENCHMARK(BM_ShrinkPicture)->Iterations(20)->Apply(manual);
BENCHMARK(BM_Base64)->Iterations(50)->Apply(manual);

}  // namespace

BENCHMARK_MAIN();
