/*
 * Records which nets hold the edges, cells and halos of a routing grid during one pass, and lays
 * found routes into it. The constructor only prepares the starting arrays, so reset must run
 * before the first route is laid. lay stores a route's edges and parent links, marks its cells
 * through occupy and returns the path from the tree's root as a polyline. cells and bits describe
 * the same grid, so a change to one has to be matched in the other.
 */
#include "router/routing_pass.hpp"

#include <algorithm>

namespace gatterbau::routing {

PassState::PassState(const RoutingGrid& grid) : grid(grid) {
    initial_.resize(static_cast<std::size_t>(grid.n));
    initialBits_.resize(static_cast<std::size_t>(grid.n));
    for (std::size_t c = 0; c < initial_.size(); ++c) {
        initial_[c].rowHalo = grid.rowHalo[c];
        initial_[c].flags = static_cast<std::uint8_t>(grid.cellFlags[c] | (grid.stubOwner[c] != kFree ? kStubOwned : 0));
        initialBits_[c] = static_cast<std::uint16_t>(initial_[c].flags | (grid.rowHalo[c] != kFree ? cell_bits::kRowHalo : 0));
    }
}

// netCount must exceed every net number laid in the pass, since lay indexes netEdges by net.
void PassState::reset(std::size_t netCount) {
    cells = initial_;
    bits = initialBits_;
    occupant.assign(static_cast<std::size_t>(grid.n), kFree);
    netEdges.resize(netCount);
    for (auto& list : netEdges) list.clear();
}

void PassState::setEdge(std::int32_t index, std::int32_t net) {
    const auto [cell, other] = grid.edgeEnds(index);
    // Even indices are edges to the right, odd ones edges down. Storing net + 1 keeps net 0
    // distinct from 0, which means no edge.
    PassCell& c = cells[static_cast<std::size_t>(cell)];
    (index % 2 == 0 ? c.right : c.down) = net + 1;
    bits[static_cast<std::size_t>(cell)] |= index % 2 == 0 ? cell_bits::kRightEdge : cell_bits::kDownEdge;
    for (std::int32_t end : {cell, other}) {
        claimFor(cells[static_cast<std::size_t>(end)].edgeNet, net);
        bits[static_cast<std::size_t>(end)] |= cell_bits::kAnyEdge;
    }
}

void PassState::setOccupancy(std::int32_t cell, std::uint8_t occupancy) {
    const auto c = static_cast<std::size_t>(cell);
    cells[c].occupancy = occupancy;
    // Both occupancy bits are cleared first, as an OR alone would turn 1 followed by 2 into 3,
    // kClosed.
    bits[c] = static_cast<std::uint16_t>((bits[c] & ~(3u << cell_bits::kOccupancyShift)) |
                                         (occupancy << cell_bits::kOccupancyShift));
}

namespace {

// Marks the cell so that other nets may cross a straight run but not a bend, and claims its
// neighbours so that later strict searches keep their distance.
void occupy(PassState& pass, std::int32_t cell, std::int32_t net) {
    const RoutingGrid& g = pass.grid;
    // Reads the edges already set. Left and right give 5, a horizontal run; up and down give 10, a
    // vertical one; a bend, a branch or a route end gives another mask and closes the cell.
    const std::uint8_t mine = pass.ownDirs(cell, net);
    const std::uint8_t horizontal = kEdgeLeft | kEdgeRight;
    const std::uint8_t vertical = kEdgeUp | kEdgeDown;
    std::uint8_t occupancy = mine == horizontal ? kHorizontalRun : mine == vertical ? kVerticalRun : kClosed;
    PassCell* const cells = pass.cells.data();
    // A second net on an occupied cell closes it, even when both run straight.
    if (cells[cell].occupancy != 0 && pass.occupant[cell] != net) occupancy = kClosed;
    pass.setOccupancy(cell, occupancy);
    pass.occupant[cell] = net;

    const std::int32_t col = g.col(cell);
    const std::int32_t row = g.row(cell);
    // Without these border checks, cell + 1 in the last column would claim the first cell of the
    // next row.
    const bool hasRight = col < g.cols - 1;
    const bool hasDown = row < g.rows - 1;
    const bool hasLeft = col > 0;
    const bool hasUp = row > 0;
    using namespace cell_bits;
    if (mine == horizontal) {
        if (hasDown) pass.claim(cell + g.cols, &PassCell::rowHalo, kRowHalo, net);
        if (hasUp) pass.claim(cell - g.cols, &PassCell::rowHalo, kRowHalo, net);
    } else if (mine == vertical) {
        if (hasRight) pass.claim(cell + 1, &PassCell::columnHalo, kColumnHalo, net);
        if (hasLeft) pass.claim(cell - 1, &PassCell::columnHalo, kColumnHalo, net);
    } else {
        if (hasRight) pass.claim(cell + 1, &PassCell::cornerHalo, kCornerHalo, net);
        if (hasDown) pass.claim(cell + g.cols, &PassCell::cornerHalo, kCornerHalo, net);
        if (hasLeft) pass.claim(cell - 1, &PassCell::cornerHalo, kCornerHalo, net);
        if (hasUp) pass.claim(cell - g.cols, &PassCell::cornerHalo, kCornerHalo, net);
    }
}

// The route extended back along the net's tree to the output anchor cell, as grid nodes: the
// first node, every corner and the last node. Bounded in case a route crossed itself.
std::vector<Point> treePolyline(const RoutingGrid& g, const NetTree& tree, const std::vector<std::int32_t>& route) {
    std::vector<std::int32_t> full;
    std::int32_t cell = route.front();
    for (auto it = tree.parent.find(cell); it != tree.parent.end() && full.size() < static_cast<std::size_t>(g.n);
         it = tree.parent.find(cell)) {
        cell = it->second;
        full.push_back(cell);
    }
    std::reverse(full.begin(), full.end());
    full.insert(full.end(), route.begin(), route.end());

    std::vector<Point> points{g.point(full.front())};
    for (std::size_t i = 1; i + 1 < full.size(); ++i) {
        // A corner is where the index step changes: with 10 columns, cells 12, 13, 23 step by 1
        // and then by 10, so 13 is kept.
        if (full[i] - full[i - 1] != full[i + 1] - full[i]) points.push_back(g.point(full[i]));
    }
    if (full.size() > 1) points.push_back(g.point(full.back()));
    return points;
}

}  // namespace

std::vector<Point> lay(PassState& pass, NetTree& tree, const std::vector<std::int32_t>& route,
                       std::int32_t net, Point a, Point b) {
    if (route.size() < 2) {
        // Nothing to lay. A target on the net's own tree still runs along the tree; only output
        // and input anchor on one node give the two-point path.
        std::vector<Point> points = treePolyline(pass.grid, tree, route);
        return points.size() < 2 ? std::vector<Point>{a, b} : points;
    }
    const RoutingGrid& g = pass.grid;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const std::int32_t edge = g.edgeBetween(route[i], route[i + 1]);
        pass.setEdge(edge, net);
        pass.netEdges[static_cast<std::size_t>(net)].push_back(edge);
        tree.parent[route[i + 1]] = route[i];
    }
    // Only the first leg adds its source; a later leg starts from a cell the tree already lists.
    if (tree.cells.empty()) tree.cells.push_back(route.front());
    tree.cells.insert(tree.cells.end(), route.begin() + 1, route.end());
    // Runs after all edges are set, because occupy needs both edges of a cell. The source is
    // classified again, so a branch off a straight run closes it.
    for (std::int32_t cell : route) occupy(pass, cell, net);
    return treePolyline(g, tree, route);
}

}  // namespace gatterbau::routing
