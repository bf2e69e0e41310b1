// What a simulating window paints per frame, offscreen at its default size, at speed 1 in real
// time: the area of every paint event of every widget (`window_px_per_frame`) and of the
// canvas alone (`canvas_px_per_frame`), summed over their regions' rectangles and divided by the
// frames simulated meanwhile. The plans: example 5 with nothing changing but the clock, its
// running light running (switch I1 replaced by a constant high), and the dense 300-block plan.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>

#include <filesystem>

#include "examples/examples.hpp"
#include "model/document_file.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "support/fake_dialogs.hpp"
#include "support/running_light.hpp"

namespace {

using namespace gatterbau;

// Adds up the area of the paint events it sees.
class PaintArea final : public QObject {
public:
    explicit PaintArea(const QWidget* canvas) : canvas_(canvas) {}
    double window = 0;
    double canvas = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            double area = 0;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += static_cast<double>(r.width()) * r.height();
            window += area;
            if (watched == canvas_) canvas += area;
        }
        return false;
    }

private:
    const QWidget* canvas_;
};

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void simulate(benchmark::State& state, Diagram plan) {
    FakeDialogs dialogs;
    DocumentController controller(dialogs);
    ContentView& window = *controller.newDocument(std::move(plan));
    window.show();
    EditorModel& editor = window.editor();
    editor.startSimulation(window.diagram());
    // Routed, laid out and painted whole once before counting.
    runFor(500);
    PaintArea counted(window.canvas().viewport());
    qApp->installEventFilter(&counted);
    const std::int64_t firstFrame = editor.frame();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) runFor(1000);
    const double frames = static_cast<double>(editor.frame() - firstFrame);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    qApp->removeEventFilter(&counted);
    editor.stopSimulation();
    window.close();
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["window_px_per_frame"] = counted.window / frames;
    state.counters["canvas_px_per_frame"] = counted.canvas / frames;
    state.counters["viewport_px"] = static_cast<double>(window.canvas().viewport()->width()) *
                                    window.canvas().viewport()->height();
}

void BM_ExampleFiveIdle(benchmark::State& state) { simulate(state, Examples::runningLight()); }
void BM_RunningLight(benchmark::State& state) { simulate(state, testing::runningLightRunning()); }
void BM_Dense300(benchmark::State& state) {
    simulate(state, loadDiagram(std::filesystem::path(GATTERBAU_SOURCE_DIR) / "bench/data/dicht-300.gatterbau"));
}
BENCHMARK(BM_ExampleFiveIdle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningLight)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense300)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
