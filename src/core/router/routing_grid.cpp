/*
 * Builds the grid on which wires are searched and records what stands in their way. make sizes the
 * grid around all frames and texts and marks the obstacles, reserveStub then claims the two cells
 * beside each wired pin, and finish packs the marks into one byte per cell. That order is binding:
 * reserveStub clears text marks and changes outerStub, and finish takes a snapshot that later
 * changes would not reach. Cells are numbered row by row, so a step of 1 moves sideways and a step
 * of cols moves down.
 */
#include "router/routing_grid.hpp"

#include <algorithm>
#include <cmath>

#include "util/numeric.hpp"

namespace gatterbau::routing {

namespace {

// Room around the drawing for wires that go round it.
constexpr double kBorder = 96;
// Rows lie 4 points past a multiple of the grid, where pin anchors of grid-placed blocks fall.
constexpr double kRowShift = 4;

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// claimFor on one cell of an owner grid; cells outside the grid are ignored.
void claim(std::vector<std::int32_t>& grid, std::int64_t cell, std::int32_t net) {
    // An anchor may lie in the first or last row, where the neighbour above or below falls outside
    // the array.
    if (cell < 0 || cell >= static_cast<std::int64_t>(grid.size())) return;
    claimFor(grid[static_cast<std::size_t>(cell)], net);
}

}  // namespace

std::optional<RoutingGrid> RoutingGrid::make(const std::vector<const Block*>& blocks) {
    std::vector<Rect> frames;
    std::vector<Rect> texts;
    for (const Block* block : blocks) {
        frames.push_back(Geo::frame(*block));
        for (const Rect& r : Geo::textRects(*block)) texts.push_back(r);
    }
    if (frames.empty()) return std::nullopt;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto* list : {&frames, &texts}) {
        for (const Rect& r : *list) {
            if (!finite(r)) return std::nullopt;
            minX = std::min(minX, r.minX());
            minY = std::min(minY, r.minY());
            maxX = std::max(maxX, r.maxX());
            maxY = std::max(maxY, r.maxY());
        }
    }

    RoutingGrid g;
    g.x0 = std::floor((minX - kBorder) / Geo::grid) * Geo::grid;
    // Rounded down, so the border is at least kBorder wide. With a grid of 8, minX = 100 gives x0
    // = 0, and minY = 100 gives floor(0 / 8) * 8 + 4 = 4.
    g.y0 = std::floor((minY - kBorder - kRowShift) / Geo::grid) * Geo::grid + kRowShift;
    // Truncated here and raised by 2 below, so the last node reaches past the border: x0 = 0 and
    // maxX = 300 give 49, hence 51 columns ending at x = 400.
    const auto cols = truncToInt64((maxX + kBorder - g.x0) / Geo::grid);
    const auto rows = truncToInt64((maxY + kBorder - g.y0) / Geo::grid);
    if (!cols || !rows || !std::isfinite(g.x0) || !std::isfinite(g.y0)) return std::nullopt;
    // Each side is tested before the product, which then stays at or below 10^12 and cannot
    // overflow.
    if (*cols + 2 > kMaxCells || *rows + 2 > kMaxCells || (*cols + 2) * (*rows + 2) > kMaxCells)
        return std::nullopt;
    g.cols = static_cast<std::int32_t>(*cols + 2);
    g.rows = static_cast<std::int32_t>(*rows + 2);
    g.n = g.cols * g.rows;
    // Rounded up, because rounding down would put the first cell of a row into the row before. For
    // 51 columns the value is 21559051526, and cell 102 gives row 2; with 21559051525 the product
    // falls just short of 2^41 and gives row 1.
    g.rowMagic = ((std::uint64_t{1} << 40) + static_cast<std::uint64_t>(g.cols) - 1) / static_cast<std::uint64_t>(g.cols);

    const auto n = static_cast<std::size_t>(g.n);
    g.blocked.assign(n, 0);
    g.margin.assign(n, 0);
    g.textCells.assign(n, 0);
    g.pinCells.assign(n, 0);
    g.outerStub.assign(n, 0);
    g.stubOwner.assign(n, kFree);
    g.inputStubWire.assign(n, kFree);
    g.rowHalo.assign(n, kFree);

    for (const Rect& f : frames) {
        g.mark(g.blocked, f.grown(4, 4));
        g.mark(g.margin, f.grown(12, 4));
    }
    for (const Rect& t : texts) g.mark(g.textCells, t.grown(4, 0));
    for (const Block* block : blocks) {
        const KindInfo& row = info(block->kind);
        for (std::size_t i = 0; i < row.inputs.size(); ++i)
            g.markPin(Geo::inputPoint(*block, static_cast<std::int64_t>(i)));
        for (std::size_t i = 0; i < row.outputs.size(); ++i)
            g.markPin(Geo::outputPoint(*block, static_cast<std::int64_t>(i)));
    }
    // Must follow the markPin calls: the stub cells start as the pin cells, and reserveStub adds
    // to them.
    g.stubCells = g.pinCells;
    return g;
}

// Rounds inwards: with x0 = 0 and a grid of 8, a rectangle from x = 10 to 30 covers columns 2 and
// 3. One that holds no node, say from 10 to 14, gives c0 = 2 and c1 = 1, and the loop does not
// run.
void RoutingGrid::mark(std::vector<std::uint8_t>& grid, const Rect& r) {
    // Cells whose node lies inside the rectangle or on its border.
    const std::int64_t c0 = std::max<std::int64_t>(0, truncClamped(std::ceil((r.minX() - x0) / Geo::grid), -1, cols));
    const std::int64_t c1 = std::min<std::int64_t>(cols - 1, truncClamped(std::floor((r.maxX() - x0) / Geo::grid), -1, cols));
    const std::int64_t r0 = std::max<std::int64_t>(0, truncClamped(std::ceil((r.minY() - y0) / Geo::grid), -1, rows));
    const std::int64_t r1 = std::min<std::int64_t>(rows - 1, truncClamped(std::floor((r.maxY() - y0) / Geo::grid), -1, rows));
    for (std::int64_t row = r0; row <= r1; ++row)
        for (std::int64_t col = c0; col <= c1; ++col) grid[static_cast<std::size_t>(row * cols + col)] = 1;
}

void RoutingGrid::markPin(Point anchor) {
    if (auto cell = node(anchor)) pinCells[static_cast<std::size_t>(*cell)] = 1;
}

std::optional<std::int32_t> RoutingGrid::node(Point p) const {
    const auto col = roundToInt64((p.x - x0) / Geo::grid);
    const auto row = roundToInt64((p.y - y0) / Geo::grid);
    if (!col || !row) return std::nullopt;
    if (*col < 2 || *col > cols - 3 || *row < 0 || *row > rows - 1) return std::nullopt;
    const Point at = point(static_cast<std::int32_t>(*row * cols + *col));
    // Rejects points between nodes: 83 rounds to the node at 80 when x0 = 0, but lies 3 away. The
    // negated form also turns away NaN.
    if (!(std::abs(at.x - p.x) < 0.5) || !(std::abs(at.y - p.y) < 0.5)) return std::nullopt;
    return static_cast<std::int32_t>(*row * cols + *col);
}

Point RoutingGrid::point(std::int32_t cell) const {
    return {x0 + Geo::grid * col(cell), y0 + Geo::grid * row(cell)};
}

// For anchor cell 100 an output claims 101 and 102, an input 99 and 98. node keeps anchors two
// columns away from the sides, so these indexes stay inside the row.
void RoutingGrid::reserveStub(std::int32_t anchor, int step, std::int32_t net,
                              std::optional<std::int32_t> inputWire) {
    const auto noteInput = [&](std::size_t c) {
        if (!inputWire) return;
        stubCells[c] = 1;
        inputStubWire[c] = inputStubWire[c] == kFree ? *inputWire : kShared;
    };
    const auto keepClear = [&](std::size_t c) {
        // Drops the text mark, so that a caption over the stub does not count against the wire
        // leaving the pin.
        textCells[c] = 0;
        claim(rowHalo, static_cast<std::int64_t>(c) - cols, net);
        claim(rowHalo, static_cast<std::int64_t>(c) + cols, net);
    };

    // The first cell beats another net's second cell.
    const auto first = static_cast<std::size_t>(anchor + step);
    if (stubOwner[first] == kFree) {
        stubOwner[first] = net;
        outerStub[first] = 0;
    } else if (stubOwner[first] != net) {
        // If net 3 holds the cell as its second and net 5 needs it as its first, net 5 takes it
        // over, even when two nets already share it as second cells. Two first cells of different
        // nets make it shared.
        if (outerStub[first]) {
            stubOwner[first] = net;
            outerStub[first] = 0;
        } else {
            stubOwner[first] = kShared;
        }
    }
    stubCells[first] = 1;
    noteInput(first);
    keepClear(first);

    // Two second cells are shared; a second cell yields to another net's first cell.
    const auto second = static_cast<std::size_t>(anchor + 2 * step);
    if (stubOwner[second] == kFree) {
        stubOwner[second] = net;
        outerStub[second] = 1;
    } else if (stubOwner[second] != net) {
        // The cell is another net's first, so this net leaves its owner, text mark and halo
        // untouched.
        if (!outerStub[second]) return;
        stubOwner[second] = kShared;
    }
    noteInput(second);
    keepClear(second);
}

void RoutingGrid::finish() {
    cellFlags.assign(static_cast<std::size_t>(n), 0);
    for (std::size_t c = 0; c < cellFlags.size(); ++c) {
        cellFlags[c] = static_cast<std::uint8_t>((blocked[c] ? kBlocked : 0) | (pinCells[c] ? kPin : 0) |
                                                 (margin[c] ? kMargin : 0) | (textCells[c] ? kText : 0) |
                                                 (outerStub[c] ? kOuterStub : 0));
    }
}

}  // namespace gatterbau::routing
