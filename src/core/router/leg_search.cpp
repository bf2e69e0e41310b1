#include "router/leg_search.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/numeric.hpp"

namespace gatterbau::routing {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Cells that close a cell per level; levels 2 and 3 differ only in their budget and stub rules.
constexpr std::uint8_t kBlockMask[4] = {kBlocked | kPin | kMargin | kText, kBlocked | kPin | kText,
                                        kBlocked | kPin, kBlocked | kPin};
constexpr std::int64_t kStrictBudget = 25000;
constexpr int kStrictFailuresBeforeSmallBudget = 4;
// States the backward check visits before it leaves the question to the search: the enclosed
// targets seen have a handful, a reachable one soon meets a source or this limit.
constexpr std::size_t kEnclosureLimit = 256;
// Turns of the two-sided walk (a state on each side) before it leaves the question to the
// search: as many as the grid has search states, so that it always decides. Each turn costs far
// less than a search step; the enclosed side of an unroutable leg in a dense plan has up to a
// sixth of the states, and routable legs mostly meet within a few hundred turns, since both
// sides head for each other first.
constexpr std::size_t kWalkLimitMin = 4096;

bool horizontal(int heading) { return heading == kRight || heading == kLeft; }

// Whether stub ownership closes the cell for this leg; level 3 may still use outer stub cells.
bool stubClosed(const RoutingGrid& g, std::int32_t cell, const LegTask& leg) {
    const std::int32_t wire = g.inputStubWire[cell];
    return otherNet(g.stubOwner[cell], leg.net) || (wire != kFree && wire != leg.k);
}

// Where a step heading d leads, in columns and rows.
constexpr std::int32_t kColStep[4] = {1, 0, -1, 0};
constexpr std::int32_t kRowStep[4] = {0, 1, 0, -1};

// Whether a halo of the cell, as its bit says, holds a net other than `net`.
inline bool otherHalo(const PassState& pass, std::int32_t cell, std::uint16_t bits, std::uint16_t bit,
                      std::int32_t PassCell::*halo, std::int32_t net) {
    return (bits & bit) && otherNet(pass.cells[static_cast<std::size_t>(cell)].*halo, net);
}

// Whether a route must leave this cell straight on: it is in use, or at level 0 it lies beside
// another net's run.
inline bool turnClosed(const PassState& pass, std::int32_t cell, int level, std::int32_t net) {
    using namespace cell_bits;
    const std::uint16_t bits = pass.bits[static_cast<std::size_t>(cell)];
    if (occupancyOf(bits) != 0) return true;
    return level == 0 && (otherHalo(pass, cell, bits, kRowHalo, &PassCell::rowHalo, net) ||
                          otherHalo(pass, cell, bits, kColumnHalo, &PassCell::columnHalo, net));
}

}  // namespace

// Bit i set when slot 2i + 1 has a smaller key than slot 2i, for two and for four such pairs.
// The key is the first float of each 8-byte slot.
inline unsigned Heap::rightSmaller2(const Slot* p) {
#if defined(__SSE2__)
    const __m128 keys = _mm_shuffle_ps(_mm_loadu_ps(&p[0].key), _mm_loadu_ps(&p[2].key), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 left = _mm_shuffle_ps(keys, keys, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 right = _mm_shuffle_ps(keys, keys, _MM_SHUFFLE(3, 1, 3, 1));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(right, left))) & 3u;
#else
    return unsigned{p[1].key < p[0].key} | unsigned{p[3].key < p[2].key} << 1;
#endif
}

inline unsigned Heap::rightSmaller4(const Slot* p) {
#if defined(__SSE2__)
    const __m128 low = _mm_shuffle_ps(_mm_loadu_ps(&p[0].key), _mm_loadu_ps(&p[2].key), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 high = _mm_shuffle_ps(_mm_loadu_ps(&p[4].key), _mm_loadu_ps(&p[6].key), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 left = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 right = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(right, left)));
#else
    return unsigned{p[1].key < p[0].key} | unsigned{p[3].key < p[2].key} << 1 | unsigned{p[5].key < p[4].key} << 2 |
           unsigned{p[7].key < p[6].key} << 3;
#endif
}

void Heap::push(std::int32_t s, float p, float g) {
    const float key = p - 0.0005f * g;
    if (pushes_ == pushed_.size()) pushed_.resize(2 * pushed_.size());
    if (count_ + 1 == slots_.size()) slots_.resize(2 * slots_.size());
    const auto number = static_cast<std::uint32_t>(pushes_);
    pushed_[pushes_++] = {s, g};
    std::size_t j = ++count_;
    Slot* const h = slots_.data();
    while (j > 1) {
        const std::size_t parent = j / 2;
        if (!(h[parent].key > key)) break;
        h[j] = h[parent];
        j = parent;
    }
    h[j] = {key, number};
}

Heap::Item Heap::pop() {
    Slot* const h = slots_.data();
    const Slot top = h[1];
    const Slot moving = h[count_];
    const std::size_t count = --count_;
    const Item item = pushed_[top.push];
    if (count > 0) {
        // Bottom-up: follow the smaller child (the left one on ties) down to a leaf, then put
        // the moving item back up above the first of those children not below its key. The
        // keys along that path only grow, so this is the place the plain sift finds, with
        // predictable branches.
        std::size_t j = 1;
        // Three levels at a time while the whole subtree below j is there: the keys of its
        // fourteen slots are read at once, and only the choices wait for each other.
        while (8 * j + 7 <= count) {
            const Slot* const c = h + 2 * j;
            const Slot* const g = h + 4 * j;
            const Slot* const e = h + 8 * j;
            const unsigned x = c[1].key < c[0].key;
            const unsigned gm = rightSmaller2(g);
            const unsigned em = rightSmaller4(e);
            const unsigned y = 2 * x + ((gm >> x) & 1);
            const unsigned z = 2 * y + ((em >> y) & 1);
            h[j] = c[x];
            h[2 * j + x] = g[y];
            h[4 * j + y] = e[z];
            j = 8 * j + z;
        }
        for (std::size_t child = 2 * j; child <= count; child = 2 * j) {
            if (child < count) child += h[child + 1].key < h[child].key ? 1 : 0;
            h[j] = h[child];
            j = child;
        }
        while (j > 1 && !(h[j / 2].key < moving.key)) {
            h[j] = h[j / 2];
            j /= 2;
        }
        h[j] = moving;
    }
    return item;
}

LegSearch::LegSearch(const RoutingGrid& grid)
    : grid_(grid),
      cost_(4 * static_cast<std::size_t>(grid.n), kInfinity),
      cameFrom_(4 * static_cast<std::size_t>(grid.n), -1),
      walked_(static_cast<std::size_t>(grid.n), Walked{0, 0, 0}) {}

[[gnu::always_inline]] inline float LegSearch::heuristic(std::int32_t col, std::int32_t row, int heading) const {
    int bends;
    if (row == trow_) {
        bends = (heading == kRight && col < tcol_) ? 0 : heading == kLeft ? 2 : 1;
    } else if (horizontal(heading)) {
        bends = 2;
    } else {
        const bool toward = (heading == kDown && row < trow_) || (heading == kUp && row > trow_);
        bends = toward ? 1 : 3;
    }
    return static_cast<float>(6 * bends + std::abs(col - tcol_) + std::abs(row - trow_));
}

bool LegSearch::passable(std::int32_t cell, std::int32_t net) const {
    if (grid_.cellFlags[cell] & (kBlocked | kPin)) return false;
    return !otherNet(grid_.stubOwner[cell], net);
}

bool LegSearch::targetUnreachable(const LegTask& leg, const PassState& pass, const NetTree& tree) const {
    // The target is entered only from its left neighbour, heading right. When neither cell can
    // take part at any level, every attempt would search the whole grid in vain.
    const std::int32_t t = leg.t;
    const std::int32_t before = t - 1;
    if (leg.s == t || (!tree.cells.empty() && !grid_.stubCells[t])) return false;  // t may be a source
    const auto closedAtAllLevels = [&](std::int32_t cell) {
        return stubClosed(grid_, cell, leg) && !(grid_.cellFlags[cell] & kOuterStub);
    };
    if (pass.cells[before].right != 0) return true;
    if (pass.cells[t].occupancy != 0 || pass.ownDirs(t, leg.net) != 0 || closedAtAllLevels(t)) return true;
    if (tree.cells.empty() && leg.s == before) return false;
    return (grid_.cellFlags[before] & (kBlocked | kPin)) || closedAtAllLevels(before) ||
           pass.ownDirs(before, leg.net) != 0 || pass.cells[before].occupancy == kClosed;
}

[[gnu::always_inline]] inline bool LegSearch::canEnter(const LegTask& leg, const PassState& pass, int level, std::int32_t m, std::int32_t mcol,
                         std::int32_t mrow, int d) const {
    using namespace cell_bits;
    const std::uint16_t bits = pass.bits[static_cast<std::size_t>(m)];
    if (m != leg.t && (bits & kBlockMask[level])) return false;
    if ((bits & kStubOwned) && stubClosed(grid_, m, leg) && !(level == 3 && (bits & kOuterStub))) return false;
    const bool across = horizontal(d);
    if (level == 0 && (otherHalo(pass, m, bits, kCornerHalo, &PassCell::cornerHalo, leg.net) ||
                       (across ? otherHalo(pass, m, bits, kRowHalo, &PassCell::rowHalo, leg.net)
                               : otherHalo(pass, m, bits, kColumnHalo, &PassCell::columnHalo, leg.net))))
        return false;
    const std::uint8_t occupied = occupancyOf(bits);
    if (occupied == kClosed || (occupied != 0 && m == leg.t) || (occupied == kHorizontalRun && across) ||
        (occupied == kVerticalRun && !across))
        return false;
    return !(bits & kAnyEdge) || !pass.hasOwnEdge(m, mcol, mrow, leg.net);
}

template <class F>
[[gnu::always_inline]] inline void LegSearch::steps(const LegTask& leg, const PassState& pass, int level,
                                                    std::int32_t cell, std::int32_t col, std::int32_t row, int dir,
                                                    bool source, unsigned wanted, F&& f) const {
    const RoutingGrid& g = grid_;
    const std::uint16_t* const bits = pass.bits.data();
    const std::int32_t net = leg.net;
    // Never back; straight on only from a cell in use (or at level 0 beside another net's run);
    // out of the output anchor only to the right.
    unsigned allowed = wanted & ~(1u << ((dir + 2) % 4));
    if (allowed == 0) return;
    const bool noTurn = !source && turnClosed(pass, cell, level, net);
    if (noTurn) allowed &= 1u << dir;
    if (cell == leg.s || (level <= 2 && cell == leg.s + 1)) allowed &= 1u << kRight;
    using namespace cell_bits;
    const std::uint16_t here = bits[cell];
    if (source && level == 0) {
        if (otherHalo(pass, cell, here, kRowHalo, &PassCell::rowHalo, net)) allowed &= ~((1u << kRight) | (1u << kLeft));
        if (otherHalo(pass, cell, here, kColumnHalo, &PassCell::columnHalo, net)) allowed &= ~((1u << kDown) | (1u << kUp));
    }

    // Nothing beyond the border.
    if (col == g.cols - 1) allowed &= ~(1u << kRight);
    if (row == g.rows - 1) allowed &= ~(1u << kDown);
    if (col == 0) allowed &= ~(1u << kLeft);
    if (row == 0) allowed &= ~(1u << kUp);

    const std::int32_t delta[4] = {1, g.cols, -1, -g.cols};
    // A cell none of these bits is set in takes any step at this level, unless it is the target.
    const std::uint16_t anyRule = static_cast<std::uint16_t>(kBlockMask[level] | kStubOwned | (3u << kOccupancyShift) |
                                                             kAnyEdge | (level == 0 ? kRowHalo | kColumnHalo | kCornerHalo : 0));
    for (; allowed != 0; allowed &= allowed - 1) {
        const int d = std::countr_zero(allowed);
        const std::int32_t m = cell + delta[d];
        const std::uint16_t next = bits[m];
        // The edge between the cells is stored with the left or upper one.
        if (((d < 2 ? here : next) & (d & 1 ? kDownEdge : kRightEdge)) != 0) continue;
        const std::int32_t mcol = col + kColStep[d];
        const std::int32_t mrow = row + kRowStep[d];
        bool turnable = !noTurn;
        if ((next & anyRule) != 0 || m == leg.t) {
            if (m == leg.t) {
                // Into the input anchor only from its left, after a straight step unless at level 3
                // or from a source.
                if (d != kRight) continue;
                if (level != 3 && !source) {
                    if (dir != kRight) continue;
                    turnable = false;
                }
            }
            if (!canEnter(leg, pass, level, m, mcol, mrow, d)) continue;
        }
        f(d, m, mcol, mrow, next, turnable);
    }
}

bool LegSearch::opensAsSource(const LegTask& leg, const PassState& pass, int level, std::int32_t cell) const {
    return !grid_.stubCells[cell] && std::popcount(pass.ownDirs(cell, leg.net)) < 3 &&
           !(level == 0 && otherNet(pass.cells[cell].cornerHalo, leg.net));
}

inline bool LegSearch::onWiring(const LegTask& leg, const PassState& pass, const NetTree& tree,
                                std::int32_t cell) const {
    if (tree.cells.empty()) return cell == leg.s;
    // Only cells of the net's wiring carry its edges, and the wiring is `tree.cells`.
    return (pass.bits[cell] & cell_bits::kAnyEdge) && pass.hasOwnEdge(cell, grid_.col(cell), grid_.row(cell), leg.net);
}

bool LegSearch::isSource(const LegTask& leg, const PassState& pass, const NetTree& tree, int level,
                         std::int32_t cell) const {
    return onWiring(leg, pass, tree, cell) && (tree.cells.empty() || opensAsSource(leg, pass, level, cell));
}

template <class IsSource>
[[gnu::always_inline]] inline LegSearch::Before LegSearch::before(const LegTask& leg, const PassState& pass, int level,
                                                                  std::int32_t m, int d, IsSource&& isSource) const {
    Before out{0, 0, false};
    const std::int32_t mrow = grid_.row(m);
    const std::int32_t col = m - mrow * grid_.cols - kColStep[d];
    const std::int32_t row = mrow - kRowStep[d];
    if (col < 0 || col >= grid_.cols || row < 0 || row >= grid_.rows) return out;
    out.cell = row * grid_.cols + col;
    // A source is taken in every heading, so the step's own heading will do; any other cell is
    // left straight on, or after a turn where the step allows one.
    const bool source = isSource(out.cell);
    steps(leg, pass, level, out.cell, col, row, d, source, 1u << d,
          [&](int, std::int32_t, std::int32_t, std::int32_t, std::uint16_t, bool turnable)
              __attribute__((always_inline)) {
                  out.source = source;
                  if (source) return;
                  out.headings = 1u << d;
                  if (turnable) out.headings |= (1u << ((d + 1) % 4)) | (1u << ((d + 3) % 4));
              });
    return out;
}

bool LegSearch::targetEnclosed(const LegTask& leg, const PassState& pass, const NetTree& tree, int level) {
    // The walk once per level, as the search's loop.
    switch (level) {
        case 0: return enclosedAt<0>(leg, pass, tree);
        case 1: return enclosedAt<1>(leg, pass, tree);
        case 2: return enclosedAt<2>(leg, pass, tree);
        default: return enclosedAt<3>(leg, pass, tree);
    }
}

template <int Level>
bool LegSearch::enclosedAt(const LegTask& leg, const PassState& pass, const NetTree& tree) {
    // Walks backward from the target over the moves of the attempt. When every state that leads
    // to the target is found and none is a source's, the attempt fails whatever its budget.
    // Gives up (false) after a bounded number of states, and at any cell of the net's wiring:
    // the attempt starts from most of them, and the walk stays short.
    if (leg.s == leg.t || onWiring(leg, pass, tree, leg.t)) return false;
    newWalk();
    std::vector<std::int32_t, ScratchAllocator<std::int32_t>>& backward = backwardStack_;  // taken in order
    const auto visit = [&](std::int32_t cell, int heading) {
        Walked& w = walkedAt(cell);
        const auto bit = static_cast<std::uint8_t>(1u << heading);
        if (w.backward & bit) return;
        w.backward |= bit;
        backward.push_back(cell * 4 + heading);
    };
    const auto wiring = [&](std::int32_t cell) { return onWiring(leg, pass, tree, cell); };
    backward.clear();
    visit(leg.t, kRight);  // the target is entered only heading right
    for (std::size_t i = 0; i < backward.size(); ++i) {
        if (i >= kEnclosureLimit) return false;
        const Before from = before(leg, pass, Level, backward[i] / 4, backward[i] % 4, wiring);
        if (from.source) return false;
        for (int dir = kRight; dir <= kUp; ++dir) {
            if (from.headings & (1u << dir)) visit(from.cell, dir);
        }
    }
    return true;
}

void LegSearch::newWalk() {
    if (++walkEpoch_ != 0) return;
    for (Walked& w : walked_) w = {0, 0, 0};
    walkEpoch_ = 1;
}

bool LegSearch::provablyUnroutable(const LegTask& leg, const PassState& pass, const NetTree& tree) {
    // Walks forward from the sources and backward from the target in turns, with the moves of
    // level 3; every lower level allows only some of them. When one side has no state left
    // without having met the other, no attempt can reach the target.
    constexpr int level = 3;
    const auto source = [&](std::int32_t cell) { return isSource(leg, pass, tree, level, cell); };
    if (leg.s == leg.t || source(leg.t)) return false;
    newWalk();
    const RoutingGrid& g = grid_;
    // The walks stop as soon as one side reaches a cell the other has reached, in any heading:
    // stopping early only leaves the question to the search, and a leg that can be routed mostly
    // shows it soon this way.
    bool met = false;
    const auto reachForward = [&](std::int32_t cell, int heading) {
        Walked& w = walkedAt(cell);
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << heading);
        if (w.forward & bit) return;
        w.forward |= bit;
        if (w.backward != 0 || cell == leg.t) met = true;
        forwardStack_.push_back(cell * 4 + heading);
    };
    const auto reachBackward = [&](std::int32_t cell, int heading) {
        Walked& w = walkedAt(cell);
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << heading);
        if (w.backward & bit) return;
        w.backward |= bit;
        if (w.forward != 0) met = true;
        backwardStack_.push_back(cell * 4 + heading);
    };

    forwardStack_.clear();
    backwardStack_.clear();
    if (tree.cells.empty()) {
        reachForward(leg.s, kRight);
    } else {
        for (std::int32_t cell : tree.cells) {
            if (!opensAsSource(leg, pass, level, cell)) continue;
            for (int d = kRight; d <= kUp; ++d) reachForward(cell, d);
        }
    }
    reachBackward(leg.t, kRight);  // the target is entered only heading right
    if (met) return false;

    // Heads for the other side first, so that a routable leg meets it soon.
    const int towardCol = g.col(leg.t) >= g.col(leg.s) ? kRight : kLeft;
    const int towardRow = g.row(leg.t) >= g.row(leg.s) ? kDown : kUp;
    const auto order = [&](int first, int second, int d) {
        // Pushed last is taken first: the preferred headings go on the stack last.
        if (d == first) return 3;
        if (d == second) return 2;
        if (d == (second + 2) % 4) return 1;
        return 0;
    };
    int forwardOrder[4];
    int backwardOrder[4];
    for (int d = kRight; d <= kUp; ++d) {
        forwardOrder[order(towardCol, towardRow, d)] = d;
        backwardOrder[order((towardCol + 2) % 4, (towardRow + 2) % 4, d)] = d;
    }

    const std::int32_t delta[4] = {1, g.cols, -1, -g.cols};
    const std::size_t limit = std::max(kWalkLimitMin, 4 * static_cast<std::size_t>(g.n));
    std::size_t visits = 0;
    while (!forwardStack_.empty() && !backwardStack_.empty()) {
        if (++visits > limit) return false;
        {
            const std::int32_t node = forwardStack_.back();
            forwardStack_.pop_back();
            const std::int32_t cell = node / 4;
            unsigned to = 0;
            steps(leg, pass, level, cell, g.col(cell), g.row(cell), node % 4, source(cell), 0xfu,
                  [&](int d, std::int32_t, std::int32_t, std::int32_t, std::uint16_t, bool)
                      __attribute__((always_inline)) { to |= 1u << d; });
            for (const int d : forwardOrder) {
                if (to & (1u << d)) reachForward(cell + delta[d], d);
            }
            if (met) return false;
        }
        {
            const std::int32_t node = backwardStack_.back();
            backwardStack_.pop_back();
            const Before from = before(leg, pass, level, node / 4, node % 4, source);
            if (from.source) return false;
            for (const int dir : backwardOrder) {
                if (from.headings & (1u << dir)) reachBackward(from.cell, dir);
            }
            if (met) return false;
        }
    }
    return true;
}

std::optional<FoundRoute> LegSearch::find(const LegTask& leg, const PassState& pass, const NetTree& tree,
                                          int& strictFailures) {
    ++legs;
    tcol_ = grid_.col(leg.t);
    trow_ = grid_.row(leg.t);
    const bool strict = passable(leg.s + 1, leg.net) && passable(leg.s + 2, leg.net) &&
                        passable(leg.t - 1, leg.net) && passable(leg.t - 2, leg.net);
    const int first = strict ? 0 : 3;
    if (targetUnreachable(leg, pass, tree)) {
        ++unreachableTargets;
        recheckShortcut(leg, pass, tree, 3);
        if (first == 0) ++strictFailures;
        return std::nullopt;
    }
    if (provablyUnroutable(leg, pass, tree)) {
        ++provenUnroutable;
        recheckShortcut(leg, pass, tree, 3);
        if (first == 0) ++strictFailures;
        return std::nullopt;
    }
    const std::int64_t h0 = truncClamped(heuristic(leg.s, kRight), 0, std::int64_t{1} << 40);  // a whole number
    const std::int64_t relaxedBudget = h0 * 60 + 4000;
    FoundRoute found{{}, first};
    for (int level = first; level <= 3; ++level) {
        std::int64_t budget = relaxedBudget;
        if (level == 0 && strictFailures < kStrictFailuresBeforeSmallBudget) budget = kStrictBudget;
        if (level == 3) budget = kUnlimited;
        const bool enclosed = targetEnclosed(leg, pass, tree, level);
        if (enclosed) {
            ++levels[static_cast<std::size_t>(level)].enclosed;
            recheckShortcut(leg, pass, tree, level);
        }
        if (!enclosed && measuredAttempt(leg, pass, tree, level, budget, found.cells)) {
            found.level = level;
            return found;
        }
        if (level == 0) ++strictFailures;
    }
    return std::nullopt;
}

void LegSearch::recheckShortcut(const LegTask& leg, const PassState& pass, const NetTree& tree, int level) {
    if (!recheck) return;
    const std::int64_t attemptsBefore = attempts;
    const std::int64_t expandedBefore = expanded;
    std::vector<std::int32_t> route;
    ++rechecked;
    if (attempt(leg, pass, tree, level, kUnlimited, route)) ++refuted;
    attempts = attemptsBefore;
    expanded = expandedBefore;
}

bool LegSearch::measuredAttempt(const LegTask& leg, const PassState& pass, const NetTree& tree, int level,
                                std::int64_t budget, std::vector<std::int32_t>& route) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = timed ? Clock::now() : Clock::time_point{};
    const std::int64_t before = expanded;
    const bool ok = attempt(leg, pass, tree, level, budget, route);
    Router::LevelStats& l = levels[static_cast<std::size_t>(level)];
    const std::int64_t nodes = expanded - before;
    const double seconds = timed ? std::chrono::duration<double>(Clock::now() - start).count() : 0;
    ++l.attempts;
    l.nodes += nodes;
    l.seconds += seconds;
    if (ok) {
        ++l.found;
        l.nodesFound += nodes;
        l.secondsFound += seconds;
    }
    return ok;
}

bool LegSearch::attempt(const LegTask& leg, const PassState& pass, const NetTree& tree, int level,
                        std::int64_t budget, std::vector<std::int32_t>& route) {
    ++attempts;
    // A predecessor is read only where a cost is set, and set with it: only costs need resetting.
    for (std::int32_t node : touched_) cost_[static_cast<std::size_t>(node)] = kInfinity;
    touched_.clear();
    heap_.clear();

    if (tree.cells.empty()) {
        const std::int32_t node = leg.s * 4 + kRight;
        setCost(node, 0, -1);
        heap_.push(node, heuristic(leg.s, kRight), 0);
    } else {
        for (std::int32_t cell : tree.cells) {
            if (!opensAsSource(leg, pass, level, cell)) continue;
            float key = heuristic(cell, kRight);
            for (int d = kDown; d <= kUp; ++d) key = std::min(key, heuristic(cell, d));
            for (int d = kRight; d <= kUp; ++d) {
                setCost(cell * 4 + d, 0, -1);
                heap_.push(cell * 4 + d, key, 0);
            }
        }
    }

    // The loop once per level, so that the level's rules are fixed where they are tested.
    switch (level) {
        case 0: return run<0>(leg, pass, budget, route);
        case 1: return run<1>(leg, pass, budget, route);
        case 2: return run<2>(leg, pass, budget, route);
        default: return run<3>(leg, pass, budget, route);
    }
}

template <int Level>
bool LegSearch::run(const LegTask& leg, const PassState& pass, std::int64_t budget, std::vector<std::int32_t>& route) {
    std::int64_t count = 0;
    while (!heap_.empty()) {
        const Heap::Item item = heap_.pop();
        const std::int32_t node = item.s;
        if (item.g - cost_[static_cast<std::size_t>(node)] > 0.0001f) continue;  // stale
        if (++count > budget && budget != kUnlimited) return false;
        ++expanded;
        if (node / 4 == leg.t) {
            route.clear();
            for (std::int32_t at = node; at != -1; at = cameFrom_[static_cast<std::size_t>(at)]) route.push_back(at / 4);
            std::reverse(route.begin(), route.end());
            return true;
        }
        expand(leg, pass, Level, node);
    }
    return false;
}

[[gnu::always_inline]] inline void LegSearch::expand(const LegTask& leg, const PassState& pass, int level,
                                                     std::int32_t node) {
    const RoutingGrid& g = grid_;
    const std::int32_t cell = node / 4;
    const int dir = node % 4;
    const float cost = cost_[static_cast<std::size_t>(node)];
    const bool source = cost == 0;  // every other node costs at least one step
    const std::int32_t col = g.col(cell);
    const std::int32_t row = g.row(cell);
    // The costs above and below lie in other cache lines; fetch them while the rules are read.
    const float* const costs = cost_.data();
    if (row > 0) __builtin_prefetch(costs + 4 * static_cast<std::size_t>(cell - g.cols));
    if (row < g.rows - 1) __builtin_prefetch(costs + 4 * static_cast<std::size_t>(cell + g.cols));

    steps(leg, pass, level, cell, col, row, dir, source, 0xfu,
          [&](int d, std::int32_t m, std::int32_t mcol, std::int32_t mrow, std::uint16_t next, bool)
              __attribute__((always_inline)) {
                  // 1 or 7, 21 or 27 over text, 3 more for a crossing.
                  const bool straight = d == dir || source;
                  float step = (next & kText) ? (straight ? 21.0f : 27.0f) : (straight ? 1.0f : 7.0f);
                  if (occupancyOf(next) != 0) step += 3;
                  if (!horizontal(d)) step += static_cast<float>(std::abs(mcol - tcol_)) * 0.004f;
                  const float total = cost + step;
                  const std::int32_t to = m * 4 + d;
                  if (total < cost_[static_cast<std::size_t>(to)]) {
                      setCost(to, total, node);
                      heap_.push(to, heuristic(mcol, mrow, d) + total, total);
                  }
              });
}

}  // namespace gatterbau::routing
