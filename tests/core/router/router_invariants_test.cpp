/*
 * Checks properties that must hold for routings whose exact paths are not written down. Random
 * diagrams are routed, then routed again with shuffled wires and with all blocks moved, and the
 * results must agree. Hostile diagrams, with non-finite coordinates, absurd pins or thousands of
 * overlapping blocks, must still yield a path per wire. The shared checker, expectWellRouted,
 * breaks paths into edges of one grid step and from these tests clearance from blocks, separation
 * of nets and the junctions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "router/router.hpp"
#include "support/diagram_builder.hpp"
#include "support/geo_print.hpp"
#include "support/random_diagram.hpp"

namespace gatterbau {
namespace {

using Path = std::vector<Point>;
using Node = std::pair<double, double>;
using Edge = std::pair<Node, Node>;

// Nodes lie at multiples of 8 in x and halfway between them in y, as the anchor (56, 12) does.
// fmod keeps the sign of its first argument, so without abs a y of -12 would give -4 and be
// refused.
bool onGrid(const Point& p) { return std::fmod(p.x, 8) == 0 && std::fmod(std::abs(p.y), 8) == 4; }

// The unit edges of a path, each from its smaller end.
std::vector<Edge> unitEdges(const Path& path) {
    std::vector<Edge> edges;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Node at{path[i].x, path[i].y};
        const Node end{path[i + 1].x, path[i + 1].y};
        // Ends only on exact equality, so both points must differ by whole multiples of 8 on each
        // axis. From (56, 12) to (72, 12) it yields two edges, meeting at (64, 12).
        while (at != end) {
            Node next = at;
            if (at.first != end.first) next.first += at.first < end.first ? 8 : -8;
            else next.second += at.second < end.second ? 8 : -8;
            // Ordering the ends makes an edge the same whichever way a path runs along it. minmax
            // returns references, but push_back takes an Edge, so both nodes are copied before at
            // moves on.
            edges.push_back(std::minmax(at, next));
            at = next;
        }
    }
    return edges;
}

// Checks what every routed path must satisfy.
void expectWellRouted(const Diagram& d, const Router::Result& result) {
    std::map<Uuid, const Block*> blocks;
    // With duplicate ids the later block replaces the earlier one, which is also how the router
    // resolves them.
    for (const Block& b : d.blocks) blocks[b.id] = &b;
    std::map<std::pair<Uuid, std::int64_t>, std::set<Edge>> netEdges;  // by driving pin
    std::map<Edge, std::pair<Uuid, std::int64_t>> edgeOwner;
    std::size_t fallbacks = 0;
    for (const Wire& w : d.wires) {
        // Anchors come from the diagram as it stands, so the result must have been routed without
        // a drag offset. A wire to an absent block would make at() throw.
        const Point a = Geo::outputPoint(*blocks.at(w.from.block), w.from.pin);
        const Point b = Geo::inputPoint(*blocks.at(w.to.block), w.to.pin);
        const Path& path = result.paths.at(w.id);
        // A routed path may look like the fallback; only count it as one when some leg fell back.
        if (result.unrouted > 0 && path == Geo::route(a, b, w.to.pin)) {
            ++fallbacks;
            // A fallback path is drawn without regard to blocks or other nets, so none of the
            // checks below apply to it, and its edges count for no junction.
            continue;
        }
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), a);
        EXPECT_EQ(path.back(), b);
        for (std::size_t i = 0; i < path.size(); ++i) {
            EXPECT_TRUE(onGrid(path[i])) << ::testing::PrintToString(path[i]);
            if (i + 1 < path.size()) {
                // Exactly one coordinate may change, which rules out slanted segments and also
                // segments of zero length.
                EXPECT_TRUE((path[i].x == path[i + 1].x) != (path[i].y == path[i + 1].y)) << "orthogonal";
            }
        }
        const std::pair<Uuid, std::int64_t> net{w.from.block, w.from.pin};
        for (const Edge& e : unitEdges(path)) {
            for (const Node& n : {e.first, e.second}) {
                for (const Block& blk : d.blocks) {
                    const Rect f = Geo::frame(blk);
                    // The bounds are closed on all sides: a node that merely touches the frame
                    // fails too, unlike Rect::contains, which leaves out the right and bottom
                    // edges.
                    ASSERT_FALSE(n.first >= f.minX() && n.first <= f.maxX() && n.second >= f.minY() &&
                                 n.second <= f.maxY())
                        << "node (" << n.first << "," << n.second << ") in block " << blk.number;
                }
            }
            netEdges[net].insert(e);
            // emplace keeps the first net that claimed the edge and returns it on later tries.
            // Legs of one net may share edges, two nets may not.
            const auto [it, fresh] = edgeOwner.emplace(e, net);
            EXPECT_TRUE(fresh || it->second == net) << "two nets on one edge";
        }
    }
    EXPECT_LE(fallbacks, static_cast<std::size_t>(result.unrouted));

    // Junctions are exactly the nodes where three or more edges of one net meet.
    std::set<Node> expected;
    for (const auto& [net, edges] : netEdges) {
        std::map<Node, int> degree;
        for (const Edge& e : edges) {
            // The edges are a set, so a trunk shared by several legs counts once: along it the
            // degree stays 2, and one branch raises it to 3. Comparing with exactly 3 adds the
            // node once, even if a fourth edge follows.
            if (++degree[e.first] == 3) expected.insert(e.first);
            if (++degree[e.second] == 3) expected.insert(e.second);
        }
    }
    std::set<Node> actual;
    for (const Point& p : result.junctions) EXPECT_TRUE(actual.insert({p.x, p.y}).second) << "listed twice";
    EXPECT_EQ(actual, expected);
}

// A set, because the order in which junctions are listed is not part of the comparison; the shift
// carries the still result to where a moved one should lie.
std::set<Node> junctionSet(const Router::Result& r, double dx = 0, double dy = 0) {
    std::set<Node> nodes;
    for (const Point& p : r.junctions) nodes.insert({p.x + dx, p.y + dy});
    return nodes;
}

// Parameters are the number of blocks and the seed, which together select the diagram.
class RouterOnRandomDiagrams : public ::testing::TestWithParam<std::pair<std::size_t, std::uint32_t>> {};

TEST_P(RouterOnRandomDiagrams, RoutesAreOrthogonalApartAndStable) {
    const auto [count, seed] = GetParam();
    const Diagram d = testing::randomDiagram(count, seed);
    const Router::Result result = Router::route(d, {}, {});
    ASSERT_EQ(result.paths.size(), d.wires.size());
    expectWellRouted(d, result);
    // Integer division, so the bound is just under 5 % of the wires: 199 wires allow at most 8
    // unrouted legs. Below 20 wires the bound is 0 and could not be met.
    EXPECT_LT(result.unrouted, static_cast<std::int64_t>(d.wires.size()) / 20) << "nearly all legs route";

    // The order of the wires does not matter.
    Diagram shuffled = d;
    std::mt19937 rng(seed);
    std::shuffle(shuffled.wires.begin(), shuffled.wires.end(), rng);
    const Router::Result again = Router::route(shuffled, {}, {});
    // Paths are keyed by wire id, so the two results compare directly despite the different order.
    EXPECT_EQ(again.paths, result.paths);
    EXPECT_EQ(junctionSet(again), junctionSet(result));
    EXPECT_EQ(again.unrouted, result.unrouted);
    EXPECT_EQ(again.relaxed, result.relaxed);

    // Moving every block by whole grid steps moves every path with it.
    for (const auto& [dx, dy] : {std::pair{-24.0, 40.0}, std::pair{800.0, -8.0}}) {
        std::set<Uuid> all;
        for (const Block& b : d.blocks) all.insert(b.id);
        // The diagram stays as it is; the move is made through the drag offset, with every block
        // in the moved set. The offsets are multiples of 8, so anchors stay on nodes and the
        // shifted coordinates compare exactly.
        const Router::Result moved = Router::route(d, all, {dx, dy});
        ASSERT_EQ(moved.paths.size(), result.paths.size());
        for (const auto& [id, path] : result.paths) {
            Path shifted = path;
            for (Point& p : shifted) p = {p.x + dx, p.y + dy};
            EXPECT_EQ(moved.paths.at(id), shifted);
        }
        EXPECT_EQ(junctionSet(moved), junctionSet(result, dx, dy));
        EXPECT_EQ(moved.unrouted, result.unrouted);
        EXPECT_EQ(moved.relaxed, result.relaxed);
    }
}

INSTANTIATE_TEST_SUITE_P(Router, RouterOnRandomDiagrams,
                         ::testing::Values(std::pair<std::size_t, std::uint32_t>{100, 1},
                                           std::pair<std::size_t, std::uint32_t>{100, 2},
                                           std::pair<std::size_t, std::uint32_t>{500, 3}));

// Hostile documents: no crash, every wire between present blocks gets a path.
TEST(RouterOnHostileDiagrams, NonFiniteOrFarCoordinatesFallBackForEveryWire) {
    const double xs[] = {NAN, INFINITY, -INFINITY, 1e12, -1e300};
    for (double x : xs) {
        testing::DiagramBuilder b;
        const Uuid in = b.add(BlockKind::input, 1, 0, 0);
        const Uuid out = b.add(BlockKind::output, 1, 200, 0);
        // This block alone lies out of reach, yet the wire between the two ordinary blocks falls
        // back as well, hence two unrouted legs below.
        b.add(BlockKind::and_, 1, x, 0);
        const Uuid far = b.last().id;
        b.wire(in, 0, out, 0).wire(in, 0, far, 1);
        const Router::Result result = Router::route(b.diagram(), {}, {});
        EXPECT_EQ(result.paths.size(), 2u) << x;
        EXPECT_EQ(result.unrouted, 2) << x;
        EXPECT_EQ(result.paths.at(b.diagram().wires[0].id), Geo::route({56, 12}, {192, 12}, 0)) << x;
    }
    testing::DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 0);
    const Uuid out = b.add(BlockKind::output, 1, 200, 0);
    b.wire(in, 0, out, 0);
    // The diagram is sound here and the NaN comes in through the drag offset of one block.
    const Router::Result result = Router::route(b.diagram(), {in}, {NAN, 0});
    EXPECT_EQ(result.unrouted, 1);
    EXPECT_EQ(result.paths.size(), 1u);
}

TEST(RouterOnHostileDiagrams, PinIndexOutsideTheKindIsRoutedFromItsComputedAnchor) {
    testing::DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 0);
    const Uuid out = b.add(BlockKind::output, 1, 200, 0);
    // Pins are 16 apart, so input pin 99 of the output block at y 0 has its anchor at 12 + 99 * 16
    // = 1596, far below the block.
    b.wire(in, 99, out, 0).wire(in, 0, out, 99);
    const Diagram& d = b.diagram();
    const Router::Result result = Router::route(d, {}, {});
    ASSERT_EQ(result.paths.size(), 2u);
    EXPECT_EQ(result.paths.at(d.wires[0].id).front(), Geo::outputPoint(d.blocks[0], 99));
    EXPECT_EQ(result.paths.at(d.wires[1].id).back(), Geo::inputPoint(d.blocks[1], 99));
    EXPECT_EQ(result.unrouted, 2) << "both anchors lie beyond the grid";
}

TEST(RouterOnHostileDiagrams, TenThousandWiresIntoOneInput) {
    testing::DiagramBuilder b;
    const Uuid sources[] = {b.add(BlockKind::input, 1, 0, 0), b.add(BlockKind::input, 2, 0, 96)};
    const Uuid out = b.add(BlockKind::output, 1, 200, 0);
    // Alternating sources make two nets of 5000 wires that compete for the same input anchor.
    for (int i = 0; i < 10000; ++i) b.wire(sources[i % 2], 0, out, 0);
    const Router::Result result = Router::route(b.diagram(), {}, {});
    EXPECT_EQ(result.paths.size(), 10000u);
    EXPECT_EQ(result.unrouted, 10000) << "the input stub is shared by every wire";
    expectWellRouted(b.diagram(), result);
}

TEST(RouterOnHostileDiagrams, FiveThousandBlocksAtOnePoint) {
    testing::DiagramBuilder b;
    std::vector<Uuid> ids;
    // All frames coincide, so every output anchor is (56, 36) and the inputs share four anchors,
    // though each wire is a net of its own. How many fall back is left open; the paths that do not
    // must pass the full check.
    for (int i = 0; i < 5000; ++i) ids.push_back(b.add(BlockKind::and_, i + 1, 0, 0));
    for (int i = 0; i + 1 < 5000; ++i) b.wire(ids[i], 0, ids[i + 1], i % 4);
    const Router::Result result = Router::route(b.diagram(), {}, {});
    EXPECT_EQ(result.paths.size(), 4999u);
    expectWellRouted(b.diagram(), result);
}

}  // namespace
}  // namespace gatterbau
