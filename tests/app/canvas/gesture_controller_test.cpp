// The canvas's pointer gestures fed as events: selecting, moving, drawing wires, the selection
// rectangle, operating inputs while simulating, and the hover cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "canvas/gesture_controller.hpp"
#include "model/geo.hpp"
#include "paint/paint_style.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using canvas::GestureController;
using canvas::GestureOutcome;
using Kind = canvas::GestureMode::Kind;
using testing::DiagramBuilder;

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
const QPointF kEmpty(600, 600);  // far from every block of the fixture

// I1 and I2 left of an AND whose first input I1 feeds, an analog input below, Q1 to the right.
class Gestures : public ::testing::Test {
protected:
    Gestures() {
        DiagramBuilder b;
        i1 = b.add(BlockKind::input, 1, 40, 40);
        i2 = b.add(BlockKind::input, 2, 40, 120);
        gate = b.add(BlockKind::and_, 1, 160, 40);
        ai = b.add(BlockKind::analogInput, 1, 40, 200);
        q1 = b.add(BlockKind::output, 1, 320, 40);
        b.wire(i1, 0, gate, 0);
        d = b.diagram();
        wireId = d.wires.front().id;
    }

    const Block& block(const Uuid& id) const { return *d.block(id); }
    QPointF in(const Uuid& id, int pin) const { return paint::toQt(Geo::inputPoint(block(id), pin)); }
    QPointF out(const Uuid& id, int pin) const { return paint::toQt(Geo::outputPoint(block(id), pin)); }
    QPointF centre(const Uuid& id) const {
        const Rect f = Geo::frame(block(id));
        return {f.midX(), f.midY()};
    }
    // A point on the routed path of the I1 -> AND wire, away from both pins.
    QPointF onWire() {
        const auto& path = editor.routes(d).paths.at(wireId);
        const Point a = path[path.size() / 2 - 1];
        const Point b = path[path.size() / 2];
        return {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }

    // Press, move half way and to the end, release; the outcomes of press and release summed up.
    GestureOutcome drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = kNone) {
        GestureOutcome sum;
        int beeps = 0;
        const auto add = [&](GestureOutcome o) {
            sum.diagramChanged = sum.diagramChanged || o.diagramChanged;
            beeps += o.beep ? 1 : 0;
        };
        add(gestures.press(from, modifiers, d));
        gestures.drag((from + to) / 2, d);
        gestures.drag(to, d);
        add(gestures.release(to, d));
        EXPECT_LE(beeps, 1) << "one gesture beeps at most once";
        sum.beep = beeps == 1;
        return sum;
    }

    Uuid i1, i2, gate, ai, q1, wireId;
    Diagram d;
    EditorModel editor;
    GestureController gestures{editor};
};

// What a press decides while editing: the pin beats the block it lies in, Shift and Ctrl toggle,
// a click into the selection keeps it, a wire is selected on its own, empty canvas clears or
// (with Shift) keeps the selection for the rectangle. A click changes no diagram.
TEST_F(Gestures, PressWhileEditingPicksTheGestureAndTheSelection) {
    struct Case {
        const char* name;
        std::set<Uuid> before;
        QPointF at;
        Qt::KeyboardModifiers modifiers;
        Kind mode;
        std::set<Uuid> selection;
        std::optional<Uuid> wire;  // selected wire after the press (one is selected before)
    };
    const QPointF insideAtPin = in(gate, 1) + QPointF(7, 0);  // in the grown frame, 7 from the pin
    const Case cases[] = {
        {"click selects only the block", {i2}, centre(gate), kNone, Kind::move, {gate}, {}},
        {"click into the selection keeps it", {i2, gate}, centre(gate), kNone, Kind::move, {i2, gate}, {}},
        {"Shift takes a selected block out", {i2, gate}, centre(gate), Qt::ShiftModifier, Kind::tap, {i2}, {}},
        {"Ctrl adds a block", {i2}, centre(gate), Qt::ControlModifier, Kind::tap, {i2, gate}, {}},
        {"a pin beats its block", {i2}, insideAtPin, kNone, Kind::wire, {i2}, wireId},
        {"a wire is selected alone", {i2}, onWire(), kNone, Kind::tap, {}, wireId},
        {"empty canvas clears", {i2}, kEmpty, kNone, Kind::marquee, {}, {}},
        {"Shift on empty canvas keeps", {i2}, kEmpty, Qt::ShiftModifier, Kind::marquee, {i2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram before = d;
        editor.setSelection(c.before);
        editor.setSelectedWire(wireId);
        gestures.press(c.at, c.modifiers, d);
        ASSERT_TRUE(gestures.mode());
        EXPECT_EQ(gestures.mode()->kind, c.mode);
        EXPECT_EQ(editor.selection(), c.selection);
        EXPECT_EQ(editor.selectedWire(), c.wire);
        EXPECT_FALSE(gestures.release(c.at, d).diagramChanged);
        EXPECT_EQ(d, before);
        EXPECT_FALSE(gestures.mode());
    }
}

TEST_F(Gestures, PressOnAPinStartsTheRubberBandAtItsAnchor) {
    gestures.press(in(gate, 1) + QPointF(7, 0), kNone, d);
    ASSERT_TRUE(editor.pendingWire());
    EXPECT_EQ(editor.pendingWire()->from, PinRef(gate, 1));
    EXPECT_FALSE(editor.pendingWire()->fromOutput);
    EXPECT_EQ(editor.pendingWire()->start, in(gate, 1));
}

// Selected blocks follow the drag offset; the diagram changes only at a release more than 2
// points away, and then on the grid through moveSelection.
TEST_F(Gestures, MoveAppliesOnlyDragsLongerThanTwoPoints) {
    struct Case {
        QPointF by;
        Point gateAt;
        double i2x;
        bool changed;
    };
    const Case cases[] = {
        {{2, 0}, {160, 40}, 40, false},
        {{0, -2}, {160, 40}, 40, false},
        {{1.4, 1.4}, {160, 40}, 40, false},
        {{3, 0}, {160, 40}, 40, false},  // applied, but snaps back onto the same grid point
        {{20, 9}, {184, 48}, 64, true},
        {{-500, -500}, {0, 0}, 0, true},
    };
    const Diagram original = d;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.by.x() << ", " << c.by.y());
        d = original;
        editor.setSelection({i2, gate});
        const QPointF from = centre(gate);
        gestures.press(from, kNone, d);
        gestures.drag(from + c.by, d);
        EXPECT_EQ(editor.dragOffset(), QSizeF(c.by.x(), c.by.y()));
        EXPECT_EQ(block(gate).x, 160) << "nothing moves before the release";
        EXPECT_EQ(gestures.release(from + c.by, d).diagramChanged, c.changed);
        EXPECT_EQ(editor.dragOffset(), QSizeF(0, 0));
        EXPECT_EQ((Point{block(gate).x, block(gate).y}), c.gateAt);
        EXPECT_EQ(block(i2).x, c.i2x);
        EXPECT_EQ(block(q1).x, 320) << "an unselected block stays";
    }
}

// Drawn from the output or from the input, the new wire is the same; it replaces the wire
// that went into that input. The rubber band follows the pointer and snaps its hover pin.
TEST_F(Gestures, AWireDrawnBackwardsEqualsTheForwardOne) {
    struct Case {
        const char* name;
        bool backwards;
        int input;
    };
    const Diagram original = d;
    for (const Case c : {Case{"forward", false, 1}, Case{"backwards", true, 1}, Case{"replacing", true, 0},
                         Case{"replacing forward", false, 0}}) {
        SCOPED_TRACE(c.name);
        d = original;
        const QPointF from = c.backwards ? in(gate, c.input) : out(i2, 0);
        const QPointF to = (c.backwards ? out(i2, 0) : in(gate, c.input)) + QPointF(-8, 3);  // within 14
        gestures.press(from, kNone, d);
        gestures.drag(to, d);
        ASSERT_TRUE(editor.pendingWire());
        EXPECT_EQ(editor.pendingWire()->end, to);
        ASSERT_TRUE(editor.hoverPin());
        EXPECT_EQ(editor.hoverPin()->pin, c.backwards ? PinRef(i2, 0) : PinRef(gate, c.input));
        const GestureOutcome outcome = gestures.release(to, d);
        EXPECT_TRUE(outcome.diagramChanged);
        EXPECT_FALSE(outcome.beep);
        ASSERT_EQ(d.wires.size(), c.input == 0 ? 1u : 2u);
        EXPECT_EQ(d.wires.back().from, PinRef(i2, 0));
        EXPECT_EQ(d.wires.back().to, PinRef(gate, c.input));
        EXPECT_FALSE(editor.pendingWire());
        EXPECT_FALSE(editor.hoverPin());
    }
}

// A pin that cannot take the wire beeps once; a release on a pin of the same direction or on
// empty canvas is dropped silently. None of them changes the diagram.
TEST_F(Gestures, AWireThatCannotBeConnectedChangesNothing) {
    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
        bool beep;
    };
    const Case cases[] = {
        {"analog into digital", out(ai, 0), in(gate, 1), true},
        {"analog into digital, backwards", in(q1, 0), out(ai, 0), true},
        {"the block's own input", out(gate, 0), in(gate, 1), true},
        {"output to output", out(i1, 0), out(i2, 0), false},
        {"empty canvas", out(i2, 0), kEmpty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram before = d;
        const GestureOutcome outcome = drag(c.from, c.to);
        EXPECT_EQ(outcome.beep, c.beep);
        EXPECT_FALSE(outcome.diagramChanged);
        EXPECT_EQ(d, before);
        EXPECT_FALSE(editor.pendingWire());
        EXPECT_FALSE(editor.hoverPin());
    }
}

// Pressing and releasing on an input's pin selects the wire into it, or clears the wire
// selection when none goes in; the same on an output selects nothing.
TEST_F(Gestures, AClickOnAnInputSelectsItsWire) {
    const Uuid other = Uuid::random();
    struct Case {
        const char* name;
        QPointF press;
        QPointF release;
        std::optional<Uuid> wire;
    };
    const Case cases[] = {
        {"wired input", in(gate, 0), in(gate, 0) + QPointF(0, 3), wireId},
        {"open input", in(gate, 1), in(gate, 1), std::nullopt},
        {"output", out(gate, 0), out(gate, 0), other},
        {"wired input, released 4 away", in(gate, 0), in(gate, 0) + QPointF(4, 0), other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setSelectedWire(other);
        gestures.press(c.press, kNone, d);
        const GestureOutcome outcome = gestures.release(c.release, d);
        EXPECT_FALSE(outcome.beep || outcome.diagramChanged);
        EXPECT_EQ(editor.selectedWire(), c.wire);
    }
}

// The rectangle selects every block it touches, even in part, joined with the selection held
// before when Shift was down; a block it leaves again drops out unless it was held before.
TEST_F(Gestures, TheMarqueeJoinsTheBaseSelection) {
    for (const Qt::KeyboardModifiers modifiers : {kNone, Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        const bool shift = modifiers != kNone;
        SCOPED_TRACE(shift ? "Shift" : "no modifier");
        const std::set<Uuid> base = shift ? std::set<Uuid>{q1} : std::set<Uuid>{};
        editor.setSelection({q1});
        gestures.press({20, 20}, modifiers, d);
        EXPECT_EQ(editor.selection(), base);
        gestures.drag({100, 50}, d);  // over the top left part of I1 only
        EXPECT_EQ(editor.marquee(), QRectF(20, 20, 80, 30));
        std::set<Uuid> covered = base;
        covered.insert(i1);
        EXPECT_EQ(editor.selection(), covered);
        gestures.drag({30, 30}, d);  // I1 left again
        EXPECT_EQ(editor.selection(), base);
        gestures.drag({100, 50}, d);
        EXPECT_FALSE(gestures.release({100, 50}, d).diagramChanged);
        EXPECT_FALSE(editor.marquee());
        EXPECT_EQ(editor.selection(), covered);
    }
}

// Press, release and a second press on each pressable kind while simulating, by the input's
// "mode" and the softkey's "type".
TEST(GesturesSimulating, PressAndReleaseFollowModeAndType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        BlockKind kind;
        const char* key;  // "mode" or "type"
        double setting;
        double afterPress, afterRelease, afterSecondPress;
    };
    const Case cases[] = {
        {"switch", BlockKind::input, "mode", 0, 1, 1, 0},
        {"push button", BlockKind::input, "mode", 1, 1, 0, 1},
        {"normally closed button", BlockKind::input, "mode", 2, 0, 1, 0},
        {"frequency", BlockKind::input, "mode", 3, 0, 0, 0},
        {"normally closed switch", BlockKind::input, "mode", 4, 0, 0, 1},  // starts at 1
        {"unknown mode", BlockKind::input, "mode", 7, 0, 0, 0},
        {"unreadable mode", BlockKind::input, "mode", nan, 0, 0, 0},
        {"network push button", BlockKind::netInput, "mode", 1, 1, 0, 1},
        {"network switch", BlockKind::netInput, "mode", 0, 1, 1, 0},
        {"cursor key", BlockKind::cursorKey, nullptr, 0, 1, 0, 1},
        {"function key", BlockKind::functionKey, nullptr, 0, 1, 0, 1},
        {"softkey switch", BlockKind::softkey, "type", 0, 1, 1, 0},
        {"softkey one cycle", BlockKind::softkey, "type", 1, 1, 0, 1},
        {"softkey other type", BlockKind::softkey, "type", 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        const Uuid id = b.add(c.kind, 1, 40, 40);
        if (c.key != nullptr) b.last().params[c.key] = c.setting;
        Diagram d = b.diagram();
        EditorModel editor;
        GestureController gestures(editor);
        editor.startSimulation(d);
        const Simulator& sim = *editor.simCore();
        const auto value = [&] {
            if (c.kind != BlockKind::softkey) return sim.value(*d.blocks.front().address());
            const auto state = sim.softkeys().find(id);
            return state != sim.softkeys().end() && state->second ? 1.0 : 0.0;
        };
        const QPointF at(60, 50);
        gestures.press(at, kNone, d);
        EXPECT_EQ(gestures.mode()->kind, Kind::press);
        EXPECT_EQ(value(), c.afterPress);
        gestures.release(at, d);
        EXPECT_EQ(value(), c.afterRelease);
        gestures.press(at, kNone, d);
        EXPECT_EQ(value(), c.afterSecondPress);
        gestures.release(at, d);
    }
}

// While simulating a click on any other block picks it for the inspector and operates
// nothing; on empty canvas, or near a pin, no wire starts and the selection clears. A release
// after the pressed block went away does nothing.
TEST_F(Gestures, WhileSimulatingOtherClicksOnlySelect) {
    d.blocks.emplace_back(BlockKind::upDownCounter, 160, 160, 2);
    const Uuid counterId = d.blocks.back().id;
    editor.startSimulation(d);
    const Diagram before = d;
    const auto frame = editor.frame();
    gestures.press(centre(counterId), kNone, d);
    EXPECT_EQ(gestures.mode()->kind, Kind::tap);
    EXPECT_EQ(editor.selection(), std::set<Uuid>{counterId});
    gestures.release(centre(counterId), d);
    EXPECT_EQ(editor.frame(), frame) << "the simulator is not touched";

    const GestureOutcome outcome = drag(out(gate, 0), in(q1, 0));
    EXPECT_FALSE(outcome.diagramChanged || outcome.beep);
    EXPECT_FALSE(editor.pendingWire());
    EXPECT_TRUE(editor.selection().empty());
    EXPECT_EQ(d, before);

    d.block(i2)->params["mode"] = 1;  // a push button
    editor.resetSimulation(d);
    const QPointF button = centre(i2);
    gestures.press(button, kNone, d);
    d.remove({i2});
    gestures.release(button, d);
    EXPECT_EQ(editor.simCore()->value("I:I2"), 1) << "the removed button stays down";
}

// The hover cursor and pin: a crosshair near a pin while editing, a pointing hand over a
// pressable block while simulating, the arrow elsewhere. An unchanged pin is not written again
// and leaving the canvas clears it in both states.
TEST_F(Gestures, HoverSetsThePinAndTheCursor) {
    int pinWrites = 0;
    QObject::connect(&editor, &EditorModel::hoverPinChanged, [&pinWrites] { ++pinWrites; });
    EXPECT_EQ(gestures.hover(in(gate, 1) + QPointF(5, 0), d), Qt::CrossCursor);
    EXPECT_EQ(gestures.hover(in(gate, 1) + QPointF(4, 1), d), Qt::CrossCursor);
    ASSERT_TRUE(editor.hoverPin());
    EXPECT_EQ(editor.hoverPin()->pin, PinRef(gate, 1));
    EXPECT_EQ(pinWrites, 1);
    EXPECT_EQ(gestures.hover(in(gate, 1) + QPointF(10, 0), d), Qt::ArrowCursor) << "10 is no longer near";
    EXPECT_FALSE(editor.hoverPin());
    EXPECT_EQ(gestures.hover(kEmpty, d), Qt::ArrowCursor);
    EXPECT_EQ(pinWrites, 2);

    gestures.hover(out(i1, 0), d);
    EXPECT_EQ(gestures.hoverEnded(), Qt::ArrowCursor);
    EXPECT_FALSE(editor.hoverPin());

    editor.startSimulation(d);
    editor.setHoverPin(PinHit{PinRef(gate, 0), false});
    gestures.hover(out(i1, 0), d);
    ASSERT_TRUE(editor.hoverPin()) << "simulating leaves the hover pin alone";
    EXPECT_EQ(editor.hoverPin()->pin, PinRef(gate, 0));
    EXPECT_EQ(gestures.hover(centre(i1), d), Qt::PointingHandCursor);
    EXPECT_EQ(gestures.hover(centre(gate), d), Qt::ArrowCursor);
    EXPECT_EQ(gestures.hover(centre(q1), d), Qt::ArrowCursor);
    gestures.hoverEnded();
    EXPECT_FALSE(editor.hoverPin());
}

// Blocks far out, with the same id twice or with coordinates that are not numbers, wires to
// pin 99 and from a missing block: every gesture in both states runs without failing.
TEST(GesturesHostile, OddDocumentsStayUsable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DiagramBuilder b;
    const Uuid far = b.add(BlockKind::and_, 1, 1e12, 1e12);
    const Uuid near = b.add(BlockKind::input, 1, -1e12, 0);
    b.add(BlockKind::or_, 2, nan, 40);
    const Uuid twin = b.add(BlockKind::input, 2, 40, 40);
    b.add(BlockKind::output, 1, 200, 40);
    b.last().id = twin;
    b.wire(twin, 0, far, 99).wire(Uuid::random(), 0, twin, 0).wire(near, 5, twin, 0);
    const QPointF points[] = {{1e12 + 20, 1e12 + 20}, {60, 50}, {32, 52}, {192, 52}, {0, 0}, {nan, nan}, {1e300, -1e300}};
    for (const bool simulating : {false, true}) {
        Diagram d = b.diagram();
        EditorModel editor;
        GestureController gestures(editor);
        if (simulating) editor.startSimulation(d);
        gestures.press({1e12 + 20, 1e12 + 20}, kNone, d);
        EXPECT_EQ(editor.selection(), std::set<Uuid>{far});
        gestures.cancel(d);
        EXPECT_FALSE(gestures.mode());
        for (const QPointF& from : points)
            for (const QPointF& to : points)
                for (const auto modifiers : {kNone, Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
                    gestures.press(from, modifiers, d);
                    gestures.drag(to, d);
                    gestures.hover(to, d);
                    gestures.release(to, d);
                }
    }
}

}  // namespace
}  // namespace gatterbau
