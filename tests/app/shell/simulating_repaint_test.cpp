// What a simulating window paints: a frame without visible change paints nothing on the canvas
// outside the status capsule, one lamp going on repaints around its blocks and wire only, and
// what the window's backing store holds after many partial repaints equals a fresh rendering of
// the same state, scrolled and zoomed, light and dark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "canvas/diagram_canvas.hpp"
#include "examples/examples.hpp"
#include "model/geo.hpp"
#include "panels/sim_panel.hpp"
#include "shell/sim_banner.hpp"
#include "shell_fixture.hpp"
#include "support/colour_test.hpp"
#include "support/diagram_builder.hpp"
#include "support/running_light.hpp"

namespace gatterbau {
namespace {

// The regions of the paint events a widget gets.
class PaintRegions final : public QObject {
public:
    explicit PaintRegions(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintRegions() override { widget_->removeEventFilter(this); }
    std::vector<QRegion> regions;

    QRegion all() const {
        QRegion sum;
        for (const QRegion& r : regions) sum += r;
        return sum;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

private:
    QWidget* widget_;
};

class SimulatingRepaintTest : public ::testing::Test, protected testing::Shell {
protected:
    // A block's frame in the canvas viewport's coordinates.
    static QRect onViewport(ContentView& window, const Block& block) {
        DiagramCanvas& canvas = window.canvas();
        const Rect f = Geo::frame(block);
        const double zoom = window.editor().zoom();
        const QPointF scrolled(canvas.horizontalScrollBar()->value(), canvas.verticalScrollBar()->value());
        return QRectF(QPointF(f.x, f.y) * zoom - scrolled, QSizeF(f.width, f.height) * zoom).toAlignedRect();
    }

    // The pixels of `part` as the window's backing store holds them.
    static QImage onScreen(ContentView& window, QWidget& part) {
        const QImage whole = window.screen()->grabWindow(window.winId()).toImage();
        return whole.copy(QRect(part.mapTo(&window, QPoint(0, 0)), part.size())).convertToFormat(QImage::Format_RGB32);
    }

    // Qt's antialiasing rasteriser may round a shape's edge one level apart when it is drawn
    // under a smaller clip; a stale pixel differs by far more.
    static bool near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
    }

    static void expectScreenMatchesGrab(ContentView& window, const char* when) {
        SCOPED_TRACE(when);
        QTest::qWait(40);
        for (QWidget* part : {static_cast<QWidget*>(&window.canvas()), static_cast<QWidget*>(window.simPanel())}) {
            SCOPED_TRACE(part == &window.canvas() ? "canvas" : "panel");
            const QImage fresh = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage held = onScreen(window, *part);
            ASSERT_EQ(fresh.size(), held.size());
            int differing = 0;
            for (int y = 0; y < fresh.height(); ++y)
                for (int x = 0; x < fresh.width(); ++x) differing += !near(fresh.pixel(x, y), held.pixel(x, y));
            EXPECT_EQ(differing, 0);
        }
    }
};

// Example 5 with nothing changing but the clock: for a second, the canvas paints only beneath
// the capsule, where the dot breathes.
TEST_F(SimulatingRepaintTest, FramesWithoutVisibleChangeLeaveTheCanvasAloneOutsideTheBanner) {
    ContentView& window = shown(Examples::runningLight());
    window.editor().startSimulation(window.diagram());
    QTest::qWait(300);
    DiagramCanvas& canvas = window.canvas();
    const QRect banner = window.banner().geometry().translated(-canvas.viewport()->pos());
    PaintRegions painted(canvas.viewport());
    const std::int64_t first = window.editor().frame();
    QTest::qWait(1000);
    EXPECT_GT(window.editor().frame() - first, 30);
    EXPECT_TRUE((painted.all() - QRegion(banner)).isEmpty()) << painted.all().boundingRect().x() << ","
                                                             << painted.all().boundingRect().y() << " "
                                                             << painted.all().boundingRect().width() << "x"
                                                             << painted.all().boundingRect().height();
    window.editor().stopSimulation();
}

// I1 wired to Q1, an AND far away: switching I1 on repaints I1, Q1 and the wire between them,
// and neither the far block nor most of the viewport.
TEST_F(SimulatingRepaintTest, OneLampGoingOnRepaintsAroundItsBlocksAndWire) {
    testing::DiagramBuilder b;
    const Uuid input = b.add(BlockKind::input, 1, 96, 96);
    const Uuid output = b.add(BlockKind::output, 1, 400, 96);
    const Uuid far = b.add(BlockKind::and_, 0, 800, 480);
    b.wire(input, 0, output, 0);
    ContentView& window = shown(b.diagram());
    EditorModel& editor = window.editor();
    editor.startSimulation(window.diagram());
    editor.setRunning(false);
    // The first cycles light the far block's open inputs.
    editor.stepCycles(3);
    QTest::qWait(100);
    DiagramCanvas& canvas = window.canvas();
    PaintRegions painted(canvas.viewport());
    // Paused: the switch takes effect with the next cycle.
    editor.setInput("I:I1", 1);
    editor.stepCycles(1);
    QTest::qWait(50);
    const QRegion region = painted.all();
    const Diagram& plan = window.diagram();
    // Whole frames: QRegion::contains(QRect) tells an overlap only.
    EXPECT_TRUE((QRegion(onViewport(window, *plan.block(input))) - region).isEmpty());
    EXPECT_TRUE((QRegion(onViewport(window, *plan.block(output))) - region).isEmpty());
    EXPECT_FALSE(region.intersects(onViewport(window, *plan.block(far))));
    // The wire runs straight between the pins, both at the same height.
    const Point from = Geo::outputPoint(*plan.block(input), 0);
    const Point to = Geo::inputPoint(*plan.block(output), 0);
    const double zoom = editor.zoom();
    EXPECT_TRUE(region.contains(QPointF((from.x + to.x) / 2 * zoom, from.y * zoom).toPoint()));
    double area = 0;
    for (const QRect& r : region) area += double(r.width()) * r.height();
    EXPECT_LT(area, 0.2 * canvas.viewport()->width() * canvas.viewport()->height());
    editor.stopSimulation();
}

// Frames that change values only lay nothing out: for a second of the running light, with a
// pulse generator selected so that the inspector shows its live values, no widget is moved, resized,
// shown or hidden, and no layout is asked for.
TEST_F(SimulatingRepaintTest, FramesThatChangeValuesLayNothingOut) {
    ContentView& window = shown(testing::runningLightRunning());
    EditorModel& editor = window.editor();
    editor.startSimulation(window.diagram());
    for (const Block& block : window.diagram().blocks)
        if (block.kind == BlockKind::asyncPulse) editor.setSelection({block.id});
    ASSERT_EQ(editor.selection().size(), 1U);
    // Past a second the cycle count has three digits for the next nine seconds: a count that
    // grows a digit is the one change that may lay out again.
    QTest::qWait(1300);
    struct Counter final : QObject {
        std::map<QString, int> seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                ++seen[QString::fromLatin1(watched->metaObject()->className()) + " " +
                       QString::number(int(event->type()))];
                break;
            default: break;
            }
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    const std::int64_t first = editor.frame();
    QTest::qWait(1000);
    qApp->removeEventFilter(&counter);
    EXPECT_GT(editor.frame() - first, 30);
    for (const auto& [what, count] : counter.seen) ADD_FAILURE() << what.toStdString() << ": " << count;
    editor.stopSimulation();
}

// The running light runs through many frames, each repainting a few places; then paused, the
// window's own pixels equal a fresh rendering, also after scrolling and zooming while running.
TEST_F(SimulatingRepaintTest, BackingStoreEqualsAFreshRenderingAfterPartialRepaints) {
    const QPalette light = QApplication::palette();
    const QPalette dark = testing::darkPalette();
    for (const QPalette* palette : {&light, &dark}) {
        for (const double zoom : {1.0, 2.0}) {
            SCOPED_TRACE(palette == &dark ? "dark" : "light");
            SCOPED_TRACE(zoom);
            QApplication::setPalette(*palette);
            ContentView& window = shown(testing::runningLightRunning());
            EditorModel& editor = window.editor();
            editor.setZoom(zoom);
            editor.startSimulation(window.diagram());
            // Paused, the dot is steady; frames come from the steps below.
            editor.setRunning(false);
            const auto run = [&](int frames) {
                for (int i = 0; i < frames; ++i) {
                    editor.runFor(0.07);
                    QCoreApplication::processEvents();
                }
            };
            run(60);
            expectScreenMatchesGrab(window, "after frames");
            window.canvas().horizontalScrollBar()->setValue(120);
            window.canvas().verticalScrollBar()->setValue(40);
            run(30);
            expectScreenMatchesGrab(window, "scrolled");
            editor.setZoom(zoom * 0.75);
            run(30);
            expectScreenMatchesGrab(window, "zoomed");
            editor.stopSimulation();
            window.close();
        }
    }
    QApplication::setPalette(light);
}

// Where the pixel ratio is fractional (a desktop scaled to 125 %), rectangles of the canvas
// begin inside device pixels: after many partial repaints of the running light, the window's
// pixels equal those of a full repaint. Runs in a real window (the gui label sets the scale);
// elsewhere it is skipped, as the offscreen platform grabs no scaled window.
TEST_F(SimulatingRepaintTest, FractionalPixelRatioRepaintsMatchAFullRepaint) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a real window with a fractional pixel ratio";
    ContentView& window = shown(testing::runningLightRunning());
    const double ratio = window.devicePixelRatioF();
    if (ratio == std::floor(ratio)) GTEST_SKIP() << "pixel ratio " << ratio;
    EditorModel& editor = window.editor();
    editor.startSimulation(window.diagram());
    editor.setRunning(false);
    // The library's fade into its simulating look is over.
    QTest::qWait(400);
    const auto screenImage = [&] {
        QTest::qWait(60);
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const double zoom : {1.0, 1.3}) {
        SCOPED_TRACE(zoom);
        editor.setZoom(zoom);
        for (int i = 0; i < 60; ++i) {
            editor.runFor(0.07);
            QCoreApplication::processEvents();
        }
        const QImage partial = screenImage();
        window.repaint();
        const QImage full = screenImage();
        ASSERT_EQ(partial.size(), full.size());
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) differing += !near(partial.pixel(x, y), full.pixel(x, y));
        EXPECT_EQ(differing, 0);
    }
    editor.stopSimulation();
}

}  // namespace
}  // namespace gatterbau
