#pragma once
// The routing grid laid over a drawing: its geometry, the obstacles of blocks, margins, texts and
// pins, and the pin stubs reserved for the nets. Fixed once built; every pass starts from it.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/document.hpp"
#include "model/geo.hpp"

namespace gatterbau::routing {

// Directions, in the order every loop of the router takes them.
inline constexpr int kRight = 0;
inline constexpr int kDown = 1;
inline constexpr int kLeft = 2;
inline constexpr int kUp = 3;

// Bits of `cellFlags`.
inline constexpr std::uint8_t kBlocked = 1;
inline constexpr std::uint8_t kPin = 2;
inline constexpr std::uint8_t kMargin = 4;
inline constexpr std::uint8_t kText = 8;
inline constexpr std::uint8_t kOuterStub = 16;

// More cells than this, and the drawing is routed with the fallback path alone: a block far out
// (documents allow x = 1e12) must not allocate an enormous grid. A full plan of 400 blocks needs
// a fraction of it (8000 x 8000 points), and an unreachable pin costs a search over every cell.
inline constexpr std::int64_t kMaxCells = 1'000'000;
static_assert(kMaxCells < (std::int64_t{1} << 20));

inline constexpr std::int32_t kFree = -1;
inline constexpr std::int32_t kShared = -2;

// True when an owner grid's value names a net other than `net` (a shared cell included).
inline bool otherNet(std::int32_t value, std::int32_t net) { return value != kFree && value != net; }

// A free owner or the net's own becomes the net's; any other becomes shared.
inline void claimFor(std::int32_t& owner, std::int32_t net) {
    owner = (owner == kFree || owner == net) ? net : kShared;
}

struct RoutingGrid {
    double x0 = 0;
    double y0 = 0;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::int32_t n = 0;
    std::uint64_t rowMagic = 0;

    std::vector<std::uint8_t> blocked;
    std::vector<std::uint8_t> margin;
    std::vector<std::uint8_t> textCells;
    std::vector<std::uint8_t> pinCells;
    std::vector<std::uint8_t> stubCells;
    std::vector<std::uint8_t> outerStub;
    std::vector<std::int32_t> stubOwner;
    std::vector<std::int32_t> inputStubWire;
    std::vector<std::int32_t> rowHalo;  // as left by the stub reservation
    std::vector<std::uint8_t> cellFlags;

    // The grid over the frames and texts of these blocks with their obstacles marked; nullopt
    // when a coordinate is not finite or the grid would exceed kMaxCells.
    static std::optional<RoutingGrid> make(const std::vector<const Block*>& blocks);

    // The cell whose node lies within half a point of `p`, or none; never in the two outer
    // columns on either side, so both stub cells of an anchor lie in its row.
    std::optional<std::int32_t> node(Point p) const;
    Point point(std::int32_t cell) const;
    // Division by `cols` as a multiplication: the search divides once per node it expands.
    // Exact for cells and column counts below 2^20 (kMaxCells), with rowMagic = ceil(2^40 / cols).
    std::int32_t row(std::int32_t cell) const {
        return static_cast<std::int32_t>((static_cast<std::uint64_t>(cell) * rowMagic) >> 40);
    }
    std::int32_t col(std::int32_t cell) const { return cell - row(cell) * cols; }
    // The two cells an edge joins: edge 2c runs from c to the right, edge 2c + 1 from c down.
    std::pair<std::int32_t, std::int32_t> edgeEnds(std::int32_t edge) const {
        const std::int32_t cell = edge / 2;
        return {cell, edge % 2 == 0 ? cell + 1 : cell + cols};
    }
    // The edge that joins two neighbouring cells, given in either order.
    std::int32_t edgeBetween(std::int32_t from, std::int32_t to) const {
        if (to == from + 1) return 2 * from;
        if (to == from - 1) return 2 * to;
        if (to == from + cols) return 2 * from + 1;
        return 2 * to + 1;
    }

    // Reserves the two cells beside an anchor: to the right of an output (`step` +1), to the
    // left of an input (`step` -1, with the wire index of its leg).
    void reserveStub(std::int32_t anchor, int step, std::int32_t net, std::optional<std::int32_t> inputWire);
    // Sums the obstacle grids into `cellFlags`; call after all stubs are reserved.
    void finish();

private:
    void mark(std::vector<std::uint8_t>& grid, const Rect& rect);
    void markPin(Point anchor);
};

}  // namespace gatterbau::routing
