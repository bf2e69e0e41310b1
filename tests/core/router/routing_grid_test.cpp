#include <gtest/gtest.h>

#include "router/leg_search.hpp"
#include "router/routing_grid.hpp"

namespace gatterbau::routing {
namespace {

RoutingGrid gridOver(const std::vector<Block>& blocks) {
    std::vector<const Block*> pointers;
    for (const Block& b : blocks) pointers.push_back(&b);
    auto grid = RoutingGrid::make(pointers);
    EXPECT_TRUE(grid.has_value());
    return grid.value_or(RoutingGrid{});
}

TEST(RoutingGrid, ReachesNinetySixPointsBeyondTheDrawing) {
    const RoutingGrid g = gridOver({Block(BlockKind::input, 0, 0, 1)});
    EXPECT_EQ(g.x0, -96);
    EXPECT_EQ(g.y0, -100);
    EXPECT_EQ(g.cols, 32);
    EXPECT_EQ(g.rows, 29);
    EXPECT_EQ(g.node({56, 12}), 14 * 32 + 19);
    EXPECT_EQ(g.node({56.4, 11.6}), 14 * 32 + 19);
    EXPECT_EQ(g.node({56.5, 12}), std::nullopt);
    EXPECT_EQ(g.node({56, 11.5}), std::nullopt);
    // The two outer columns on either side are never anchor cells.
    EXPECT_EQ(g.node({g.x0 + 8, 12}), std::nullopt);
    EXPECT_NE(g.node({g.x0 + 16, 12}), std::nullopt);
    EXPECT_EQ(g.node({g.x0 + 8 * (g.cols - 2), 12}), std::nullopt);
}

TEST(RoutingGrid, ObstaclesOfFramesMarginsAndPins) {
    RoutingGrid g = gridOver({Block(BlockKind::input, 0, 0, 1)});
    g.finish();
    const auto flags = [&](Point p) { return g.cellFlags[static_cast<std::size_t>(*g.node(p))]; };
    EXPECT_EQ(flags({56, 12}), kPin | kMargin) << "an anchor is outside the grown frame";
    EXPECT_EQ(flags({48, 12}), kBlocked | kMargin);
    EXPECT_EQ(flags({24, 28}), kBlocked | kMargin) << "4 below the frame";
    EXPECT_EQ(flags({24, 36}), 0);
    EXPECT_EQ(flags({-8, 12}), kMargin);
    EXPECT_EQ(flags({64, 12}), 0);
}

TEST(RoutingGrid, StubClaimsDoNotDependOnTheOrder) {
    // An output anchor s of net 0 and an input anchor t of net 1 on one row.
    const struct {
        std::int32_t distance;
        std::int32_t owners[3];  // cells s + 1 .. s + 3
    } cases[] = {
        {3, {0, 1, kFree}},  // a first cell beats the other net's second cell
        {4, {0, kShared, 1}},  // two second cells are shared
    };
    for (const auto& c : cases) {
        for (bool outputFirst : {true, false}) {
            RoutingGrid g = gridOver({Block(BlockKind::input, 0, 0, 1)});
            const std::int32_t s = *g.node({56, 12});
            const std::int32_t t = s + c.distance;
            if (outputFirst) g.reserveStub(s, +1, 0, std::nullopt);
            g.reserveStub(t, -1, 1, 7);
            if (!outputFirst) g.reserveStub(s, +1, 0, std::nullopt);
            for (int i = 0; i < 3; ++i) {
                if (s + 1 + i >= t) break;
                EXPECT_EQ(g.stubOwner[s + 1 + i], c.owners[i]) << c.distance << " " << outputFirst << " " << i;
            }
            EXPECT_EQ(g.inputStubWire[t - 1], 7);
            EXPECT_TRUE(g.stubCells[t - 1]);
        }
    }
}

TEST(RoutingGrid, TextOverAStubCellDoesNotBlockIt) {
    // The caption of the second terminal covers the output stub of the first.
    Block terminal(BlockKind::output, 64, 20, 1);
    terminal.comment = "Pumpe";
    RoutingGrid g = gridOver({Block(BlockKind::input, 0, 0, 1), terminal});
    const std::int32_t s = *g.node({56, 12});
    ASSERT_TRUE(g.textCells[s + 1]);
    ASSERT_TRUE(g.textCells[s + 2]);
    g.reserveStub(s, +1, 0, std::nullopt);
    g.finish();
    EXPECT_EQ(g.cellFlags[s + 1], 0);
    EXPECT_EQ(g.cellFlags[s + 2], kOuterStub);
    EXPECT_TRUE(g.textCells[s + 3]);
}

TEST(RoutingHeap, EqualKeysLeaveTheOrderOfTheSiftRules) {
    Heap heap;
    // Equal keys are not first-in first-out: the last item moved to the top stays above an
    // equal child.
    heap.push(1, 5, 0);
    heap.push(2, 5, 0);
    heap.push(3, 5, 0);
    std::vector<std::int64_t> order;
    while (!heap.empty()) order.push_back(heap.pop().s);
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 3, 2}));

    // Among equal g + h the larger cost comes first; then plain keys.
    heap.push(10, 10, 0);
    heap.push(11, 10, 2);
    heap.push(12, 9, 0);
    heap.push(13, 12, 0);
    order.clear();
    while (!heap.empty()) order.push_back(heap.pop().s);
    EXPECT_EQ(order, (std::vector<std::int64_t>{12, 11, 10, 13}));

    // Left child before right child on equal keys.
    heap.push(20, 1, 0);
    heap.push(21, 4, 0);
    heap.push(22, 4, 0);
    heap.push(23, 9, 0);
    EXPECT_EQ(heap.pop().s, 20);
    EXPECT_EQ(heap.pop().s, 21);
}

}  // namespace
}  // namespace gatterbau::routing
