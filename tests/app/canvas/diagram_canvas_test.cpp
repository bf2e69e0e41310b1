// The canvas widget offscreen: extent and zoom, keys and edit commands in both window states,
// pointer events through zoom and scrolling, context menus, painting caches, hostile plans.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "canvas/diagram_canvas.hpp"
#include "support/held_diagram.hpp"
#include "model/geo.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class CanvasTest : public testing::HeldView<DiagramCanvas> {
protected:
    void open(Diagram plan, QSize size = QSize(800, 600)) { show(std::move(plan), size); }
    DiagramCanvas& canvas() { return *view; }
    // I1 wired to Q1; returns the input's id.
    Uuid openInputToOutput() {
        DiagramBuilder b;
        const Uuid in = b.add(BlockKind::input, 1, 16, 16);
        b.wire(in, 0, b.add(BlockKind::output, 1, 160, 16), 0);
        open(b.diagram());
        return in;
    }
    // The widget that takes the pointer.
    QWidget* surface() { return canvas().viewport(); }
    // The viewport point over a diagram point.
    QPoint at(Point p) {
        const QPointF scroll(canvas().horizontalScrollBar()->value(), canvas().verticalScrollBar()->value());
        return (QPointF(p.x, p.y) * editor.zoom() - scroll).toPoint();
    }
    QImage paint() {
        QImage image(surface()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        canvas().paintContent(p, QRegion(surface()->rect()));
        return image;
    }
    static QStringList labels(const QMenu& menu) {
        QStringList texts;
        for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? "—" : action->text());
        return texts;
    }
};

TEST(CanvasExtent, FollowsTheFarthestBlockWithMarginsAndMinimum) {
    ASSERT_EQ(Geo::size(BlockKind::onDelay).width, 64);
    ASSERT_EQ(Geo::size(BlockKind::onDelay).height, 40);
    struct Case {
        double x, y;
        QSizeF extent;
    };
    const Case cases[] = {
        {3000, 100, {3864, 1600}},
        {0, 1160, {2400, 1800}},            // bottom edge at 1200
        {nan, inf, {2400, 1600}},           // lies nowhere, takes no room
        {-1e12, -1e12, {2400, 1600}},
        {1e12, 0, {1e12 + 64 + 800, 1600}},
    };
    EXPECT_EQ(DiagramCanvas::extent(Diagram{}), QSizeF(2400, 1600));
    for (const Case& c : cases) {
        DiagramBuilder b;
        b.add(BlockKind::onDelay, 1, c.x, c.y);
        EXPECT_EQ(DiagramCanvas::extent(b.diagram()), c.extent) << c.x << ", " << c.y;
    }
}

TEST_F(CanvasTest, ScrollableAreaIsTheExtentTimesTheZoom) {
    open({}, QSize(200, 100));
    struct Case {
        double zoom;
        int width, height;
    };
    for (const Case c : {Case{1, 2400, 1600}, Case{0.3, 720, 480}, Case{3, 7200, 4800}}) {
        editor.setZoom(c.zoom);
        const int viewW = surface()->width();
        const int viewH = surface()->height();
        EXPECT_EQ(canvas().horizontalScrollBar()->maximum(), c.width - viewW) << c.zoom;
        EXPECT_EQ(canvas().verticalScrollBar()->maximum(), c.height - viewH) << c.zoom;
    }
}

TEST_F(CanvasTest, PinchAndCtrlWheelZoomWithinTheLimits) {
    open({});
    canvas().pinchBegin();
    canvas().pinchChange(4);  // magnification 5
    EXPECT_EQ(editor.zoom(), 3.0);
    canvas().pinchChange(0.1 / 5 - 1);  // magnification 0.1
    EXPECT_EQ(editor.zoom(), 0.3);
    canvas().pinchChange(1);  // magnification 0.2
    canvas().pinchEnd();
    EXPECT_DOUBLE_EQ(editor.zoom(), 0.3);
    // A second pinch starts from what the first left; a report without a beginning starts one.
    canvas().pinchChange(1);
    EXPECT_DOUBLE_EQ(editor.zoom(), 0.6);
    canvas().pinchChange(nan);
    EXPECT_DOUBLE_EQ(editor.zoom(), 0.6);
    canvas().pinchEnd();

    const QPoint centre = surface()->rect().center();
    QWheelEvent plain(centre, surface()->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface(), &plain);
    EXPECT_DOUBLE_EQ(editor.zoom(), 0.6);
    for (int i = 0; i < 20; ++i) {
        QWheelEvent wheel(centre, surface()->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface(), &wheel);
    }
    EXPECT_EQ(editor.zoom(), 3.0);
}

TEST_F(CanvasTest, ArrowKeysMoveTheSelectionOnlyWhileEditing) {
    DiagramBuilder b;
    const Uuid id = b.add(BlockKind::and_, 1, 96, 96);
    open(b.diagram());
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        double dx, dy;
    };
    const Case cases[] = {{Qt::Key_Right, Qt::NoModifier, 8, 0},  {Qt::Key_Left, Qt::NoModifier, -8, 0},
                          {Qt::Key_Up, Qt::ShiftModifier, 0, -32}, {Qt::Key_Down, Qt::ShiftModifier, 0, 32},
                          {Qt::Key_A, Qt::NoModifier, 0, 0}};
    editor.setSelection({id});
    for (const Case& c : cases) {
        const Block before = *diagram.block(id);
        EXPECT_EQ(canvas().nudge(c.key, c.modifiers), c.dx != 0 || c.dy != 0) << c.key;
        EXPECT_EQ(diagram.block(id)->x, before.x + c.dx);
        EXPECT_EQ(diagram.block(id)->y, before.y + c.dy);
    }
    // Through the key event: handled keys are accepted, the others left to the window.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(diagram.block(id)->x, 104);

    editor.setSelection({});
    QKeyEvent unselected(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &unselected);
    EXPECT_FALSE(unselected.isAccepted());

    editor.startSimulation(diagram);
    editor.setSelection({id});
    EXPECT_FALSE(canvas().nudge(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(diagram.block(id)->x, 104);
}

TEST_F(CanvasTest, CopyAndPasteGoThroughTheSystemClipboard) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 16, 16);
    const Uuid gate = b.add(BlockKind::and_, 1, 160, 16);
    b.wire(in, 0, gate, 0);
    open(b.diagram());
    editor.selectAll(diagram);
    QTest::keyClick(&canvas(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(EditorModel::clipPrefix.data()));
    QTest::keyClick(&canvas(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(diagram.blocks.size(), 4u);  // the clip arrives later
    EXPECT_EQ(diagram.wires.size(), 2u);
    EXPECT_EQ(diagram.blocks[2].x, 48);
    EXPECT_EQ(diagram.blocks[3].y, 48);
    EXPECT_EQ(editor.selection(), (std::set<Uuid>{diagram.blocks[2].id, diagram.blocks[3].id}));

    // Any other text on the clipboard pastes nothing.
    QGuiApplication::clipboard()->setText("I1");
    canvas().paste();
    QTest::qWait(20);
    EXPECT_EQ(diagram.blocks.size(), 4u);
}

TEST_F(CanvasTest, BackspaceDeleteAndCutRemoveTheSelection) {
    for (const int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        DiagramBuilder b;
        const Uuid a = b.add(BlockKind::input, 1, 16, 16);
        b.add(BlockKind::output, 1, 160, 16);
        open(b.diagram());
        editor.setSelection({a});
        QTest::keyClick(&canvas(), static_cast<Qt::Key>(key));
        EXPECT_EQ(diagram.blocks.size(), 1u) << key;
    }
    QGuiApplication::clipboard()->setText("vorher");
    editor.selectAll(diagram);
    QTest::keyClick(&canvas(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(diagram.blocks.empty());
    EXPECT_TRUE(EditorModel::decodeClip(QGuiApplication::clipboard()->text().toStdString()));
}

TEST_F(CanvasTest, EditCommandsChangeNothingWhileSimulating) {
    const Uuid a = openInputToOutput();
    // A clip on the clipboard that a paste could insert.
    editor.selectAll(diagram);
    canvas().copy();
    const QString clip = QGuiApplication::clipboard()->text();
    editor.startSimulation(diagram);
    const Diagram before = diagram;
    editor.setSelection({a});
    for (const auto& key : {QKeySequence::Delete, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll}) {
        QTest::keySequence(&canvas(), QKeySequence(key));
        QTest::keyClick(&canvas(), Qt::Key_Backspace);
    }
    QTest::qWait(20);
    EXPECT_EQ(diagram, before);
    EXPECT_EQ(editor.selection(), std::set<Uuid>{a});
    EXPECT_EQ(writes, 0);
    // Copy offers nothing: the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText("fremd");
    QTest::keySequence(&canvas(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "fremd");
    EXPECT_FALSE(clip.isEmpty());
}

// A drag from an output to an input at zoom 2 in a scrolled view: the events reach the
// gesture controller in diagram coordinates and the wire is written back.
TEST_F(CanvasTest, DraggingFromPinToPinWiresThemAtAnyZoomAndScroll) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 400, 400);
    const Uuid gate = b.add(BlockKind::and_, 1, 560, 400);
    open(b.diagram(), QSize(600, 400));
    editor.setZoom(2);
    canvas().horizontalScrollBar()->setValue(600);
    canvas().verticalScrollBar()->setValue(650);
    const QPoint from = at(Geo::outputPoint(*diagram.block(in), 0));
    const QPoint to = at(Geo::inputPoint(*diagram.block(gate), 1));
    ASSERT_TRUE(surface()->rect().contains(from) && surface()->rect().contains(to));
    QTest::mousePress(surface(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(surface(), (from + to) / 2);
    QTest::mouseMove(surface(), to);
    QTest::mouseRelease(surface(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].from, PinRef(in, 0));
    EXPECT_EQ(diagram.wires[0].to, PinRef(gate, 1));
    EXPECT_FALSE(editor.pendingWire());
    EXPECT_EQ(canvas().window()->focusWidget(), &canvas());

    // Hovering near a pin shows the crosshair; leaving the canvas clears the hover pin.
    QTest::mouseMove(surface(), from);
    EXPECT_TRUE(editor.hoverPin());
    EXPECT_EQ(surface()->cursor().shape(), Qt::CrossCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface(), &leave);
    EXPECT_FALSE(editor.hoverPin());
    EXPECT_EQ(surface()->cursor().shape(), Qt::ArrowCursor);

    // The window learns where the content lies: a window point maps to the same diagram point.
    const QPointF windowPoint = editor.canvasViewport.topLeft() + QPointF(10, 10);
    EXPECT_EQ((windowPoint - editor.canvasOrigin) / editor.zoom(), canvas().toDiagram(QPointF(10, 10)));
}

TEST_F(CanvasTest, ContextMenusFollowTheWindowState) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 16, 16);
    const Uuid analog = b.add(BlockKind::analogInput, 1, 16, 96);
    open(b.diagram());
    const auto menuAt = [&](const Uuid& id) {
        const Block& block = *diagram.block(id);
        return std::unique_ptr<QMenu>(canvas().contextMenuAt(QPointF(block.x + 4, block.y + 4)));
    };
    EXPECT_EQ(labels(*menuAt(analog)), (QStringList{"Verbindungen lösen", "—", "Duplizieren", "Löschen"}));
    EXPECT_EQ(canvas().contextMenuAt(QPointF(1000, 1000)), nullptr);

    editor.startSimulation(diagram);
    const auto force = menuAt(in);
    EXPECT_EQ(labels(*force), (QStringList{"Ausgang auf 1 setzen", "Ausgang auf 0 setzen", "Ausgang freigeben"}));
    force->actions()[0]->trigger();
    editor.runFor(0.01);
    EXPECT_EQ(editor.simCore()->output(PinRef(in, 0)), 1);
    EXPECT_EQ(menuAt(analog), nullptr);
}

// Ticks repaint the simulated values from the route cache and the grid picture; only a new
// view of the canvas rasterises the grid again.
TEST_F(CanvasTest, TicksRepaintWithoutRoutingOrRasterisingTheGrid) {
    openInputToOutput();
    editor.startSimulation(diagram);
    paint();
    const auto routeKey = editor.routeKey();
    const auto rasters = canvas().gridRasterCount();
    for (int i = 0; i < 5; ++i) {
        editor.setInput("I1", i % 2);
        editor.tick(0.016);
        paint();
    }
    EXPECT_EQ(editor.routeKey(), routeKey);
    EXPECT_EQ(canvas().gridRasterCount(), rasters);
    canvas().verticalScrollBar()->setValue(40);
    paint();
    EXPECT_EQ(canvas().gridRasterCount(), rasters + 1);
}

TEST_F(CanvasTest, TheSelectionRectangleIsTintedWithTheAccent) {
    open({});
    const QColor paper = paint().pixelColor(200, 200);
    editor.setMarquee(QRectF(100, 100, 300, 200));
    const QImage image = paint();
    EXPECT_NE(image.pixelColor(200, 200), paper);
    EXPECT_EQ(image.pixelColor(50, 50), paper);
}

// A block left of the view still shows the part of its footer that reaches into it: summaries
// run well past the frame.
TEST_F(CanvasTest, FootersReachingIntoTheViewArePainted) {
    DiagramBuilder b;
    b.add(BlockKind::onOffDelay, 1, 0, 96);
    const Rect footer = Geo::textRects(b.diagram().blocks[0]).back();
    ASSERT_GT(footer.width, 100);  // wider than the block and the painting margin
    open(b.diagram());
    canvas().horizontalScrollBar()->setValue(100);
    const QImage withBlock = paint();
    diagram.blocks.clear();
    const QImage without = paint();
    bool differs = false;
    for (int x = 0; x < footer.maxX() - 100; ++x)
        for (int y = 0; y < surface()->height(); ++y) differs |= withBlock.pixel(x, y) != without.pixel(x, y);
    EXPECT_TRUE(differs);
}

// A plan no editor wrote: far-away and non-finite positions, a wire to a pin that does not
// exist, a repeated id, references to missing blocks, non-finite parameters. It opens, paints
// (editing and simulating) and answers the pointer without being changed.
TEST_F(CanvasTest, HostilePlansOpenAndPaintUnchanged) {
    DiagramBuilder b;
    const Uuid far = b.add(BlockKind::and_, 1, 1e12, 1e12);
    const Uuid near = b.add(BlockKind::input, 1, -1e12, 40);
    b.add(BlockKind::input, 2, nan, inf);
    b.last().params["mode"] = nan;
    const Uuid amp = b.add(BlockKind::analogAmplifier, 1, 200, 200);
    b.last().params["p"] = 1e300;
    b.last().refs["A"] = 9999;
    b.wire(near, 0, far, 99);
    b.wire(Uuid::random(), 0, amp, 0);
    Diagram plan = b.diagram();
    plan.blocks.push_back(plan.blocks[3]);  // the same id twice
    open(plan);
    const Diagram before = diagram;
    EXPECT_LE(canvas().horizontalScrollBar()->maximum(), std::numeric_limits<int>::max());
    canvas().horizontalScrollBar()->setValue(canvas().horizontalScrollBar()->maximum());
    paint();
    canvas().horizontalScrollBar()->setValue(0);
    QTest::mouseMove(surface(), QPoint(220, 220));
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    editor.startSimulation(diagram);
    editor.tick(0.1);
    paint();
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::NoModifier, QPoint(210, 210));
    // NaN never equals itself: the hash compares the numbers' bits.
    EXPECT_EQ(std::hash<Diagram>{}(diagram), std::hash<Diagram>{}(before));
    EXPECT_EQ(writes, 0);
    // Commands with nothing to act on leave such a plan unwritten, too.
    editor.stopSimulation();
    editor.setSelection({});
    canvas().deleteSelection();
    EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace gatterbau
