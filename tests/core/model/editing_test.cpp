/*
 * Covers the operations that change a Diagram: numbering and adding blocks, connecting pins, and
 * removing blocks together with their wires. A new number is worked out from the blocks present at
 * that moment, so a removal can free one. The tests look into the blocks and wires vectors as well
 * as at return values, because the order in them counts. The Connect fixture supplies digital and
 * analog blocks whose pins may or may not be joined.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/document.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

Diagram withBlocks(std::initializer_list<std::pair<BlockKind, std::int64_t>> blocks) {
    testing::DiagramBuilder builder;
    for (auto [kind, number] : blocks) builder.add(kind, number);
    return builder.diagram();
}

TEST(Editing, NextNumberPerKindAndOneSequenceForFunctionBlocks) {
    struct Case {
        Diagram diagram;
        BlockKind kind;
        std::int64_t expected;
    };
    // Blocks of one kind numbered 1 to `count`.
    const auto numbered = [](BlockKind kind, int count) {
        Diagram diagram;
        for (int n = 1; n <= count; ++n) diagram.blocks.emplace_back(kind, 0, 0, n);
        return diagram;
    };
    const auto kMax = std::numeric_limits<std::int64_t>::max();

    // Two rules are at work. Inputs take the lowest free number of their own kind: 1, 2 and 4
    // leave 3, and with 24 of them present the answer is 1 again. Function blocks share one
    // sequence and take the highest number plus one: 1 and 5 give 6 without filling the gap, and
    // the input numbered 9 does not count. The kinds high and low get 0.
    const Case cases[] = {
        {{}, BlockKind::input, 1},
        {{}, BlockKind::and_, 1},
        {{}, BlockKind::high, 0},
        {{}, BlockKind::low, 0},
        {withBlocks({{BlockKind::input, 1}, {BlockKind::input, 2}, {BlockKind::input, 4}}),
         BlockKind::input, 3},
        {withBlocks({{BlockKind::flag, 1}, {BlockKind::flag, 2}, {BlockKind::input, 1}}),
         BlockKind::flag, 3},
        {withBlocks({{BlockKind::flag, 1}, {BlockKind::flag, 2}, {BlockKind::input, 1}}),
         BlockKind::input, 2},
        {numbered(BlockKind::input, 24), BlockKind::input, 1},
        {numbered(BlockKind::cursorKey, 4), BlockKind::cursorKey, 1},
        {numbered(BlockKind::open, 64), BlockKind::open, 1},
        {withBlocks({{BlockKind::and_, 1}, {BlockKind::onDelay, 5}, {BlockKind::input, 9}}),
         BlockKind::messageText, 6},
        {withBlocks({{BlockKind::and_, -4}}), BlockKind::or_, -3},
        {withBlocks({{BlockKind::and_, kMax}}), BlockKind::or_, kMax},  // saturates
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].diagram.nextNumber(cases[i].kind), cases[i].expected);
    }
}

TEST(Editing, RemovingTheHighestFunctionBlockFreesItsNumber) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::and_, 1);
    const Uuid b005 = builder.add(BlockKind::onDelay, 5);
    Diagram diagram = builder.diagram();
    diagram.remove({b005});
    // The highest number left is 1, so 2 comes next; the removed 5 is not remembered.
    EXPECT_EQ(diagram.nextNumber(BlockKind::or_), 2);
}

TEST(Editing, AddNumbersAndKeepsThePositionUnsnapped) {
    Diagram diagram;
    const Block first = diagram.add(BlockKind::onDelay, 13.5, -2);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.x, 13.5);
    EXPECT_EQ(first.y, -2);
    EXPECT_EQ(first.param("T"), 3);
    diagram.add(BlockKind::input, 0, 0);
    EXPECT_EQ(diagram.add(BlockKind::and_, 0, 0).label(), "B002");
    EXPECT_EQ(diagram.add(BlockKind::input, 0, 0).label(), "I2");
    ASSERT_EQ(diagram.blocks.size(), 4u);
    EXPECT_EQ(diagram.blocks[0], first);
}

TEST(Editing, ShiftBitsTakeTheFirstFreeRegisterBit) {
    Diagram diagram;
    diagram.add(BlockKind::shiftBit, 0, 0);  // S1.1
    Block third = diagram.add(BlockKind::shiftBit, 0, 0);
    third.params["bit"] = 3;
    // third is a copy, so the changed bit has to be written back into the diagram by hand.
    diagram.blocks.back() = third;  // now S1.1 and S1.3
    const Block added = diagram.add(BlockKind::shiftBit, 0, 0);
    EXPECT_EQ(added.label(), "S1.2");
    // Number and bit run apart: bit 2 was free, but the numbers 1 and 2 are taken.
    EXPECT_EQ(added.number, 3);

    Diagram full;
    for (int i = 0; i < 32; ++i) full.add(BlockKind::shiftBit, 0, 0);
    // Eight bits make a register and there are four registers: index 8 is the ninth bit, hence
    // S2.1, and index 31 is the last one, S4.8.
    EXPECT_EQ(full.blocks[8].label(), "S2.1");
    EXPECT_EQ(full.blocks[31].label(), "S4.8");
    // With all 32 bits taken, add does not refuse but falls back to the initial params and number
    // 1, so the label S1.1 occurs twice.
    const Block extra = full.add(BlockKind::shiftBit, 0, 0);
    EXPECT_EQ(extra.label(), "S1.1");
    EXPECT_EQ(extra.number, 1);
    EXPECT_EQ(extra.params, Block(BlockKind::shiftBit, 0, 0, 1).params);
}

class Connect : public ::testing::Test {
protected:
    void SetUp() override {
        input = builder.add(BlockKind::input, 1);
        analog = builder.add(BlockKind::analogInput, 1);
        gate = builder.add(BlockKind::and_, 1);
        analogOut = builder.add(BlockKind::analogOutput, 1);
        diagram = builder.diagram();
    }
    testing::DiagramBuilder builder;
    Uuid input, analog, gate, analogOut;
    Diagram diagram;
};

TEST_F(Connect, RefusalsLeaveTheDiagramUnchanged) {
    const struct {
        const char* why;
        PinRef from;
        PinRef to;
    } refused[] = {
        {"absent source", {Uuid::random(), 0}, {gate, 0}},
        {"absent target", {input, 0}, {Uuid::random(), 0}},
        {"same block", {gate, 0}, {gate, 1}},
        {"output index past the end", {input, 1}, {gate, 0}},
        {"negative output index", {input, -1}, {gate, 0}},
        {"input index past the end", {input, 0}, {gate, 4}},
        {"negative input index", {input, 0}, {gate, -1}},
        {"analog into digital", {analog, 0}, {gate, 0}},
        {"digital into analog", {input, 0}, {analogOut, 0}},
    };
    // Occupies input 0 of the gate, the target of several cases below. A connect that cleared the
    // input before checking the pins would lose this wire, and the comparison with before would
    // show it.
    diagram.connect({input, 0}, {gate, 0});
    const Diagram before = diagram;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(diagram.canConnect(c.from, c.to));
        EXPECT_FALSE(diagram.connect(c.from, c.to));
        EXPECT_EQ(diagram, before);
    }
    EXPECT_TRUE(diagram.canConnect({analog, 0}, {analogOut, 0}));
    EXPECT_EQ(diagram, before);
    EXPECT_TRUE(diagram.connect({analog, 0}, {analogOut, 0}));
}

TEST_F(Connect, ANewWireReplacesTheOldOneIntoTheSameInput) {
    ASSERT_TRUE(diagram.connect({input, 0}, {gate, 0}));
    ASSERT_TRUE(diagram.connect({input, 0}, {gate, 1}));
    // Kept by id because the replacement shifts this wire from position 1 to 0.
    const Uuid second = diagram.wires[1].id;
    ASSERT_TRUE(diagram.connect({input, 0}, {gate, 0}));  // same pair again: a new wire at the end
    ASSERT_EQ(diagram.wires.size(), 2u);
    EXPECT_EQ(diagram.wires[0].id, second);
    EXPECT_EQ(diagram.wires[1].to, PinRef(gate, 0));
    EXPECT_EQ(diagram.wires[1].from, PinRef(input, 0));
}

TEST_F(Connect, RemoveTakesTheWiresOfRemovedBlocksOnly) {
    const Uuid flag = diagram.add(BlockKind::flag, 0, 0).id;
    diagram.connect({input, 0}, {gate, 0});
    diagram.connect({gate, 0}, {flag, 0});
    diagram.connect({analog, 0}, {analogOut, 0});
    Diagram unchanged = diagram;
    diagram.remove({Uuid::random()});
    EXPECT_EQ(diagram, unchanged);

    // The gate is the target of one wire and the source of another, and both must go. The analog
    // wire does not touch it and stays, and the remaining blocks keep their order.
    diagram.remove({gate});
    ASSERT_EQ(diagram.blocks.size(), 4u);
    EXPECT_EQ(diagram.blocks[0].id, input);
    EXPECT_EQ(diagram.blocks[3].id, flag);
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].to, PinRef(analogOut, 0));
}

}  // namespace
}  // namespace gatterbau
