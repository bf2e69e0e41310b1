// The block context menu: which inputs it offers to negate and how each entry changes the
// plan and the selection; the force entries while simulating.
#include <gtest/gtest.h>

#include <limits>

#include <QAction>
#include <QMenu>

#include "canvas/block_menu.hpp"
#include "support/held_diagram.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

// Each test puts a plan into the held diagram, builds a menu for one block and runs its actions
// directly or by triggering the Qt entries, then checks the diagram and the editor's selection.
// Where an action must do nothing, the count of writes is checked too; the tests' own assignments
// to the diagram leave that count alone. Googletest builds a new fixture for each test, so no plan
// or selection carries over. Forcing takes another path: its entries act on the editor's running
// simulation, so startSimulation comes first.
class BlockMenuTest : public ::testing::Test, protected testing::HeldDiagram {
protected:
    EditorModel editor;

    BlockMenu menu(const Uuid& id) { return BlockMenu(binding(), editor, id); }
    // Keeps the order of the toggles, so comparing the lists checks the order as well as the
    // names.
    static QStringList labels(const std::vector<BlockMenu::Toggle>& toggles) {
        QStringList texts;
        for (const auto& toggle : toggles) texts << toggle.label;
        return texts;
    }
};

TEST_F(BlockMenuTest, OffersTheDigitalInputsOfFunctionBlocksToNegate) {
    struct Case {
        BlockKind kind;
        QStringList toggles;
    };
    const Case cases[] = {
        {BlockKind::input, {}},
        {BlockKind::output, {}},
        {BlockKind::weeklyTimer, {}},
        {BlockKind::analogAmplifier, {}},
        {BlockKind::analogMux, {"En", "S1", "S2"}},
        {BlockKind::and_, {"Eingang 1", "Eingang 2", "Eingang 3", "Eingang 4"}},
        {BlockKind::offDelay, {"Trg", "R"}},
    };
    for (const Case& c : cases) {
        DiagramBuilder b;
        // Resets the plan to an empty one, so the block added next is the only one in each case.
        diagram = b.diagram();
        const Uuid id = diagram.add(c.kind, 0, 0).id;
        EXPECT_EQ(labels(menu(id).toggles()), c.toggles) << rawValue(c.kind);
    }
}

TEST(BlockMenuLabels, NumberedNamesReadAsInputs) {
    struct Case {
        std::string_view name;
        std::int64_t position;
        const char* label;
    };
    // An empty name falls back to the zero-based position plus one: 2 gives "Eingang 3". A whole
    // number, with or without a sign, gets the prefix and ignores the position. Twenty nines
    // exceed 64 bits and stay as they are, like "1a" and a lone "+".
    const Case cases[] = {
        {"", 2, "Eingang 3"},       {"1", 0, "Eingang 1"},   {"-5", 0, "Eingang -5"},
        {"+7", 0, "Eingang +7"},    {"Trg", 0, "Trg"},       {"1a", 0, "1a"},
        {"99999999999999999999", 0, "99999999999999999999"}, {"+", 0, "+"},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockMenu::inputLabel(c.name, c.position), c.label) << c.name;
}

TEST_F(BlockMenuTest, EntriesInOrderAndNegatingTwiceRestoresThePlan) {
    DiagramBuilder b;
    const Uuid gate = b.add(BlockKind::and_, 1);
    diagram = b.diagram();
    const Diagram original = diagram;

    QMenu qmenu;
    menu(gate).populate(qmenu);
    const QList<QAction*> actions = qmenu.actions();
    // Stops the test here on a wrong count, since the lines below index up to entry 4.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Eingang negieren");
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Verbindungen lösen");
    EXPECT_EQ(actions[3]->text(), "Duplizieren");
    EXPECT_EQ(actions[4]->text(), "Löschen");

    // Entry 1 of the submenu is the second input; negated holds zero-based positions, hence {1}
    // after the trigger.
    QAction* second = actions[0]->menu()->actions()[1];
    EXPECT_FALSE(second->isChecked());
    second->trigger();
    EXPECT_EQ(diagram.blocks[0].negated, std::set<std::int64_t>{1});
    EXPECT_TRUE(menu(gate).toggles()[1].on);
    // Compared with the whole original plan, so switching off must leave no trace of the earlier
    // negation.
    menu(gate).setNegated(1, false);
    EXPECT_EQ(diagram, original);

    // A menu whose block has gone shows nothing and changes nothing.
    const BlockMenu stale = menu(gate);
    // The block goes after the menu was built, so the menu has to look it up by id when an action
    // runs.
    diagram.blocks.clear();
    stale.setNegated(0, true);
    EXPECT_TRUE(diagram.blocks.empty());
    EXPECT_TRUE(menu(gate).empty());
    QMenu none;
    menu(gate).populate(none);
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST_F(BlockMenuTest, DuplicateActsOnTheSelectionOrTheBlockAlone) {
    DiagramBuilder b;
    const Uuid a = b.add(BlockKind::input, 1, 16, 16);
    const Uuid gate = b.add(BlockKind::and_, 1, 160, 16);
    const Uuid q = b.add(BlockKind::output, 1, 320, 16);
    const Uuid other = b.add(BlockKind::or_, 2, 160, 160);
    b.wire(a, 0, gate, 0).wire(gate, 0, q, 0);
    diagram = b.diagram();

    editor.setSelection({a, gate, q});
    menu(gate).duplicate();
    // Four blocks plus three copies; both wires run between selected blocks and are copied too, 2
    // + 2 = 4. The first copy sits 32 right of and below its original: 16 + 32 = 48.
    ASSERT_EQ(diagram.blocks.size(), 7u);
    EXPECT_EQ(diagram.wires.size(), 4u);
    EXPECT_EQ(diagram.blocks[4].x, 48);
    EXPECT_EQ(diagram.blocks[4].y, 48);
    EXPECT_EQ(editor.selection().size(), 3u);
    EXPECT_FALSE(editor.selection().contains(gate));

    // The selection now holds the three copies and not this block, so it is duplicated alone: 7 +
    // 1 = 8.
    menu(other).duplicate();
    ASSERT_EQ(diagram.blocks.size(), 8u);
    EXPECT_EQ(diagram.blocks[7].kind, BlockKind::or_);
    EXPECT_EQ(editor.selection(), std::set<Uuid>{diagram.blocks[7].id});
}

// A block whose numbers cannot be copied (not finite) duplicates to nothing: the clip of an
// earlier copy must not be pasted in its place.
TEST_F(BlockMenuTest, DuplicateOfAnUncopyableBlockPastesNothing) {
    DiagramBuilder b;
    const Uuid earlier = b.add(BlockKind::input, 1, 16, 16);
    const Uuid broken = b.add(BlockKind::onDelay, 1, 160, 16);
    diagram = b.diagram();
    diagram.block(broken)->params["T"] = std::numeric_limits<double>::quiet_NaN();

    // Leaves a valid clip behind; if the next duplicate pasted it, the count would rise from 3 to
    // 4.
    menu(earlier).duplicate();
    ASSERT_EQ(diagram.blocks.size(), 3u);
    // Taken after the first duplicate, so that only writes by the second one can make a
    // difference.
    const int writesBefore = writes;
    menu(broken).duplicate();
    EXPECT_EQ(diagram.blocks.size(), 3u);
    EXPECT_EQ(writes, writesBefore);
}

TEST_F(BlockMenuTest, DeleteAndReleaseWires) {
    DiagramBuilder b;
    const Uuid a = b.add(BlockKind::input, 1);
    const Uuid gate = b.add(BlockKind::and_, 1);
    const Uuid q = b.add(BlockKind::output, 1);
    const Uuid lone = b.add(BlockKind::or_, 2);
    b.wire(a, 0, gate, 0).wire(gate, 0, q, 0).wire(a, 0, q, 0);
    diagram = b.diagram();
    // Remembered by id because releasing the gate's two wires moves this one from index 2 to 0.
    const Uuid keptWire = diagram.wires[2].id;

    // A block without wires: nothing to release, the plan stays as it was.
    const Diagram before = diagram;
    menu(lone).releaseWires();
    EXPECT_EQ(diagram, before);

    menu(gate).releaseWires();
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].id, keptWire);
    EXPECT_EQ(diagram.blocks.size(), 4u);

    // On a selected block the whole selection goes, the selected wire too.
    editor.setSelection({a, lone});
    editor.setSelectedWire(keptWire);
    menu(lone).remove();
    // Of four blocks, a and lone are gone; gate and q remain for the next step.
    EXPECT_EQ(diagram.blocks.size(), 2u);
    EXPECT_TRUE(diagram.wires.empty());
    EXPECT_TRUE(editor.selection().empty());
    EXPECT_FALSE(editor.selectedWire());

    // On an unselected one only that block.
    editor.setSelection({q});
    // Only q is selected, so the gate goes alone and the selected block stays.
    menu(gate).remove();
    ASSERT_EQ(diagram.blocks.size(), 1u);
    EXPECT_EQ(diagram.blocks[0].id, q);
}

// A menu opened while editing whose entry is chosen once a simulation runs changes nothing.
TEST_F(BlockMenuTest, EntriesChangeNothingWhileSimulating) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid gate = b.add(BlockKind::and_, 1);
    b.wire(in, 0, gate, 0);
    diagram = b.diagram();
    const BlockMenu open = menu(gate);
    editor.startSimulation(diagram);
    const Diagram before = diagram;
    open.setNegated(0, true);
    open.releaseWires();
    open.duplicate();
    open.remove();
    EXPECT_EQ(diagram, before);
    // Equal plans alone would not show a write that put the same plan back; the count does.
    EXPECT_EQ(writes, 0);
    // A duplicate that ran would have selected its copies.
    EXPECT_TRUE(editor.selection().empty());
    editor.stopSimulation();
}

TEST_F(BlockMenuTest, ForceEntriesOnlyForADigitalFirstOutput) {
    DiagramBuilder b;
    const Uuid gate = b.add(BlockKind::or_, 1);  // open inputs read 0
    b.add(BlockKind::analogAmplifier, 1);
    b.add(BlockKind::open, 1);
    diagram = b.diagram();
    editor.startSimulation(diagram);
    QMenu force;
    ASSERT_TRUE(populateForceMenu(force, editor, diagram.blocks[0]));
    ASSERT_EQ(force.actions().size(), 3);
    EXPECT_EQ(force.actions()[0]->text(), "Ausgang auf 1 setzen");
    EXPECT_EQ(force.actions()[1]->text(), "Ausgang auf 0 setzen");
    EXPECT_EQ(force.actions()[2]->text(), "Ausgang freigeben");
    // With both inputs open the OR computes 0, so a 1 after the run can only come from the force.
    // Each change is followed by a short run before the output is read; the 0 after the release
    // shows the gate computing again.
    force.actions()[0]->trigger();
    editor.runFor(0.01);
    EXPECT_EQ(editor.simCore()->output(PinRef(gate, 0)), 1);
    force.actions()[2]->trigger();
    editor.runFor(0.01);
    EXPECT_EQ(editor.simCore()->output(PinRef(gate, 0)), 0);
    // Index 1 is the amplifier with its analog output, index 2 the open terminal; both must return
    // false and leave the menu empty.
    for (const std::size_t i : {1u, 2u}) {
        QMenu none;
        EXPECT_FALSE(populateForceMenu(none, editor, diagram.blocks[i]));
        EXPECT_TRUE(none.actions().isEmpty());
    }
    editor.stopSimulation();
}

}  // namespace
}  // namespace gatterbau
