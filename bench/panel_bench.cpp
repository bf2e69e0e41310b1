// The simulation panel of a plan with 24 inputs, 20 outputs, 64 flags and 8 analog inputs and
// outputs: one frame of a running simulation (the driver's tick, the panel's refresh and the
// repaint of what changed) must take at most 2 ms, averaged over 600 frames. Two cases: only
// the time moves, and every input, output and flag changes on every frame.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exposed.hpp"
#include "model/document.hpp"
#include "panels/sim_panel.hpp"
#include "sample_stats.hpp"
#include "support/held_binding.hpp"

namespace {

using namespace gatterbau;

// Inputs drive the outputs and flags through wires, analog inputs the analog outputs, so
// switching the inputs changes every lamp in the next cycle.
Diagram plan() {
    Diagram d;
    const auto add = [&](BlockKind kind, int number, int column) {
        d.blocks.emplace_back(kind, column * 96.0, number * 48.0, number);
        return d.blocks.back().id;
    };
    std::vector<Uuid> inputs;
    for (int i = 1; i <= 24; ++i) inputs.push_back(add(BlockKind::input, i, 0));
    for (int q = 1; q <= 20; ++q) d.wires.emplace_back(PinRef(inputs[q - 1], 0), PinRef(add(BlockKind::output, q, 2), 0));
    for (int m = 1; m <= 64; ++m)
        d.wires.emplace_back(PinRef(inputs[(m - 1) % 24], 0), PinRef(add(BlockKind::flag, m, 3), 0));
    for (int a = 1; a <= 8; ++a)
        d.wires.emplace_back(PinRef(add(BlockKind::analogInput, a, 4), 0), PinRef(add(BlockKind::analogOutput, a, 5), 0));
    return d;
}

struct Panel : gatterbau::testing::HeldDiagram {
    EditorModel editor;
    std::unique_ptr<SimPanel> panel;

    Panel() {
        diagram = plan();
        editor.startSimulation(diagram);
        // Paused: the benchmark drives the frames itself.
        editor.setRunning(false);
        panel = std::make_unique<SimPanel>(binding(), editor);
        panel->resize(1380, 226);
        panel->show();
        gatterbau::bench::waitUntilExposed(*panel);
    }

    // One frame: 16 ms of simulated time, the redraw it raises, and the repaint.
    void frame() {
        editor.setRunning(true);
        editor.tick(0.016);
        editor.setRunning(false);
        QApplication::processEvents();
    }

    void switchInputs(bool on) {
        Simulator& sim = *editor.simCore();
        for (int i = 1; i <= 24; ++i) sim.set("I:I" + std::to_string(i), on ? 1 : 0);
        for (int a = 1; a <= 8; ++a) sim.set("AI:AI" + std::to_string(a), on ? 900 : 100);
    }
};

void runFrames(benchmark::State& state, bool everythingChanges) {
    Panel p;
    constexpr int kFrames = 600;
    double total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            if (everythingChanges) p.switchInputs(i % 2 == 0);
            total += gatterbau::bench::millisecondsOf([&] { p.frame(); });
            ++frames;
        }
    }
    state.counters["ms_per_frame"] = total / static_cast<double>(frames);
}

void BM_PanelFrameTimeOnly(benchmark::State& state) { runFrames(state, false); }
void BM_PanelFrameEverythingChanges(benchmark::State& state) { runFrames(state, true); }

}  // namespace

BENCHMARK(BM_PanelFrameTimeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PanelFrameEverythingChanges)->Unit(benchmark::kMillisecond)->Iterations(3);
