/*
 * Checks Layout::place, which finds a position for one more block, and Layout::arrange, which
 * repositions the blocks of a whole diagram. The place cases come from a table of existing blocks
 * and the expected corner. The arrange tests build a diagram, arrange it in place and look blocks
 * up by the order in which they were added, so they rely on arrange keeping that order. Together
 * they cover columns by signal depth, rows by the centres of the sources, loops, unusable
 * coordinates and very long chains.
 */
#include "layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "support/diagram_builder.hpp"
#include "support/geo_print.hpp"

namespace gatterbau::mcp {
namespace {

using testing::DiagramBuilder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PlaceCase {
    const char* name;
    std::vector<Block> plan;  // positions only matter
    BlockKind kind;
    Point expected;
};

Block at(BlockKind kind, double x, double y) { return Block(kind, x, y, 1); }

// The expected rows follow from a gap of 16 above and below existing blocks, where touching counts
// as a hit, and from rows tried every 16 points from 80 down. A gate of height 72 at y 80 reaches
// 80 + 72 + 16 = 168, so the next free row is 176.
TEST(LayoutPlace, ColumnAndFirstFreeRow) {
    const PlaceCase cases[] = {
        {"input on an empty plan", {}, BlockKind::input, {80, 80}},
        {"function block on an empty plan", {}, BlockKind::and_, {256, 80}},
        {"output on an empty plan", {}, BlockKind::output, {560, 80}},
        {"shift bit is a source", {}, BlockKind::shiftBit, {80, 80}},
        {"flag is a sink", {}, BlockKind::flag, {560, 80}},
        // A height-40 block at y 80 holds the rows up to 128.
        {"second function block", {at(BlockKind::onDelay, 256, 80)}, BlockKind::onDelay, {256, 144}},
        {"sink column follows a block moved right", {at(BlockKind::and_, 896, 400)}, BlockKind::output, {896, 80}},
        {"sink column stays at 560 for blocks left of it", {at(BlockKind::and_, 300, 400)}, BlockKind::output, {560, 80}},
        // Frames that only share an edge intersect: 472 + 64 + 24 = 560.
        {"touching on the left", {at(BlockKind::onDelay, 472, 80)}, BlockKind::output, {560, 144}},
        {"one point clear on the left", {at(BlockKind::onDelay, 471, 80)}, BlockKind::output, {560, 80}},
        // Grown top at 104 is the new frame's bottom at row 80.
        {"touching from below", {at(BlockKind::input, 80, 120)}, BlockKind::input, {80, 176}},
        {"one point clear below", {at(BlockKind::input, 80, 121)}, BlockKind::input, {80, 80}},
        // Stepping past the second block moves into the first one's frame: the pass starts over.
        {"restart from the first block",
         {at(BlockKind::onDelay, 256, 160), at(BlockKind::onDelay, 256, 80)},
         BlockKind::onDelay,
         {256, 224}},
        {"other columns do not count", {at(BlockKind::input, 80, 80), at(BlockKind::output, 560, 80)}, BlockKind::and_, {256, 80}},
        {"a NaN corner meets nothing", {at(BlockKind::and_, 256, kNaN), at(BlockKind::and_, kNaN, 80)}, BlockKind::and_, {256, 80}},
        {"far away blocks do not stop the search",
         {at(BlockKind::and_, 256, 1e300), at(BlockKind::and_, 256, -1e300), at(BlockKind::input, 1e300, 80)},
         BlockKind::and_,
         {256, 80}},
        {"sink column at 1e300", {at(BlockKind::and_, 1e300, 80)}, BlockKind::output, {1e300, 176}},
    };
    for (const auto& c : cases) {
        Diagram diagram;
        diagram.blocks = c.plan;
        EXPECT_EQ(Layout::place(c.kind, diagram), c.expected) << c.name;
    }
}

// A copy of all the corners in plan order, so that two arrangements can be compared exactly,
// without a tolerance.
struct Positions {
    std::vector<Point> points;
    explicit Positions(const Diagram& d) {
        for (const Block& b : d.blocks) points.push_back({b.x, b.y});
    }
    bool operator==(const Positions&) const = default;
};

// `i` counts blocks in the order they were added, not by their number.
Point pos(const Diagram& d, std::size_t i) { return {d.blocks[i].x, d.blocks[i].y}; }

// The blocks are added from sink to source and at scattered positions, so the order from left to
// right can only come from the wires.
TEST(LayoutArrange, ChainRunsLeftToRightCentredOnItsSource) {
    DiagramBuilder b;
    const auto q1 = b.add(BlockKind::output, 1, 0, 500);
    const auto gate = b.add(BlockKind::and_, 1, 700, 10);
    const auto i1 = b.add(BlockKind::input, 1, 300, 300);
    b.wire(i1, 0, gate, 0).wire(gate, 0, q1, 0);
    Diagram d = b.diagram();
    Layout::arrange(d);
    // The source starts at the top left, and the columns follow 176 apart: 80, 256, 432. Centring
    // the gate on I1 would put its top at 92 - 36 = 56, above the first row, so it stays at 80.
    EXPECT_EQ(pos(d, 2), (Point{80, 80}));
    // I1 has no caption, so the pitch decides; the gate's 72-point height cannot centre on
    // I1's row (92) above the running y.
    EXPECT_EQ(pos(d, 1), (Point{256, 80}));
    // Centred on the gate: 116 - 12 = 104.
    EXPECT_EQ(pos(d, 0), (Point{432, 104}));
}

TEST(LayoutArrange, WideCaptionPushesTheNextColumn) {
    DiagramBuilder b;
    const auto i1 = b.add(BlockKind::input, 1);
    // last() means the block added most recently, so the caption has to be set before the gate is
    // added.
    b.last().comment = std::string(60, 'x');
    const auto gate = b.add(BlockKind::and_, 1);
    b.wire(i1, 0, gate, 0);
    Diagram d = b.diagram();
    Layout::arrange(d);
    const double edge = Geo::textRects(d.blocks[0]).front().maxX();
    // Makes sure that the caption really reaches beyond the normal column at 256; otherwise the
    // next check would not show that the text moves it.
    EXPECT_GT(edge + 96, 256);
    EXPECT_EQ(d.blocks[1].x, Geo::snap(edge + 96));
}

// y grows downwards, so the lowest source is the one with the largest y. Both gates hang on I3 and
// want the same row; the mean of their source centres decides which one gets it.
TEST(LayoutArrange, FanInTargetsTheLowestSourceAndSortsByTheMean) {
    DiagramBuilder b;
    // Inputs are 24 high and 48 apart, so their tops lie at 80, 152 and 224 and their centres 12
    // below.
    const auto i1 = b.add(BlockKind::input, 1, 0, 0);    // centre 92
    const auto i2 = b.add(BlockKind::input, 2, 0, 10);   // centre 164
    const auto i3 = b.add(BlockKind::input, 3, 0, 20);   // centre 236
    const auto second = b.add(BlockKind::and_, 2, 0, 0);  // first in the plan, mean 200
    const auto first = b.add(BlockKind::and_, 1, 0, 0);   // mean 164
    // The means are (164 + 236) / 2 = 200 for this gate and (92 + 236) / 2 = 164 for the other,
    // which therefore goes first although it was added later.
    b.wire(i2, 0, second, 0).wire(i3, 0, second, 1);
    b.wire(i1, 0, first, 0).wire(i3, 0, first, 1);
    Diagram d = b.diagram();
    Layout::arrange(d);
    EXPECT_EQ(pos(d, 2), (Point{80, 224}));
    // Target 236 - 36 = 200; the other gate follows under it: 200 + 72 + 48.
    EXPECT_EQ(pos(d, 4), (Point{256, 200}));
    EXPECT_EQ(pos(d, 3), (Point{256, 320}));
}

TEST(LayoutArrange, WithoutWiresStacksByPreviousRow) {
    DiagramBuilder b;
    b.add(BlockKind::output, 1, 0, 30);
    b.add(BlockKind::input, 1, 0, 50);
    b.add(BlockKind::weeklyTimer, 1, 0, 10);
    b.add(BlockKind::and_, 2, 0, 20);
    b.add(BlockKind::input, 2, 0, 40);
    Diagram d = b.diagram();
    Layout::arrange(d);
    // Column 0 in the order of the old rows: timer (10), I2 (40), I1 (50). The timer's summary
    // adds 16 under it: 80 + 40 + 48 + 16.
    EXPECT_EQ(pos(d, 2), (Point{80, 80}));
    EXPECT_EQ(pos(d, 4), (Point{80, 184}));
    // I2 has no summary below it, so only its height and the gap count: 184 + 24 + 48 = 256.
    EXPECT_EQ(pos(d, 1), (Point{80, 256}));
    // D = 0: the gate shares the last column with the output, gate (20) above Q1 (30).
    const double column = d.blocks[3].x;
    // Only a lower bound, because wide text in the first column can push the next one to the
    // right.
    EXPECT_GE(column, 256);
    EXPECT_EQ(pos(d, 3), (Point{column, 80}));
    // The gate's height and the gap give the row: 80 + 72 + 48 = 200.
    EXPECT_EQ(pos(d, 0), (Point{column, 200}));
}

// B001 and B002 feed each other; I1 enters the loop at B001, and Q1 leaves it from B002.
Diagram feedbackLoop() {
    DiagramBuilder b;
    const auto i1 = b.add(BlockKind::input, 1);
    const auto b1 = b.add(BlockKind::or_, 1, 0, 0);
    const auto b2 = b.add(BlockKind::and_, 2, 0, 100);
    const auto q1 = b.add(BlockKind::output, 1);
    b.wire(i1, 0, b1, 0).wire(b2, 0, b1, 1).wire(b1, 0, b2, 0).wire(b2, 0, q1, 0);
    return b.diagram();
}

TEST(LayoutArrange, FeedbackLoopIsCutWhereTheWalkEntersItAndStaysPut) {
    Diagram d = feedbackLoop();
    Layout::arrange(d);
    // B001 is entered first: inside the loop it counts 0, so B002 has depth 1 and B001 depth 2.
    EXPECT_EQ(d.blocks[0].x, 80);
    EXPECT_EQ(d.blocks[2].x, 256);
    EXPECT_GT(d.blocks[1].x, d.blocks[2].x);
    EXPECT_GT(d.blocks[3].x, d.blocks[1].x);
    // Takes the positions before the second run overwrites them. Old rows can influence the order,
    // so a plan that is already arranged must come out unchanged.
    const Positions once(d);
    Layout::arrange(d);
    EXPECT_EQ(Positions(d), once);
}

TEST(LayoutArrange, HostilePlansEndOnTheGrid) {
    DiagramBuilder b;
    const auto i1 = b.add(BlockKind::input, 1, kNaN, kNaN);
    const auto gate = b.add(BlockKind::and_, 1, 1e300, -1e300);
    const auto twin = b.add(BlockKind::and_, 2, 0, std::numeric_limits<double>::infinity());
    // From here on no block carries the id held in `twin`.
    b.last().id = gate;  // a duplicate id
    b.add(BlockKind::output, 1, 0, kNaN);
    const Uuid missing = Uuid::random();
    // Covers a source that does not exist, a target that does not exist and a gate wired to
    // itself.
    b.wire(i1, 0, gate, 0).wire(missing, 0, gate, 1).wire(gate, 0, missing, 0).wire(gate, 0, gate, 2);
    // Leads to an id that no block has any more, with pin numbers far out of range.
    b.wire(i1, 7, twin, 99);
    Diagram d = b.diagram();
    Layout::arrange(d);
    for (const Block& block : d.blocks) {
        EXPECT_TRUE(std::isfinite(block.x) && std::isfinite(block.y)) << block.label();
        // Snapping a value that is already on the grid changes nothing, so equality proves the
        // position lies on it.
        EXPECT_EQ(block.x, Geo::snap(block.x));
        EXPECT_EQ(block.y, Geo::snap(block.y));
    }
}

// A walk that called itself once per block would go about 100000 calls deep here and could exhaust
// the stack; coming back from arrange at all is the main check.
TEST(LayoutArrange, LongChainNeedsNoDeepStack) {
    DiagramBuilder b;
    Uuid previous = b.add(BlockKind::input, 1);
    constexpr int kLength = 100000;
    for (int n = 1; n <= kLength; ++n) {
        const Uuid next = b.add(BlockKind::not_, n);
        b.wire(previous, 0, next, 0);
        previous = next;
    }
    Diagram d = b.diagram();
    Layout::arrange(d);
    // The input has index 0, so gate n has index n and these are the last two links of the chain.
    // Even that far to the right, each must get a column of its own.
    EXPECT_LT(d.blocks[kLength - 1].x, d.blocks[kLength].x);
}

}  // namespace
}  // namespace gatterbau::mcp
