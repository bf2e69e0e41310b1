// The editor model's hot paths on a 300-block, 400-wire plan (five blocks of each kind): a route
// cache hit, a pin hit test, pasting the whole plan and the driver's own work per tick.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "editor/editor_model.hpp"
#include "model/geo.hpp"

namespace gatterbau {
namespace {

Diagram editorPlan() {
    Diagram diagram;
    const auto& kinds = allBlockKinds();
    for (std::size_t i = 0; i < 5 * kinds.size(); ++i) {
        const double x = static_cast<double>(i % 20) * 120;
        const double y = static_cast<double>(i / 20) * 112;
        diagram.add(kinds[i % kinds.size()], x, y);
    }
    // Feeds one input after the other from the first block further along that it may be wired
    // to (another block whose first output has the input's signal type), until 400 wires stand.
    const std::size_t n = diagram.blocks.size();
    for (std::size_t to = 0; to < n && diagram.wires.size() < 400; ++to) {
        const Block& target = diagram.blocks[to];
        const std::size_t inputs = info(target.kind).inputs.size();
        for (std::size_t pin = 0; pin < inputs && diagram.wires.size() < 400; ++pin) {
            const PinRef input(target.id, static_cast<std::int64_t>(pin));
            for (std::size_t step = 1; step < n; ++step)
                if (diagram.connect(PinRef(diagram.blocks[(to * 7 + pin * 3 + step) % n].id, 0), input)) break;
        }
    }
    return diagram;
}

const Diagram& plan() {
    static const Diagram diagram = editorPlan();
    return diagram;
}

void routeCacheHit(benchmark::State& state) {
    EditorModel model;
    model.setRoutingBudget(std::chrono::minutes(1));  // the first call routes the plan whole
    model.setSelection({plan().blocks[40].id, plan().blocks[41].id});
    model.routes(plan());
    for (auto _ : state) benchmark::DoNotOptimize(&model.routes(plan()));
    state.counters["wires"] = static_cast<double>(plan().wires.size());
}
BENCHMARK(routeCacheHit)->Unit(benchmark::kMicrosecond);

void pinHitTest(benchmark::State& state) {
    EditorModel model;
    const Block& block = plan().blocks[150];
    const Point anchor = Geo::inputPoint(block, 0);
    const QPointF point(anchor.x + 3, anchor.y + 2);
    for (auto _ : state) benchmark::DoNotOptimize(model.pin(point, plan(), EditorModel::hoverRadius));
}
BENCHMARK(pinHitTest)->Unit(benchmark::kMicrosecond);

void paste300(benchmark::State& state) {
    EditorModel model;
    model.selectAll(plan());
    model.copy(plan());
    const EditorModel::Clip clip = *EditorModel::lastClip;
    for (auto _ : state) {
        state.PauseTiming();
        Diagram diagram = plan();
        state.ResumeTiming();
        model.paste(clip, diagram, 32);
        benchmark::DoNotOptimize(diagram.blocks.data());
    }
    state.counters["blocks"] = static_cast<double>(clip.blocks.size());
}
BENCHMARK(paste300)->Unit(benchmark::kMillisecond);

// Running, without a simulator: the elapsed-time rule and the redraw counter with one listener.
void driverTick(benchmark::State& state) {
    EditorModel model;
    std::int64_t seen = 0;
    QObject::connect(&model, &EditorModel::frameChanged, [&] { seen = model.frame(); });
    model.setSimulating(true);
    model.setRunning(true);
    for (auto _ : state) model.tick(0.016);
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(driverTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gatterbau
