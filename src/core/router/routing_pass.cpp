#include "router/routing_pass.hpp"

#include <algorithm>

namespace gatterbau::routing {

PassState::PassState(const RoutingGrid& grid) : grid(grid) {}

void PassState::reset(std::size_t netCount) {
    const auto n = static_cast<std::size_t>(grid.n);
    occupancy.assign(n, 0);
    occupant.assign(n, kFree);
    edges.assign(2 * n, 0);
    rowHalo = grid.rowHalo;
    columnHalo.assign(n, kFree);
    cornerHalo.assign(n, kFree);
    netEdges.resize(netCount);
    for (auto& list : netEdges) list.clear();
}

namespace {

std::int32_t edgeBetween(std::int32_t from, std::int32_t to, std::int32_t cols) {
    if (to == from + 1) return 2 * from;
    if (to == from - 1) return 2 * to;
    if (to == from + cols) return 2 * from + 1;
    return 2 * to + 1;
}

// Marks the cell so that other nets may cross a straight run but not a bend, and claims its
// neighbours so that later strict searches keep their distance.
void occupy(PassState& pass, std::int32_t cell, std::int32_t net) {
    const RoutingGrid& g = pass.grid;
    const std::uint8_t mine = pass.ownDirs(cell, net);
    const std::uint8_t horizontal = kEdgeLeft | kEdgeRight;
    const std::uint8_t vertical = kEdgeUp | kEdgeDown;
    std::uint8_t occupancy = mine == horizontal ? kHorizontalRun : mine == vertical ? kVerticalRun : kClosed;
    if (pass.occupancy[cell] != 0 && pass.occupant[cell] != net) occupancy = kClosed;
    pass.occupancy[cell] = occupancy;
    pass.occupant[cell] = net;

    const std::int32_t col = g.col(cell);
    const std::int32_t row = g.row(cell);
    const bool hasRight = col < g.cols - 1;
    const bool hasDown = row < g.rows - 1;
    const bool hasLeft = col > 0;
    const bool hasUp = row > 0;
    if (mine == horizontal) {
        if (hasDown) claim(pass.rowHalo, cell + g.cols, net);
        if (hasUp) claim(pass.rowHalo, cell - g.cols, net);
    } else if (mine == vertical) {
        if (hasRight) claim(pass.columnHalo, cell + 1, net);
        if (hasLeft) claim(pass.columnHalo, cell - 1, net);
    } else {
        if (hasRight) claim(pass.cornerHalo, cell + 1, net);
        if (hasDown) claim(pass.cornerHalo, cell + g.cols, net);
        if (hasLeft) claim(pass.cornerHalo, cell - 1, net);
        if (hasUp) claim(pass.cornerHalo, cell - g.cols, net);
    }
}

}  // namespace

std::vector<Point> lay(PassState& pass, NetTree& tree, const std::vector<std::int32_t>& route,
                       std::int32_t net, Point a, Point b) {
    // Output and input anchor on one node: nothing to lay.
    if (route.size() < 2) return {a, b};
    const RoutingGrid& g = pass.grid;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const std::int32_t edge = edgeBetween(route[i], route[i + 1], g.cols);
        pass.edges[edge] = net + 1;
        pass.netEdges[static_cast<std::size_t>(net)].push_back(edge);
        tree.parent[route[i + 1]] = route[i];
    }
    if (tree.cells.empty()) tree.cells.push_back(route.front());
    tree.cells.insert(tree.cells.end(), route.begin() + 1, route.end());
    for (std::int32_t cell : route) occupy(pass, cell, net);

    // Back along the tree to the output anchor; bounded in case a route crossed itself.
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
        if (full[i] - full[i - 1] != full[i + 1] - full[i]) points.push_back(g.point(full[i]));
    }
    points.push_back(g.point(full.back()));
    return points;
}

}  // namespace gatterbau::routing
