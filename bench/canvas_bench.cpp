// The canvas while simulating: 300 blocks and 400 wires in a 1600 x 1000 viewport at zoom 1,
// every wire changing its value on every tick. One repaint must take at most 10 ms (median) and
// 16 ms (95th percentile), the ticks must never route the wires again, and a hover move of the
// pointer must take at most 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/diagram_canvas.hpp"
#include "exposed.hpp"
#include "model/document.hpp"
#include "sample_stats.hpp"
#include "support/held_binding.hpp"

namespace {

using namespace gatterbau;
using gatterbau::bench::millisecondsOf;

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr std::size_t kWires = 400;
constexpr int kTicks = 600;

// A column of inputs, then columns of XOR gates; each gate fed from the column to its left,
// until there are 400 wires.
Diagram canvasPlan() {
    Diagram d;
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row)
            d.blocks.emplace_back(column == 0 ? BlockKind::input : BlockKind::xor_, 16 + column * 80.0, 24 + row * 64.0,
                                  column == 0 ? row + 1 : column * kRows + row);
    const auto at = [&](int column, int row) -> const Block& {
        return d.blocks[static_cast<std::size_t>(column * kRows + row % kRows)];
    };
    for (int column = 1; column < kColumns && d.wires.size() < kWires; ++column)
        for (int row = 0; row < kRows && d.wires.size() < kWires; ++row)
            for (int pin = 0; pin < 2 && d.wires.size() < kWires; ++pin)
                d.wires.emplace_back(PinRef(at(column - 1, row + pin).id, 0), PinRef(at(column, row).id, pin));
    return d;
}

struct Window : gatterbau::testing::HeldDiagram {
    EditorModel editor;
    std::unique_ptr<DiagramCanvas> canvas;

    Window() {
        diagram = canvasPlan();
        canvas = std::make_unique<DiagramCanvas>(binding(), editor);
        canvas->resize(1600, 1000);
        canvas->show();
        // The viewport itself is to measure 1600 x 1000, scroll bars aside.
        canvas->resize(QSize(1600, 1000) * 2 - canvas->viewport()->size());
        gatterbau::bench::waitUntilExposed(*canvas);
    }
};

// One repaint per driver tick, with every block's first output forced to the other value.
void BM_CanvasSimulatedRepaint(benchmark::State& state) {
    Window w;
    w.editor.startSimulation(w.diagram);
    w.canvas->viewport()->repaint();
    std::int64_t routings = 0;
    std::vector<double> samples;
    std::vector<double> frames[2];  // with every wire at 0, and at 1
    for (auto _ : state) {
        for (int tick = 0; tick < kTicks; ++tick) {
            for (const Block& block : w.diagram.blocks) w.editor.force(PinRef(block.id, 0), tick % 2);
            w.editor.tick(0.016);
            const auto key = w.editor.routeKey();
            samples.push_back(millisecondsOf([&] { w.canvas->viewport()->repaint(); }));
            frames[tick % 2].push_back(samples.back());
            if (w.editor.routeKey() != key) ++routings;
        }
    }
    state.counters["low_median_ms"] = gatterbau::bench::percentile(frames[0], 50);
    state.counters["lit_median_ms"] = gatterbau::bench::percentile(frames[1], 50);
    if (w.canvas->viewport()->size() != QSize(1600, 1000)) state.SkipWithError("viewport is not 1600 x 1000");
    if (w.canvas->gridRasterCount() == 0) state.SkipWithError("nothing was painted");
    state.counters["router_calls"] = static_cast<double>(routings);
    gatterbau::bench::reportMedianAndP95(state, samples);
    w.editor.stopSimulation();
}
BENCHMARK(BM_CanvasSimulatedRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// Hover moves while editing, over pins and between them; the repaint they ask for is not
// part of the move.
void BM_CanvasHoverMove(benchmark::State& state) {
    Window w;
    w.canvas->viewport()->repaint();
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < 2000; ++i) {
            const QPointF point(100 + (i * 37) % 1400, 40 + (i * 53) % 900);
            QMouseEvent move(QEvent::MouseMove, point, w.canvas->viewport()->mapToGlobal(point), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            samples.push_back(millisecondsOf([&] { QApplication::sendEvent(w.canvas->viewport(), &move); }));
        }
    }
    gatterbau::bench::reportMedianAndP95(state, samples);
}
BENCHMARK(BM_CanvasHoverMove)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
