// Painting a whole canvas: 300 blocks (five of each kind) and 400 wires into a 1600 x 1000
// image must take at most 8 ms, so that a simulation redraws at 60 frames a second with room
// for the rest of the frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/block_placement.hpp"
#include "model/catalog.hpp"
#include "model/document.hpp"
#include "paint/block_view.hpp"
#include "paint/paint_style.hpp"
#include "paint/wire_layer.hpp"
#include "router/router.hpp"
#include "sim/simulator.hpp"
#include "util/number_text.hpp"

namespace {

using namespace gatterbau;

constexpr std::size_t kCopies = 5;
constexpr std::size_t kWires = 400;
constexpr int kColumns = 20;

// Five blocks of every kind on a 20-column grid filling 1600 x 1000 points, and 400 wires as a
// drawn plan has them: each input fed from a near block to its left or in the row above whose
// first output takes the same signal.
Diagram paintPlan() {
    Diagram d;
    const auto& kinds = allBlockKinds();
    for (std::size_t i = 0; i < kinds.size() * kCopies; ++i) {
        const auto column = static_cast<double>(i % kColumns);
        const auto row = static_cast<double>(i / kColumns);
        Block block(kinds[i % kinds.size()], 16 + column * 80, 24 + row * 64, static_cast<std::int64_t>(i / kinds.size() + 1));
        if (i % 4 == 0) block.comment = "Pumpe " + numberText(static_cast<std::int64_t>(i));
        d.blocks.push_back(std::move(block));
    }
    const std::size_t n = d.blocks.size();
    constexpr std::size_t offsets[] = {1, 2, kColumns - 1, kColumns, kColumns + 1, 3, 2 * kColumns};
    for (std::size_t to = 0; to < n && d.wires.size() < kWires; ++to) {
        const auto& ins = info(d.blocks[to].kind).inputs;
        for (std::size_t pin = 0; pin < ins.size() && d.wires.size() < kWires; ++pin) {
            for (std::size_t k = 0; k < std::size(offsets); ++k) {
                const std::size_t offset = offsets[(k + pin) % std::size(offsets)];
                if (offset > to) continue;
                const Block& from = d.blocks[to - offset];
                const auto& outs = info(from.kind).outputs;
                if (outs.empty() || outs.front().type != ins[pin].type) continue;
                d.wires.emplace_back(PinRef(from.id, 0), PinRef(d.blocks[to].id, static_cast<std::int64_t>(pin)));
                break;
            }
        }
    }
    return d;
}

struct Canvas {
    Diagram diagram = paintPlan();
    Router::Result routes = Router::route(diagram, {}, {});
    QImage image{1600, 1000, QImage::Format_ARGB32_Premultiplied};
};

enum Layers { all, wiresOnly, blocksOnly };

void paintAll(Canvas& c, const Simulator* sim, Layers layers = all) {
    const paint::Colors colors = paint::Colors::current();
    c.image.fill(colors.paper);
    QPainter p(&c.image);
    if (layers != blocksOnly) paint::paintWires(p, paint::WireScene{c.diagram, c.routes, sim}, colors);
    if (layers == wiresOnly) return;
    // What the canvas hands the block views, so the figure is the canvas's.
    for (const Block& b : c.diagram.blocks)
        paint::paintBlock(p, b, canvas::blockViewFlags(b, false, sim != nullptr, sim), QPointF(b.x, b.y), colors);
}

void paintCanvas(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state) {
        paintAll(canvas, nullptr, static_cast<Layers>(state.range(0)));
        benchmark::DoNotOptimize(canvas.image.constBits());
    }
    state.counters["blocks"] = static_cast<double>(canvas.diagram.blocks.size());
    state.counters["wires"] = static_cast<double>(canvas.diagram.wires.size());
}
// Arg 0: everything, 1: the wire layer alone, 2: the blocks alone.
BENCHMARK(paintCanvas)->Arg(all)->Arg(wiresOnly)->Arg(blocksOnly)->Unit(benchmark::kMillisecond);

// The same while simulating: wires by value, lit pins and outputs, live texts.
void paintSimulatedCanvas(benchmark::State& state) {
    Canvas canvas;
    Simulator sim(canvas.diagram, Date{}, RandomSource(1));
    for (const Block& b : canvas.diagram.blocks)
        if (b.kind == BlockKind::input) sim.set(*b.address(), 1);
    sim.advance(2, 1000);
    for (auto _ : state) {
        paintAll(canvas, &sim);
        benchmark::DoNotOptimize(canvas.image.constBits());
    }
}
BENCHMARK(paintSimulatedCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
