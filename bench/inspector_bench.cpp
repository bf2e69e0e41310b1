// The inspector column in a 300-block plan: selecting a block must build its inspector in at
// most 30 ms (a PI controller, a weekly timer, a message text); while a simulation runs, one tick
// must update the selected PI controller's inspector, its 600-sample trend chart included, in at
// most 2 ms. Both report the median and 95th percentile of their samples.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <vector>

#include "exposed.hpp"
#include "inspector/block_inspector.hpp"
#include "inspector/inspector_view.hpp"
#include "model/document.hpp"
#include "sample_stats.hpp"
#include "support/held_binding.hpp"

namespace {

using namespace gatterbau;

// 300 blocks, every kind in turn, so each of the measured kinds is there several times.
Diagram plan() {
    Diagram d;
    const auto& kinds = allBlockKinds();
    for (int i = 0; i < 300; ++i)
        d.blocks.emplace_back(kinds[static_cast<std::size_t>(i) % kinds.size()], (i % 20) * 96.0, (i / 20) * 80.0,
                              i / static_cast<int>(kinds.size()) + 1);
    return d;
}

struct Window : gatterbau::testing::HeldDiagram {
    EditorModel editor;
    std::unique_ptr<InspectorView> view;

    Window() {
        diagram = plan();
        view = std::make_unique<InspectorView>(binding(), editor);
        view->resize(310, 860);
        view->show();
        gatterbau::bench::waitUntilExposed(*view);
    }
    const Uuid& first(BlockKind kind) const {
        for (const Block& block : diagram.blocks)
            if (block.kind == kind) return block.id;
        std::abort();
    }
};

// Selecting the block, then the layout and the first paint of its inspector.
void BM_SelectBuildsBlockInspector(benchmark::State& state) {
    const auto kind = static_cast<BlockKind>(state.range(0));
    Window w;
    const Uuid& id = w.first(kind);
    std::vector<double> samples;
    for (auto _ : state) {
        w.editor.setSelection({});
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        w.editor.setSelection({id});
        // Paints what the change marked dirty, as the window's next frame would.
        QApplication::processEvents();
        samples.push_back(gatterbau::bench::millisecondsSince(start));
        if (!w.view->blockInspector()) state.SkipWithError("no block inspector");
    }
    gatterbau::bench::reportMedianAndP95(state, std::move(samples));
}
BENCHMARK(BM_SelectBuildsBlockInspector)
    ->Arg(static_cast<int>(BlockKind::piController))
    ->Arg(static_cast<int>(BlockKind::weeklyTimer))
    ->Arg(static_cast<int>(BlockKind::messageText))
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// One driver tick with a PI controller selected whose trend holds its full 600 samples.
void BM_TickUpdatesPiInspector(benchmark::State& state) {
    Window w;
    const Uuid id = w.first(BlockKind::piController);
    w.editor.startSimulation(w.diagram);
    w.editor.setSelection({id});
    w.editor.runFor(120);  // one sample every 10 cycles: the ring is full
    QApplication::processEvents();
    if (w.editor.simCore()->trend(id).size() < 600) state.SkipWithError("trend not full");
    gatterbau::bench::timedSamples(state, [&] {
        w.editor.tick(0.016);
        // Paints what the change marked dirty, as the window's next frame would.
        QApplication::processEvents();
    });
    if (!w.view->blockInspector() || !w.view->blockInspector()->liveSection()) state.SkipWithError("no live section");
    w.editor.stopSimulation();
}
BENCHMARK(BM_TickUpdatesPiInspector)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
