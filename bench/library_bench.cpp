// The library's search per keystroke: "Verz" typed letter by letter and taken back again,
// each step filtering the palette and repainting its list in a 260 x 800 sidebar. A keystroke
// must take at most 5 ms (median).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>

#include <vector>

#include "exposed.hpp"
#include "library/library_view.hpp"
#include "model/document.hpp"
#include "sample_stats.hpp"
#include "support/held_binding.hpp"

namespace {

using namespace gatterbau;

void BM_LibraryFilterKeystroke(benchmark::State& state) {
    gatterbau::testing::HeldDiagram held;
    EditorModel editor;
    LibraryView view(held.binding(), editor);
    view.resize(260, 800);
    view.show();
    gatterbau::bench::waitUntilExposed(view);
    const std::vector<QString> steps = {"V", "Ve", "Ver", "Verz", "Ver", "Ve", "V", ""};
    std::vector<double> samples;
    std::size_t shown = 0;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            for (const QString& text : steps) {
                const auto start = std::chrono::steady_clock::now();
                view.searchField().setText(text);
                view.list().viewport()->repaint();
                samples.push_back(gatterbau::bench::millisecondsSince(start));
                if (text == "Verz") shown = view.shownSections().size();
            }
        }
    }
    if (shown != 1) state.SkipWithError("\"Verz\" should leave only the timers");
    gatterbau::bench::reportMedianAndP95(state, samples);
}
BENCHMARK(BM_LibraryFilterKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
