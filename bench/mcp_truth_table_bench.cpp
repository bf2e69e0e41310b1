// The wahrheitstabelle tool against the core's own computation of the same table, on the static
// and the never-settling 10-input plans. The tool adds reading the plan file and the text.
// Each round runs both, the first one first in even rounds and the other in odd rounds, so a
// busy machine weighs on both alike. Medians and 95th percentiles in milliseconds, and of the
// tool's time over the core's within a round; the target is a median ratio of at most 1.2.
// Reading the plan file is timed apart as well, since it costs about a millisecond on its own.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "arguments.hpp"
#include "sim/wahrheitstabelle.hpp"
#include "tool_table.hpp"
#include "truth_table_plans.hpp"

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

double median(std::vector<double>& samples) { return bench::percentile(samples, 50); }
double p95(std::vector<double>& samples) { return bench::percentile(samples, 95); }

void toolAgainstCore(benchmark::State& state, const Diagram& plan) {
    const bench::ScratchFolder folder("gatterbau-tt-bench");
    const fs::path file = folder.path / "plan.gatterbau";
    mcp::save(plan, file);
    const mcp::Json args{{"datei", file.string()}};

    std::vector<double> core;
    std::vector<double> tool;
    std::vector<double> reading;  // the plan file alone, which the tool reads before computing
    std::size_t answerBytes = 0;
    const auto runCore = [&] {
        core.push_back(bench::millisecondsOf([&] {
            auto table = Wahrheitstabelle::berechnen(plan);
            benchmark::DoNotOptimize(table);
        }));
    };
    const auto runTool = [&] {
        tool.push_back(bench::millisecondsOf([&] {
            const mcp::Json answer = mcp::wahrheitstabelle(args);
            answerBytes = answer.get_ref<const std::string&>().size();
        }));
    };
    for (auto _ : state) {
        if (core.size() % 2 == 0) {
            runCore();
            runTool();
        } else {
            runTool();
            runCore();
        }
        reading.push_back(bench::millisecondsOf([&] { benchmark::DoNotOptimize(mcp::load(file)); }));
    }

    // Paired by round, so that load that comes and goes cancels out of the ratio.
    std::vector<double> ratios;
    std::vector<double> beyondReading;
    for (std::size_t r = 0; r < core.size(); ++r) {
        ratios.push_back(tool[r] / core[r]);
        beyondReading.push_back(tool[r] / (core[r] + reading[r]));
    }
    state.counters["core_median_ms"] = median(core);
    state.counters["core_p95_ms"] = p95(core);
    state.counters["tool_median_ms"] = median(tool);
    state.counters["tool_p95_ms"] = p95(tool);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_p95"] = p95(ratios);
    state.counters["read_median_ms"] = median(reading);
    state.counters["ratio_over_core_and_read"] = median(beyondReading);
    state.counters["answer_kB"] = static_cast<double>(answerBytes) / 1000;
}

void BM_ToolAgainstCore_Static10In100Gates(benchmark::State& state) {
    toolAgainstCore(state, gatterbau::bench::staticPlan());
}
void BM_ToolAgainstCore_NeverSettles10In(benchmark::State& state) {
    toolAgainstCore(state, gatterbau::bench::restlessPlan());
}

BENCHMARK(BM_ToolAgainstCore_Static10In100Gates)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ToolAgainstCore_NeverSettles10In)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
