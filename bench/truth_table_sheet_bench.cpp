// The truth-table sheet with 10-input plans: switching the instant or the row filter of a
// 1024-row table, repaint included, at most 30 ms; the main thread's longest wait for a 5 ms
// timer while a table computes, under 50 ms; and the resident memory over 20 opens and closes
// of the sheet, which must stay flat.
#include <benchmark/benchmark.h>

// Before Qt, whose "signals" keyword would meet the plans' variable of that name.
#include "truth_table_plans.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "exposed.hpp"
#include "panels/truth_table_sheet.hpp"
#include "sample_stats.hpp"
#include "support/fake_dialogs.hpp"

namespace {

using namespace gatterbau;
using Filter = WahrheitstabelleSheet::Filter;

// Opens a sheet for `diagram`, shown on the offscreen screen, and waits for its table.
std::unique_ptr<WahrheitstabelleSheet> computedSheet(const Diagram& diagram, Dialogs& dialogs) {
    auto sheet = std::make_unique<WahrheitstabelleSheet>(diagram, "Bench", dialogs);
    sheet->open();
    gatterbau::bench::waitUntilExposed(*sheet);
    while (!sheet->tabelle() && !sheet->fehler()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    return sheet;
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One switch of the instant (forth and back through the table's instants) or of the filter,
// then the repaint it asked for.
void BM_SwitchMomentOrFilter(benchmark::State& state) {
    FakeDialogs dialogs;
    const auto sheet = computedSheet(gatterbau::bench::restlessPlan(), dialogs);
    if (!sheet->tabelle() || sheet->tabelle()->zeitpunkte.size() < 2) {
        state.SkipWithError("no table with several instants");
        return;
    }
    const auto instants = static_cast<std::int64_t>(sheet->tabelle()->zeitpunkte.size());
    const bool filters = state.range(0) == 1;
    std::int64_t step = 0;
    gatterbau::bench::timedSamples(state, [&] {
        ++step;
        if (filters) {
            sheet->setMoment(instants - 1);
            sheet->setFilter(WahrheitstabelleSheet::filterFaelle[static_cast<std::size_t>(step % 3)]);
        } else {
            sheet->setFilter(Filter::alle);
            sheet->setMoment(step % instants);
        }
        QApplication::processEvents();
    });
    state.counters["rows"] = static_cast<double>(sheet->tabelle()->zeilen.size());
    state.counters["instants"] = static_cast<double>(instants);
}

// The longest gap between two ticks of a 5 ms timer on the main thread while the sheet is open
// and its table computes on every core.
void BM_MainThreadGapWhileComputing(benchmark::State& state) {
    FakeDialogs dialogs;
    const Diagram plan = gatterbau::bench::restlessPlan();
    std::vector<double> longest;
    for (auto _ : state) {
        WahrheitstabelleSheet sheet(plan, "Bench", dialogs);
        double gap = 0;
        auto last = std::chrono::steady_clock::now();
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            gap = std::max(gap, gatterbau::bench::millisecondsSince(last));
            last = std::chrono::steady_clock::now();
        });
        timer.start();
        sheet.open();
        while (!sheet.tabelle() && !sheet.fehler()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        longest.push_back(gap);
    }
    state.counters["max_gap_ms"] = *std::max_element(longest.begin(), longest.end());
    gatterbau::bench::reportMedianAndP95(state, longest);
}

// Resident memory over 20 opens and closes of the sheet with a computed 1024-row table, after 20
// more that warm up what a process keeps once it is reached (the allocator's per-thread arenas
// for the worker threads, font and icon caches).
void BM_MemoryOverOpensAndCloses(benchmark::State& state) {
    FakeDialogs dialogs;
    const Diagram plan = gatterbau::bench::staticPlan();
    const auto openAndClose = [&] {
        auto sheet = computedSheet(plan, dialogs);
        sheet->close();
        sheet.reset();
        QApplication::processEvents();
    };
    for (auto _ : state) {
        const double start = residentMegabytes();
        for (int i = 0; i < 20; ++i) openAndClose();
        const double warm = residentMegabytes();
        for (int i = 0; i < 20; ++i) openAndClose();
        const double after = residentMegabytes();
        state.counters["rss_start_mb"] = start;
        state.counters["rss_warm_mb"] = warm;
        state.counters["rss_after_20_mb"] = after;
        state.counters["growth_over_20_mb"] = after - warm;
    }
}

}  // namespace

BENCHMARK(BM_SwitchMomentOrFilter)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_MainThreadGapWhileComputing)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemoryOverOpensAndCloses)->Unit(benchmark::kMillisecond)->Iterations(1);
