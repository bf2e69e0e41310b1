#include <gtest/gtest.h>

#include "router/router.hpp"
#include "support/diagram_builder.hpp"
#include "support/geo_print.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;
using Path = std::vector<Point>;

Router::Result routeAll(const Diagram& diagram) { return Router::route(diagram, {}, {}); }

const Path& pathOf(const Router::Result& result, const Diagram& diagram, std::size_t wire) {
    return result.paths.at(diagram.wires.at(wire).id);
}

// Terminal I1 at the origin wired to output Q1 at (x, 0): block 0, block 1 and wire 0, with the
// output anchor at (56, 12) and the input anchor at (x - 8, 12).
DiagramBuilder terminalToOutput(double x) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 0);
    const Uuid out = b.add(BlockKind::output, 1, x, 0);
    b.wire(in, 0, out, 0);
    return b;
}

TEST(Router, NothingToRouteGivesTheEmptyResult) {
    DiagramBuilder blocksOnly;
    blocksOnly.add(BlockKind::input, 1, 0, 0);
    EXPECT_EQ(routeAll(blocksOnly.diagram()), Router::Result());

    DiagramBuilder wiresOnly;
    wiresOnly.wire(Uuid::random(), 0, Uuid::random(), 0);
    EXPECT_EQ(routeAll(wiresOnly.diagram()), Router::Result());

    DiagramBuilder missing;
    const Uuid in = missing.add(BlockKind::input, 1, 0, 0);
    missing.wire(in, 0, Uuid::random(), 0).wire(Uuid::random(), 0, in, 0);
    EXPECT_EQ(routeAll(missing.diagram()), Router::Result());
}

TEST(Router, TerminalToOutputIsOneStraightRun) {
    const DiagramBuilder b = terminalToOutput(200);
    const Router::Result result = routeAll(b.diagram());
    ASSERT_EQ(result.paths.size(), 1u);
    EXPECT_EQ(pathOf(result, b.diagram(), 0), (Path{{56, 12}, {192, 12}}));
    EXPECT_TRUE(result.junctions.empty());
    EXPECT_EQ(result.unrouted, 0);
    EXPECT_EQ(result.relaxed, 0);
}

TEST(Router, InputLeftOfItsOutputLeavesRightAndEntersFromTheLeft) {
    DiagramBuilder b;
    const Uuid gate = b.add(BlockKind::and_, 1, 200, 0);
    const Uuid back = b.add(BlockKind::not_, 2, 40, 200);
    b.wire(gate, 0, back, 0);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(result.unrouted, 0);
    const Path& path = pathOf(result, b.diagram(), 0);
    ASSERT_GE(path.size(), 6u) << "at least four turns";
    EXPECT_EQ(path.front(), Geo::outputPoint(b.diagram().blocks[0], 0));
    EXPECT_EQ(path.back(), Geo::inputPoint(b.diagram().blocks[1], 0));
    EXPECT_EQ(path[1].y, path[0].y);
    EXPECT_GT(path[1].x, path[0].x);
    const Point& last = path[path.size() - 2];
    EXPECT_EQ(last.y, path.back().y);
    EXPECT_LT(last.x, path.back().x);
}

TEST(Router, ThreeLegNetSharesItsTrunkWithTwoJunctions) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 96);
    const Uuid q1 = b.add(BlockKind::output, 1, 200, 0);
    const Uuid q2 = b.add(BlockKind::output, 2, 200, 96);
    const Uuid q3 = b.add(BlockKind::output, 3, 200, 192);
    b.wire(in, 0, q1, 0).wire(in, 0, q2, 0).wire(in, 0, q3, 0);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(result.unrouted, 0);
    EXPECT_EQ(result.relaxed, 0);
    ASSERT_EQ(result.paths.size(), 3u);
    const Point ends[] = {{192, 12}, {192, 108}, {192, 204}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Path& path = pathOf(result, b.diagram(), i);
        EXPECT_EQ(path.front(), (Point{56, 108})) << i;
        EXPECT_EQ(path.back(), ends[i]) << i;
    }
    ASSERT_EQ(result.junctions.size(), 2u);
    // Both branch points lie on the trunk that the legs share.
    for (const Point& j : result.junctions) {
        int on = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const Path& path = pathOf(result, b.diagram(), i);
            for (std::size_t p = 0; p + 1 < path.size(); ++p) {
                const Point& u = path[p];
                const Point& v = path[p + 1];
                if (std::min(u.x, v.x) <= j.x && j.x <= std::max(u.x, v.x) && std::min(u.y, v.y) <= j.y &&
                    j.y <= std::max(u.y, v.y)) {
                    ++on;
                    break;
                }
            }
        }
        EXPECT_GE(on, 2) << ::testing::PrintToString(j);
    }
}

TEST(Router, DragOffGridFallsBackForTheMovedBlocksOnly) {
    DiagramBuilder b = terminalToOutput(200);
    const Uuid in2 = b.add(BlockKind::input, 2, 0, 200);
    const Uuid out2 = b.add(BlockKind::output, 2, 200, 200);
    b.wire(in2, 0, out2, 0);
    const Diagram& d = b.diagram();

    const struct {
        Size offset;
        std::int64_t unrouted;
        Path moved;
    } cases[] = {
        // 3 points off every node: the 4-point fallback path, lane = input pin 0.
        {{3, 0}, 1, Geo::route({59, 12}, {192, 12}, 0)},
        {{0, 5}, 1, Geo::route({56, 17}, {192, 12}, 0)},
        // Within half a point of a node: routed from and to the nearest nodes.
        {{8.4, 0}, 0, Path{{64, 12}, {192, 12}}},
        {{16, -0.3}, 0, Path{{72, 12}, {192, 12}}},
    };
    for (const auto& c : cases) {
        const Router::Result result = Router::route(d, {d.blocks[0].id, Uuid::random()}, c.offset);
        EXPECT_EQ(result.unrouted, c.unrouted) << c.offset.width << "," << c.offset.height;
        EXPECT_EQ(pathOf(result, d, 0), c.moved) << c.offset.width << "," << c.offset.height;
        EXPECT_EQ(pathOf(result, d, 1), (Path{{56, 212}, {192, 212}}));
    }
    EXPECT_EQ(d.blocks[0].x, 0) << "the diagram is not changed";
}

TEST(Router, LaterOfTwoBlocksWithOneIdCounts) {
    DiagramBuilder b = terminalToOutput(200);
    b.add(BlockKind::input, 2, 0, 96);
    b.last().id = b.diagram().blocks[0].id;
    const Router::Result result = routeAll(b.diagram());
    const Path& path = pathOf(result, b.diagram(), 0);
    EXPECT_EQ(path.front(), (Point{56, 108}));
    EXPECT_EQ(path.back(), (Point{192, 12}));
    EXPECT_EQ(result.unrouted, 0);
}

TEST(Router, AnchorsOnOneNodeGiveTheTwoPointPath) {
    const DiagramBuilder b = terminalToOutput(64);  // both anchors at (56, 12)
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(pathOf(result, b.diagram(), 0), (Path{{56, 12}, {56, 12}}));
    EXPECT_EQ(result.unrouted, 0);
}

// Pin 99 of Q2 has its anchor on the trunk of the first wire: the second wire's search ends where
// it starts, and its path still runs along the trunk instead of cutting across.
TEST(Router, TargetOnTheOwnTreeRunsAlongTheTree) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 0);
    const Uuid q1 = b.add(BlockKind::output, 1, 400, 400);
    const Uuid q2 = b.add(BlockKind::output, 2, 384, -1392);
    b.wire(in, 0, q1, 0).wire(in, 0, q2, 99);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(pathOf(result, b.diagram(), 1), (Path{{56, 12}, {376, 12}, {376, 204}}));
    EXPECT_EQ(result.unrouted, 0);
}

TEST(Router, SharedStubCellStartsBothLegsRelaxed) {
    // The output anchor at (56, 12) and another net's input anchor four cells right, at (88, 12):
    // the cell between is the second stub cell of both and is shared.
    DiagramBuilder b;
    const Uuid left = b.add(BlockKind::input, 1, 0, 0);
    const Uuid right = b.add(BlockKind::output, 1, 96, 0);
    const Uuid far = b.add(BlockKind::output, 2, 400, 200);
    const Uuid other = b.add(BlockKind::input, 2, 0, 200);
    b.wire(left, 0, far, 0).wire(other, 0, right, 0);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(result.unrouted, 0);
    EXPECT_EQ(result.relaxed, 2);
    EXPECT_EQ(pathOf(result, b.diagram(), 0).front(), (Point{56, 12}));
    EXPECT_EQ(pathOf(result, b.diagram(), 1).back(), (Point{88, 12}));
}

TEST(Router, WireAroundACaptionIsStrictlyRouted) {
    // A function block's caption lies above it; a wire passing above the block avoids it
    // at level 0 when there is room.
    DiagramBuilder b = terminalToOutput(320);
    b.add(BlockKind::onDelay, 1, 120, -8);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(result.unrouted, 0);
    EXPECT_EQ(result.relaxed, 0);
    for (const Point& p : pathOf(result, b.diagram(), 0)) {
        EXPECT_FALSE(p.x >= 120 && p.x <= 184 && p.y >= -22 && p.y <= 40) << ::testing::PrintToString(p);
    }
}

TEST(Router, TargetBehindAOneRowGapIsStrictlyRouted) {
    // Two blocks leave only the anchors' row free between them; the strict search must still
    // be tried and find the straight run through the gap.
    DiagramBuilder b = terminalToOutput(240);
    b.add(BlockKind::input, 2, 136, -24);
    b.add(BlockKind::input, 3, 136, 24);
    const Router::Result result = routeAll(b.diagram());
    EXPECT_EQ(pathOf(result, b.diagram(), 0), (Path{{56, 12}, {232, 12}}));
    EXPECT_EQ(result.unrouted, 0);
    EXPECT_EQ(result.relaxed, 0);
}

}  // namespace

}  // namespace gatterbau
