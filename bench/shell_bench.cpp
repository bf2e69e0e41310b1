// The disk watch's pass over a file nobody changed: it must cost one stat and no read.
#include <benchmark/benchmark.h>

#include "examples/examples.hpp"
#include "model/document_file.hpp"
#include "scratch_folder.hpp"
#include "shell/disk_watch.hpp"

namespace {

using namespace gatterbau;

// Saves a plan into a scratch folder, gives the watch that plan and the file's stamp as its
// reference, then times passes over the untouched file. The watch gets counting wrappers for file
// access, so a read or an adoption marks the run as failed.
void BM_DiskWatchUnchanged(benchmark::State& state) {
    const bench::ScratchFolder folder("shell-bench");
    const std::filesystem::path file = folder.path / "plan.gatterbau";
    const Diagram plan = Examples::runningLight();
    saveDiagram(plan, file);

    // The system's file access, counted.
    const FileAccess system = FileAccess::system();
    double stats = 0;
    double reads = 0;
    // The lambdas refer to `system` and both counters, so these must be declared before `watch` to
    // outlive it.
    FileAccess counted{[&](const std::filesystem::path& p) {
                           ++stats;
                           return system.stamp(p);
                       },
                       [&](const std::filesystem::path& p) {
                           ++reads;
                           return system.read(p);
                       }};
    DiskWatch watch(file, std::move(counted));
    // The stamp is taken after the save, so that it describes the file the passes look at.
    watch.setReference(plan, fileStamp(file));
    int adopted = 0;
    const DiskWatch::Window window{[&]() -> const Diagram& { return plan; }, [] { return false; },
                                   [&](Diagram) { ++adopted; }, {}};
    for (auto _ : state) watch.pass(window);
    if (adopted != 0) state.SkipWithError("an unchanged file was taken over");
    if (reads != 0) state.SkipWithError("an unchanged file was read");
    // The total is divided by the iterations: 1000 stats over 1000 passes show as 1.
    state.counters["stats_per_pass"] = benchmark::Counter(stats, benchmark::Counter::kAvgIterations);
    state.counters["reads_per_pass"] = benchmark::Counter(reads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiskWatchUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
