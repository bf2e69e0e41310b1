// The truth table over 1024 input combinations, on 1, 2, 4 and 8 threads (wall time), and what a
// row's simulator costs when it is compiled afresh or copied from one compiled simulator.
// After the runs a summary gives each plan's speed-up over one thread. The CPU column counts all
// threads, so CPU / (threads x time) well below 1 shows threads that waited for a core.
//
// Targets on 8 threads: the static plan within 15 ms, the plan that never settles within 0.5 s,
// and a speed-up of at least 0.75 x threads for the latter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/document.hpp"
#include "sim/simulator.hpp"
#include "sim/wahrheitstabelle.hpp"
#include "truth_table_plans.hpp"
#include "util/number_text.hpp"

namespace {

using namespace gatterbau;
using gatterbau::bench::restlessPlan;
using gatterbau::bench::staticPlan;

void runTable(benchmark::State& state, const Diagram& diagram) {
    const auto threads = static_cast<unsigned>(state.range(0));
    double dauer = 0;
    for (auto _ : state) {
        auto table = Wahrheitstabelle::berechnen(diagram, {}, threads);
        dauer = table.dauer;
        benchmark::DoNotOptimize(table);
    }
    state.counters["dauer_s"] = dauer;
}

// Both plans run alike, so that the summary can set their thread counts side by side.
void overThreads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

void BM_TruthTable_Static10In100Gates(benchmark::State& state) {
    static const Diagram diagram = staticPlan();
    runTable(state, diagram);
}
BENCHMARK(BM_TruthTable_Static10In100Gates)->Apply(overThreads);

void BM_TruthTable_NeverSettles10In(benchmark::State& state) {
    static const Diagram diagram = restlessPlan();
    runTable(state, diagram);
}
BENCHMARK(BM_TruthTable_NeverSettles10In)->Apply(overThreads);

// One row's simulator for the static plan: compiled from the diagram ...
void BM_RowSimulator_Compile(benchmark::State& state) {
    const auto diagram = std::make_shared<const Diagram>(staticPlan());
    std::uint64_t seed = 0;
    for (auto _ : state) {
        Simulator simulator(diagram, Date{}, RandomSource(++seed));
        benchmark::DoNotOptimize(simulator);
    }
}
BENCHMARK(BM_RowSimulator_Compile)->Unit(benchmark::kMicrosecond);

// ... or copied from one compiled simulator, as the truth table does.
void BM_RowSimulator_Copy(benchmark::State& state) {
    const Simulator compiled(staticPlan(), Date{}, RandomSource(0));
    std::uint64_t seed = 0;
    for (auto _ : state) {
        Simulator simulator = compiled.copy(RandomSource(++seed));
        benchmark::DoNotOptimize(simulator);
    }
}
BENCHMARK(BM_RowSimulator_Copy)->Unit(benchmark::kMicrosecond);

// Prints the runs as usual and keeps the truth-table times by plan and thread count.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string& family = run.run_name.function_name;
            if (family.find("TruthTable") == std::string::npos) continue;
            const std::string& args = run.run_name.args;  // "threads:N"
            const auto threads = parseInt64(args.substr(args.find(':') + 1));
            if (threads) times_[family][*threads].push_back(run.GetAdjustedRealTime());
        }
    }

    void summary() const {
        std::string text = "\nSpeed-up over one thread (wall time, median of the repetitions):\n";
        for (const auto& [family, byThreads] : times_) {
            auto one = byThreads.find(1);
            if (one == byThreads.end()) continue;
            const double base = median(one->second);
            text += family + ": 1 thread " + fixedText(base, 2) + " ms";
            for (const auto& [threads, times] : byThreads) {
                if (threads == 1) continue;
                const double speedUp = base / median(times);
                text += "; " + numberText(threads) + " threads " + fixedText(median(times), 2) + " ms, x" +
                        fixedText(speedUp, 2) + " (" + fixedText(speedUp / static_cast<double>(threads), 2) +
                        " per thread)";
            }
            text += "\n";
        }
        std::fputs(text.c_str(), stdout);
    }

private:
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::map<std::int64_t, std::vector<double>>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
