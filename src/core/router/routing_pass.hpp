#pragma once
// What the routes of one pass leave in the grid, and the laying of a found route.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "router/routing_grid.hpp"

namespace gatterbau::routing {

// Occupancy of a cell.
inline constexpr std::uint8_t kHorizontalRun = 1;
inline constexpr std::uint8_t kVerticalRun = 2;
inline constexpr std::uint8_t kClosed = 3;

// Bits of `ownDirs`, in direction order.
inline constexpr std::uint8_t kEdgeRight = 1;
inline constexpr std::uint8_t kEdgeDown = 2;
inline constexpr std::uint8_t kEdgeLeft = 4;
inline constexpr std::uint8_t kEdgeUp = 8;

struct PassState {
    explicit PassState(const RoutingGrid& grid);
    // Back to the empty grid with the halos of the stub reservation.
    void reset(std::size_t netCount);

    // The edges at `cell` that `net` has laid, as kEdge bits.
    std::uint8_t ownDirs(std::int32_t cell, std::int32_t net) const {
        return ownDirs(cell, grid.col(cell), grid.row(cell), net);
    }
    // The same where the caller knows the cell's column and row (the search's inner loop).
    std::uint8_t ownDirs(std::int32_t cell, std::int32_t col, std::int32_t row, std::int32_t net) const {
        const std::int32_t mine = net + 1;
        std::uint8_t mask = 0;
        if (col < grid.cols - 1 && edges[2 * cell] == mine) mask |= kEdgeRight;
        if (row < grid.rows - 1 && edges[2 * cell + 1] == mine) mask |= kEdgeDown;
        if (col > 0 && edges[2 * (cell - 1)] == mine) mask |= kEdgeLeft;
        if (row > 0 && edges[2 * (cell - grid.cols) + 1] == mine) mask |= kEdgeUp;
        return mask;
    }

    const RoutingGrid& grid;
    std::vector<std::uint8_t> occupancy;
    std::vector<std::int32_t> occupant;
    std::vector<std::int32_t> edges;  // two per cell (right, down): 0, or net + 1
    std::vector<std::int32_t> rowHalo;
    std::vector<std::int32_t> columnHalo;
    std::vector<std::int32_t> cornerHalo;
    std::vector<std::vector<std::int32_t>> netEdges;  // by net number, in laying order
};

// The wiring of one net so far, while its legs are routed.
struct NetTree {
    std::vector<std::int32_t> cells;                       // search sources of later legs
    std::unordered_map<std::int32_t, std::int32_t> parent;  // back toward the output anchor
};

// Lays a found route (a source cell first, the target last) for `net` and gives the wire's
// polyline from its output anchor `a` to its input anchor `b`.
std::vector<Point> lay(PassState& pass, NetTree& tree, const std::vector<std::int32_t>& route,
                       std::int32_t net, Point a, Point b);

}  // namespace gatterbau::routing
