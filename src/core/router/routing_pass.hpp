#pragma once
// What the routes of one pass leave in the grid, and the laying of a found route.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "router/routing_grid.hpp"
#include "router/scratch.hpp"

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

// Everything a search step reads of one cell, in one 32-byte record, so that checking a
// neighbour touches one cache line instead of one per grid.
struct PassCell {
    std::int32_t right = 0;  // the edge to the right neighbour: 0, or net + 1
    std::int32_t down = 0;   // the edge to the cell below
    std::int32_t rowHalo = kFree;
    std::int32_t columnHalo = kFree;
    std::int32_t cornerHalo = kFree;
    // The net of every edge laid at the cell, kShared when nets differ, kFree when none: decides
    // `ownDirs` != 0 without reading the neighbours' edges.
    std::int32_t edgeNet = kFree;
    std::uint8_t flags = 0;  // the grid's cellFlags, plus kStubOwned
    std::uint8_t occupancy = 0;
};
static_assert(sizeof(PassCell) <= 32);

// In `PassCell::flags`: the cell has a stub owner, so the grid's stub grids must be read.
inline constexpr std::uint8_t kStubOwned = 32;

// What a search step reads of a cell, in two bytes, so that the grid of them stays in the core's
// own cache where the full records do not: the flags, the occupancy, which edges are laid, and
// which halos someone has claimed. Which net laid an edge or claimed a halo is in `PassCell`,
// read only where these bits say there is something to read.
namespace cell_bits {
// Bits 0-5 hold PassCell::flags.
inline constexpr int kOccupancyShift = 6;      // two bits: PassCell::occupancy
inline constexpr std::uint16_t kRightEdge = 1u << 8;
inline constexpr std::uint16_t kDownEdge = 1u << 9;
inline constexpr std::uint16_t kAnyEdge = 1u << 10;  // an edge at the cell, of any side
inline constexpr std::uint16_t kRowHalo = 1u << 11;
inline constexpr std::uint16_t kColumnHalo = 1u << 12;
inline constexpr std::uint16_t kCornerHalo = 1u << 13;
}  // namespace cell_bits

inline std::uint8_t occupancyOf(std::uint16_t bits) {
    return static_cast<std::uint8_t>((bits >> cell_bits::kOccupancyShift) & 3);
}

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
        if (col < grid.cols - 1 && cells[cell].right == mine) mask |= kEdgeRight;
        if (row < grid.rows - 1 && cells[cell].down == mine) mask |= kEdgeDown;
        if (col > 0 && cells[cell - 1].right == mine) mask |= kEdgeLeft;
        if (row > 0 && cells[cell - grid.cols].down == mine) mask |= kEdgeUp;
        return mask;
    }
    // ownDirs(...) != 0, mostly from the cell's own record.
    bool hasOwnEdge(std::int32_t cell, std::int32_t col, std::int32_t row, std::int32_t net) const {
        const std::int32_t edgeNet = cells[cell].edgeNet;
        if (edgeNet != kShared) return edgeNet == net;
        return ownDirs(cell, col, row, net) != 0;
    }
    void setEdge(std::int32_t index, std::int32_t net);
    void setOccupancy(std::int32_t cell, std::uint8_t occupancy);
    // Claims the halo of `cell` for `net` (the claim rule); `bit` names which one.
    void claim(std::int32_t cell, std::int32_t PassCell::*halo, std::uint16_t bit, std::int32_t net) {
        claimFor(cells[static_cast<std::size_t>(cell)].*halo, net);
        bits[static_cast<std::size_t>(cell)] |= bit;
    }

    const RoutingGrid& grid;
    std::vector<PassCell, ScratchAllocator<PassCell>> cells;
    std::vector<std::uint16_t, ScratchAllocator<std::uint16_t>> bits;  // cell_bits of each cell
    std::vector<std::int32_t> occupant;
    std::vector<std::vector<std::int32_t>> netEdges;  // by net number, in laying order

private:
    std::vector<PassCell, ScratchAllocator<PassCell>> initial_;  // cells as every pass starts
    std::vector<std::uint16_t, ScratchAllocator<std::uint16_t>> initialBits_;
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
