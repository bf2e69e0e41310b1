/*
 * Paints wires, pin stubs and half-drawn wires into an image and compares sampled pixels, or
 * counts of pixels near a colour, with the palette. A test fills a WireScene from a diagram, its
 * paths and an optional simulator, paints it through render(), and only then samples with at() and
 * count(). Inputs are set and stepped before painting, since the painter shows the simulator's
 * present state. The fixture's plan serves the tests that need one straight wire; others build
 * their own plan or write the paths by hand.
 */
#include "paint/wire_layer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/paint/paint_fixture.hpp"
#include "model/geo.hpp"
#include "router/router.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau::testing {
namespace {

using paint::WireScene;
using paint::PinMark;
using paint::DraftWire;

Simulator simulate(const Diagram& d) { return Simulator(d, Date{}, RandomSource(1)); }

// I1 wired to Q1 on one straight line at y = 12, from x = 56 to x = 192.
class WireLayerTest : public PaintTest {
protected:
    // Both blocks and the wire have to be in the plan before routing, as route() works on the
    // diagram it is handed. The routes are computed once; a test that needs other paths supplies
    // its own Router::Result.
    WireLayerTest() {
        in = plan.add(BlockKind::input, 1, 0, 0);
        out = plan.add(BlockKind::output, 1, 200, 0);
        plan.wire(in, 0, out, 0);
        routes = Router::route(plan.diagram(), {}, {});
    }
    const Diagram& diagram() const { return plan.diagram(); }
    const Wire& wire() const { return diagram().wires.front(); }
    WireScene scene(const Simulator* sim = nullptr) const { return WireScene{diagram(), routes, sim}; }
    void paintScene(const WireScene& s) {
        render(QRectF(-20, -40, 300, 140), [&](QPainter& p) { paint::paintWires(p, s, colors); });
    }

    DiagramBuilder plan;
    Uuid in, out;
    Router::Result routes;
};

TEST_F(WireLayerTest, DigitalWireColourFollowsItsValue) {
    // The probes below are fixed at y = 12, so the test stops here if the path starts anywhere
    // else.
    ASSERT_EQ(routes.paths.at(wire().id).front(), (Point{56, 12}));
    paintScene(scene());
    EXPECT_TRUE(near(at(124, 12), colors.wire, 12));

    Simulator sim = simulate(diagram());
    sim.set("I:I1", 1);
    sim.step();
    paintScene(scene(&sim));
    EXPECT_TRUE(near(at(124, 12), colors.signal, 12));
    // Two units below the centre line lies outside the core but inside a wider band of 22 % signal
    // colour over paper.
    EXPECT_TRUE(near(at(124, 14), blend(colors.signal, 0.22, colors.paper), 10)) << "the glow of a wire carrying 1";
    EXPECT_TRUE(near(at(196, 12), colors.signal, 12)) << "the lit input stub of Q1";

    sim.set("I:I1", 0);
    sim.step();
    paintScene(scene(&sim));
    EXPECT_TRUE(near(at(124, 12), colors.wireLow, 12));
    EXPECT_TRUE(near(at(124, 14), colors.paper, 6)) << "no glow at 0";
}

TEST_F(WireLayerTest, ThinLinesAtZoomOneKeepTheirColoursAndPlaces) {
    // At zoom 1 the lines are 1.2 to 2 pixels wide; a horizontal one at y = 12 covers 70 % of
    // the pixel rows 11 and 12.
    scale = 1;
    Simulator sim = simulate(diagram());
    sim.set("I:I1", 1);
    sim.step();
    paintScene(scene());
    EXPECT_TRUE(near(at(124, 12), blend(colors.wire, 0.7, colors.paper), 16));
    EXPECT_TRUE(near(at(124, 11), blend(colors.wire, 0.7, colors.paper), 16));
    EXPECT_TRUE(near(at(124, 13), colors.paper, 4));
    EXPECT_TRUE(near(at(196, 12), blend(colors.ink, 0.6, colors.paper), 16)) << "Q1's input stub";
    EXPECT_TRUE(near(at(201, 12), colors.paper, 4)) << "the stub ends flat at the block";
    paintScene(scene(&sim));
    // The live core spans 11 to 13 and fills row 12 completely, hence no blending; row 13 is left
    // to the glow.
    EXPECT_TRUE(near(at(124, 12), colors.signal, 16)) << "a 2-point core";
    EXPECT_TRUE(near(at(124, 13), blend(colors.signal, 0.22, colors.paper), 16)) << "in the glow";
}

TEST_F(WireLayerTest, SelectedWireHasAnAccentHalo) {
    // I1 is not set, so the wire carries 0 and has no glow that could tint the halo probe.
    Simulator sim = simulate(diagram());
    sim.step();
    const QColor halo = blend(kTestAccent, 0.35, colors.paper);
    for (const Simulator* running : {static_cast<const Simulator*>(nullptr), static_cast<const Simulator*>(&sim)}) {
        WireScene s = scene(running);
        paintScene(s);
        // Paper here without a selection proves that the colour found after the second paint comes
        // from the halo.
        EXPECT_TRUE(near(at(124, 14.5), colors.paper, 6));
        s.selectedWire = wire().id;
        paintScene(s);
        EXPECT_TRUE(near(at(124, 14.5), halo, 10)) << (running ? "simulating" : "editing");
    }
}

TEST_F(WireLayerTest, NegationBubblesSitAgainstTheBlock) {
    Block gate(BlockKind::and_, 100, 100, 1);
    // Holds zero-based input indexes: the second input gets a bubble, input 0 stays plain for
    // comparison.
    gate.negated = {1};
    Block nand(BlockKind::nand, 100, 200, 2);
    render(QRectF(80, 90, 100, 200), [&](QPainter& p) {
        paint::paintPinStubs(p, gate, {}, {}, {}, colors);
        paint::paintPinStubs(p, nand, {}, {}, {}, colors);
    });
    // The anchor lies at x = 92, 8 left of the block. The stub runs from 92 to 94 and the bubble
    // from 94 to 100, so 97 is the hollow middle.
    const Point negated = Geo::inputPoint(gate, 1);
    EXPECT_TRUE(near(at(94.3, negated.y), colors.ink, 40)) << "bubble's left edge 6 points out";
    EXPECT_TRUE(near(at(97, negated.y), colors.paper, 6)) << "hollow bubble";
    EXPECT_TRUE(near(at(99.8, negated.y), colors.ink, 40)) << "touching the block's left edge";
    EXPECT_TRUE(near(at(98.6, negated.y), colors.paper, 6));
    EXPECT_TRUE(near(at(93, negated.y), colors.ink, 40)) << "2-point stub from the anchor";
    const Point plain = Geo::inputPoint(gate, 0);
    EXPECT_TRUE(near(at(97, plain.y), colors.ink, 40));
    // A bubble of radius 3 centred at x = 97 would put its ring near this point, so paper rules
    // one out.
    EXPECT_TRUE(near(at(97, plain.y + 2.5), colors.paper, 6));
    const Point output = Geo::outputPoint(gate, 0);
    EXPECT_TRUE(near(at(151, output.y), colors.ink, 40)) << "an AND output has no bubble";

    // Mirrored at the right edge, x = 148: the bubble reaches from 148 to 154 with its middle at
    // 151, then the stub runs to 156.
    const Point inverted = Geo::outputPoint(nand, 0);
    EXPECT_TRUE(near(at(151, inverted.y), colors.paper, 6));
    EXPECT_TRUE(near(at(148.2, inverted.y), colors.ink, 40)) << "touching the block's right edge";
    EXPECT_TRUE(near(at(153.7, inverted.y), colors.ink, 40));
    EXPECT_TRUE(near(at(155, inverted.y), colors.ink, 40));
}

TEST_F(WireLayerTest, AnalogWireShowsItsValueEvenWhenNotFinite) {
    DiagramBuilder b;
    const Uuid ai = b.add(BlockKind::analogInput, 1, 0, 0);
    const Uuid aq = b.add(BlockKind::analogOutput, 1, 200, 0);
    b.wire(ai, 0, aq, 0);
    const Router::Result r = Router::route(b.diagram(), {}, {});
    const QRectF label(60, -2, 30, 8);  // right of and above the source anchor (56, 12)
    const auto draw = [&](const Simulator* sim) { paintScene(WireScene{b.diagram(), r, sim}); };
    draw(nullptr);
    EXPECT_EQ(count(label, colors.analog, 40), 0);
    EXPECT_FALSE(near(at(124, 12), colors.analog, 8)) << "at 75 % opacity while editing";
    // A new simulator per value keeps one case from affecting the next. The label is checked for
    // being there, not for its wording.
    for (double value : {0.0, -12.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        Simulator sim = simulate(b.diagram());
        sim.set("AI:AI1", value);
        sim.step();
        draw(&sim);
        EXPECT_TRUE(near(at(124, 12), colors.analog, 8)) << value;
        EXPECT_GT(count(label, colors.analog, 40), 0) << value;
    }
}

TEST_F(WireLayerTest, JunctionTakesTheColourOfTheFirstWireThroughIt) {
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    const Uuid ai = b.add(BlockKind::analogInput, 1, 0, 100);
    const Uuid q = b.add(BlockKind::output, 1, 300, 0);
    const Uuid aq = b.add(BlockKind::analogOutput, 1, 300, 100);
    // Stands first in the wire list, and list order decides which wire colours a crossing.
    b.wire(Uuid::random(), 0, q, 0);  // its source is gone
    b.wire(i1, 0, q, 0);
    b.wire(ai, 0, aq, 0);
    const Diagram& d = b.diagram();
    // Written by hand so that the crossing is known: wire 0 runs along y = 50 from x = 100 to 200
    // and wire 1 goes down x = 150 from 12 to 60, so both pass through (150, 50).
    Router::Result r;
    r.paths[d.wires[0].id] = {{100, 50}, {200, 50}};
    r.paths[d.wires[1].id] = {{56, 12}, {150, 12}, {150, 60}, {292, 60}};
    r.paths[d.wires[2].id] = {{56, 112}, {292, 112}};
    Simulator sim = simulate(d);
    sim.set("I:I1", 1);
    sim.step();
    // The 0.3 offset in the analog case shows that a point merely close to a wire counts as on it.
    // A point on no wire gets the plain wire colour even with a simulator.
    const struct {
        Point at;
        const Simulator* sim;
        QColor expected;
    } cases[] = {
        {{100, 12}, nullptr, colors.wire},     // digital, editing
        {{100, 12}, &sim, colors.signal},      // digital carrying 1
        {{150, 30}, &sim, colors.signal},      // on a vertical leg
        {{150, 50}, &sim, colors.wire},        // the wire without a source comes first
        {{200, 112.3}, nullptr, colors.analog},  // analog, also while editing
        {{200, 200}, &sim, colors.wire},       // on no wire
    };
    for (const auto& c : cases)
        EXPECT_EQ(paint::junctionColor(c.at, d, r, c.sim, colors), c.expected) << c.at.x << "," << c.at.y;

    Simulator off = simulate(d);
    off.step();
    EXPECT_EQ(paint::junctionColor({100, 12}, d, r, &off, colors), colors.wireLow);
}

TEST_F(WireLayerTest, WiresWithoutAPathOrSourceAreNotDrawn) {
    DiagramBuilder b;
    const Uuid q = b.add(BlockKind::output, 1, 300, 0);
    b.wire(Uuid::random(), 0, q, 0);
    const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    b.wire(i1, 0, q, 0);
    // Wire 0 has a usable path but no source; wire 1 has its source but a path of a single point,
    // which makes no line.
    Router::Result r;
    r.paths[b.diagram().wires[0].id] = {{100, 50}, {200, 50}};
    r.paths[b.diagram().wires[1].id] = {{56, 12}};
    render(QRectF(-20, -40, 400, 140), [&](QPainter& p) { paint::paintWires(p, WireScene{b.diagram(), r}, colors); });
    EXPECT_EQ(count(QRectF(90, 40, 120, 20), colors.wire, 30), 0);
    EXPECT_EQ(count(QRectF(60, 5, 40, 14), colors.wire, 30), 0);
}

TEST_F(WireLayerTest, DraggedBlocksTakeTheirStubsAndHoverRingAlong) {
    // The scene holds only a pointer to this set, so it has to outlive the painting.
    const std::set<Uuid> selection{out};
    WireScene s = scene();
    s.selection = &selection;
    s.dragOffset = {0, 40};
    // The mark names a pin, with false for an input, but no position. The ring has to follow the
    // anchor from (192, 12) by the drag offset to (192, 52), the middle of the rectangle counted
    // below.
    s.hoverPin = PinMark{PinRef(out, 0), false};
    paintScene(s);
    EXPECT_TRUE(near(at(198.5, 52), colors.ink, 40));
    EXPECT_TRUE(near(at(198.5, 12), colors.paper, 6));
    EXPECT_GT(count(QRectF(186, 46, 12, 12), kTestAccent, 60), 20) << "ring around the moved anchor";
    EXPECT_TRUE(near(at(60, 12), colors.ink, 40)) << "an unselected block stays";
}

TEST_F(WireLayerTest, PendingWireSnapsOnlyToAPinOfTheOtherDirection) {
    // Drawn from I1's output towards (100, 80); a band snapped to Q1's input runs along y = 12.
    const QRectF snappedLeg(110, 10, 60, 4);
    WireScene s{diagram(), Router::Result{}};
    // The loose band turns halfway, at x = (56 + 100) / 2 = 78, and ends at x = 100, short of the
    // leg checked from 110 on.
    s.pendingWire = DraftWire{true, QPointF(56, 12), QPointF(100, 80)};
    paintScene(s);
    EXPECT_EQ(count(snappedLeg, kTestAccent, 60), 0);
    EXPECT_GT(count(QRectF(78, 30, 4, 30), kTestAccent, 60), 0) << "the band's vertical leg";
    // Over an input the band ends at that pin, (192, 12), instead of at the pointer, and so
    // becomes one straight line.
    s.hoverPin = PinMark{PinRef(out, 0), false};
    paintScene(s);
    EXPECT_GT(count(snappedLeg, kTestAccent, 60), 20);
    s.hoverPin = PinMark{PinRef(in, 0), true};  // another output: no snapping
    paintScene(s);
    EXPECT_EQ(count(snappedLeg, kTestAccent, 60), 0);
}

}  // namespace
}  // namespace gatterbau::testing
