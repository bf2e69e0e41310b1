// What each block view on the canvas is given: lit state and live text while simulating, the
// drag offset for selected blocks, and the force menu of a simulated block.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "canvas/block_placement.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using canvas::ContextMenu;
using testing::DiagramBuilder;

// An analog input into an amplifier (with "p" as given) into an analog output, a stopwatch, a
// high level into an open terminal and into a digital output, and a low level into an AND.
struct SimulatedPlan {
    explicit SimulatedPlan(double places, double analog) {
        DiagramBuilder b;
        ai = b.add(BlockKind::analogInput, 1);
        amp = b.add(BlockKind::analogAmplifier, 1);
        b.last().params["p"] = places;
        aq = b.add(BlockKind::analogOutput, 1);
        watch = b.add(BlockKind::stopwatch, 2);
        hi = b.add(BlockKind::high);
        open = b.add(BlockKind::open, 1);
        q = b.add(BlockKind::output, 1);
        gate = b.add(BlockKind::and_, 3);
        const Uuid lo = b.add(BlockKind::low);
        b.wire(lo, 0, gate, 0).wire(ai, 0, amp, 0).wire(amp, 0, aq, 0).wire(hi, 0, open, 0).wire(hi, 0, q, 0).wire(hi, 0, watch, 0);
        d = b.diagram();
        sim.emplace(d, Date{}, RandomSource(1));
        sim->set("AI:AI1", analog);
        sim->step();
        sim->step();
    }
    const Block& block(const Uuid& id) const { return *d.block(id); }

    Uuid ai, amp, aq, watch, hi, open, q, gate;
    Diagram d;
    std::optional<Simulator> sim;
};

TEST(BlockPlacement, LiveTextWhileSimulating) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double places;
        double analog;
        std::string input, amplifier, output;
    };
    const Case cases[] = {
        {"two decimals", 2, 1234, "1234", "AQ 12,34", "1234"},
        {"rounded terminals", 0, 512.4, "512", "AQ 512", "512"},
        {"unreadable decimals count as none", nan, 1234, "1234", "AQ 1234", "1234"},
        {"fractional decimals are cut", 2.7, 1234, "1234", "AQ 12,34", "1234"},
        {"more than 20 decimals scale by all", 21, 1234, "1234", "AQ 0,00000000000000000123", "1234"},
        {"huge decimals write 20 places", 1e300, 1234, "1234", "AQ 0,00000000000000000000", "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimulatedPlan plan(c.places, c.analog);
        ASSERT_EQ(plan.sim->outs(plan.ai).front(), c.analog);
        EXPECT_EQ(canvas::liveText(plan.block(plan.ai), *plan.sim), c.input);
        EXPECT_EQ(canvas::liveText(plan.block(plan.amp), *plan.sim), c.amplifier);
        EXPECT_EQ(canvas::liveText(plan.block(plan.aq), *plan.sim), c.output);
    }
    // A stopwatch has no "p": its time as a whole number; other blocks take the simulator's text.
    const SimulatedPlan plan(0, 0);
    EXPECT_EQ(canvas::liveText(plan.block(plan.watch), *plan.sim), "AQ 0");
    EXPECT_EQ(canvas::liveText(plan.block(plan.gate), *plan.sim), plan.sim->live(plan.block(plan.gate)));
}

// Lit: the open terminal by its input, digital outputs above 0, never an analog output and
// never while editing, where no block has a live text either.
TEST(BlockPlacement, LitOnlyWhileSimulating) {
    const SimulatedPlan plan(0, 800);
    struct Case {
        Uuid id;
        bool lit;
    };
    for (const Case c : {Case{plan.open, true}, Case{plan.q, true}, Case{plan.hi, true}, Case{plan.gate, false},
                         Case{plan.aq, false}, Case{plan.amp, false}, Case{plan.ai, false}}) {
        const Block& b = plan.block(c.id);
        SCOPED_TRACE(std::string(rawValue(b.kind)));
        const paint::BlockViewFlags running = canvas::blockViewFlags(b, false, true, &*plan.sim);
        EXPECT_EQ(running.outputOn, c.lit);
        EXPECT_TRUE(running.simulating && running.chrome);
        const paint::BlockViewFlags editing = canvas::blockViewFlags(b, true, false, nullptr);
        EXPECT_FALSE(editing.outputOn || editing.live || editing.simulating);
        EXPECT_TRUE(editing.selected && editing.chrome);
    }
}

// During a move only the selected blocks are drawn shifted; the diagram keeps their places.
TEST(BlockPlacement, DragOffsetMovesOnlySelectedBlocks) {
    DiagramBuilder b;
    const Uuid moved = b.add(BlockKind::and_, 1, 40, 80);
    const Uuid kept = b.add(BlockKind::or_, 2, 200, 80);
    const Diagram d = b.diagram();
    EditorModel editor;
    editor.setSelection({moved});
    editor.setDragOffset(QSizeF(13, -7));
    const canvas::BlockPlacement a = canvas::placeBlock(*d.block(moved), editor);
    const canvas::BlockPlacement other = canvas::placeBlock(*d.block(kept), editor);
    EXPECT_EQ(a.topLeft, QPointF(53, 73));
    EXPECT_TRUE(a.flags.selected);
    EXPECT_EQ(other.topLeft, QPointF(200, 80));
    EXPECT_FALSE(other.flags.selected);

    editor.startSimulation(d);
    EXPECT_TRUE(canvas::placeBlock(*d.block(kept), editor).flags.simulating);
}

// While editing every block has the block menu; while simulating a block whose first output is
// digital offers the three force actions on output 0, any other block no menu.
TEST(BlockPlacement, ForceMenuWhileSimulating) {
    const SimulatedPlan plan(0, 0);
    struct Case {
        Uuid id;
        ContextMenu menu;
    };
    for (const Case c : {Case{plan.gate, ContextMenu::force}, Case{plan.q, ContextMenu::force},
                         Case{plan.ai, ContextMenu::none}, Case{plan.amp, ContextMenu::none},
                         Case{plan.open, ContextMenu::none}}) {
        const Block& b = plan.block(c.id);
        SCOPED_TRACE(std::string(rawValue(b.kind)));
        EXPECT_EQ(canvas::contextMenu(b, true), c.menu);
        EXPECT_EQ(canvas::contextMenu(b, false), ContextMenu::blockMenu);
    }

    const auto& actions = canvas::forceActions();
    EXPECT_STREQ(actions[0].label, "Ausgang auf 1 setzen");
    EXPECT_STREQ(actions[1].label, "Ausgang auf 0 setzen");
    EXPECT_STREQ(actions[2].label, "Ausgang freigeben");

    EditorModel editor;
    editor.startSimulation(plan.d);
    const PinRef out(plan.gate, 0);
    const auto forced = [&]() -> std::optional<double> {
        const auto& map = editor.simCore()->forced();
        const auto it = map.find(out);
        return it == map.end() ? std::nullopt : std::optional(it->second);
    };
    const auto frame = editor.frame();
    canvas::applyForce(editor, plan.gate, actions[0]);
    EXPECT_EQ(forced(), 1.0);
    canvas::applyForce(editor, plan.gate, actions[1]);
    EXPECT_EQ(forced(), 0.0);
    canvas::applyForce(editor, plan.gate, actions[2]);
    EXPECT_EQ(forced(), std::nullopt);
    EXPECT_EQ(editor.frame(), frame + 3);
}

// A fresh editor model hands the wire layer the plain picture of the exports: the plan's routes
// and nothing of a simulation, a selection, a drag or a wire being drawn.
TEST(WireScene, FreshEditorModelGivesThePlainPicture) {
    EditorModel editor;
    const Diagram plan = testing::inputToOutput();
    const paint::WireScene scene = canvas::wireScene(plan, editor);
    EXPECT_EQ(&scene.diagram, &plan);
    EXPECT_EQ(scene.routes.paths.size(), plan.wires.size());
    EXPECT_EQ(scene.sim, nullptr);
    ASSERT_NE(scene.selection, nullptr);
    EXPECT_TRUE(scene.selection->empty());
    EXPECT_EQ(scene.dragOffset.width, 0);
    EXPECT_EQ(scene.dragOffset.height, 0);
    EXPECT_FALSE(scene.selectedWire || scene.hoverPin || scene.pendingWire);
}

}  // namespace
}  // namespace gatterbau
