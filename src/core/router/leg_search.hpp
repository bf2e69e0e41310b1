#pragma once
// The search for one leg: A* over (cell, heading) with 32-bit float costs, strict at first and
// relaxed in three levels when no route is found.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "router/router.hpp"
#include "router/routing_pass.hpp"
#include "router/scratch.hpp"

namespace gatterbau::routing {

// A min-heap on the key; equal keys keep their order as the sift rules below leave it, so the
// search expands nodes in one fixed order everywhere.
class Heap {
public:
    struct Item {
        std::int32_t s;  // search node: cell * 4 + heading
        float g;         // cost of the node when pushed
    };

    Heap() : slots_(1024), pushed_(1024) {}
    void clear() {
        count_ = 0;  // slot 0 stays unused: two siblings share one 16-byte pair
        pushes_ = 0;
    }
    bool empty() const { return count_ == 0; }
    // Among equal g + h, the node with the larger cost so far comes out first.
    void push(std::int32_t s, float p, float g);
    Item pop();

private:
    // The sifts move only key and push number (8 bytes); the items wait in `pushed_`.
    struct Slot {
        float key;
        std::uint32_t push;
    };
    static unsigned rightSmaller2(const Slot* p);
    static unsigned rightSmaller4(const Slot* p);
    // Both hold room beyond their counts; they double when full.
    std::vector<Slot, ScratchAllocator<Slot>> slots_;  // 1-based implicit tree: children of j at 2j and 2j + 1
    std::vector<Item, ScratchAllocator<Item>> pushed_;
    std::size_t count_ = 0;   // slots 1 ... count_ are in use
    std::size_t pushes_ = 0;  // items pushed since `clear`
};

// One leg as the search sees it.
struct LegTask {
    std::int32_t s;    // output anchor cell
    std::int32_t t;    // input anchor cell
    std::int32_t net;
    std::int32_t k;    // wire index
};

struct FoundRoute {
    std::vector<std::int32_t> cells;  // a source first, the target last
    int level;
};

class LegSearch {
public:
    explicit LegSearch(const RoutingGrid& grid);

    // Searches from the first level on and escalates; nullopt when level 3 fails as well.
    // `strictFailures` counts the failed level-0 attempts of the pass.
    std::optional<FoundRoute> find(const LegTask& leg, const PassState& pass, const NetTree& tree,
                                   int& strictFailures);

    std::int64_t legs = 0;      // calls of `find`
    std::int64_t attempts = 0;
    std::int64_t expanded = 0;
    // Split by level and outcome; timed only when `timed` is set.
    std::array<Router::LevelStats, 4> levels{};
    std::int64_t provenUnroutable = 0;
    std::int64_t unreachableTargets = 0;
    bool timed = false;
    // Checks every shortcut by the search it spares (see Router::Stats::recheckShortcuts).
    bool recheck = false;
    std::int64_t rechecked = 0;
    std::int64_t refuted = 0;

private:
    static constexpr std::int64_t kUnlimited = -1;

    float heuristic(std::int32_t cell, int heading) const {
        return heuristic(grid_.col(cell), grid_.row(cell), heading);
    }
    float heuristic(std::int32_t col, std::int32_t row, int heading) const;
    bool passable(std::int32_t cell, std::int32_t net) const;

    // The one rule of moves, for the search and both walks: calls
    // f(d, m, mcol, mrow, bits of m, turnable) for each heading d, of those in `wanted`, in which a
    // step at `level` may leave `cell` (at `col`, `row`), entered heading `dir` (a source: taken
    // in every heading), into its neighbour m (at `mcol`, `mrow`); `turnable` tells whether the
    // step may also follow a turn.
    template <class F>
    void steps(const LegTask& leg, const PassState& pass, int level, std::int32_t cell, std::int32_t col,
               std::int32_t row, int dir, bool source, unsigned wanted, F&& f) const;
    // Whether a cell of the net's wiring may be a source of an attempt at `level`.
    bool opensAsSource(const LegTask& leg, const PassState& pass, int level, std::int32_t cell) const;
    // Whether `cell` is the output anchor of a net without wiring yet, or a cell of the wiring.
    bool onWiring(const LegTask& leg, const PassState& pass, const NetTree& tree, std::int32_t cell) const;
    // Whether `cell` is a source of the attempts at `level`.
    bool isSource(const LegTask& leg, const PassState& pass, const NetTree& tree, int level, std::int32_t cell) const;
    // The states from which a step enters `m` heading `d`: their cell, and the headings it was
    // entered with as bits; or `source` when the cell is one by `isSource` and the step may leave it.
    struct Before {
        std::int32_t cell;
        unsigned headings;
        bool source;
    };
    template <class IsSource>
    Before before(const LegTask& leg, const PassState& pass, int level, std::int32_t m, int d,
                  IsSource&& isSource) const;
    bool targetUnreachable(const LegTask& leg, const PassState& pass, const NetTree& tree) const;
    bool targetEnclosed(const LegTask& leg, const PassState& pass, const NetTree& tree, int level);
    template <int Level>
    bool enclosedAt(const LegTask& leg, const PassState& pass, const NetTree& tree);
    // True when no move of the most relaxed level leads from a source to the target, so that
    // every attempt of the leg would fail; false when that is not settled within a bound.
    bool provablyUnroutable(const LegTask& leg, const PassState& pass, const NetTree& tree);
    // The tests of a step into cell m heading d that do not depend on where it comes from.
    bool canEnter(const LegTask& leg, const PassState& pass, int level, std::int32_t m, std::int32_t mcol,
                  std::int32_t mrow, int d) const;
    // The search a shortcut spared, at `level` without budget, when `recheck` is set; leaves the
    // search figures as they were.
    void recheckShortcut(const LegTask& leg, const PassState& pass, const NetTree& tree, int level);
    bool measuredAttempt(const LegTask& leg, const PassState& pass, const NetTree& tree, int level,
                         std::int64_t budget, std::vector<std::int32_t>& route);
    bool attempt(const LegTask& leg, const PassState& pass, const NetTree& tree, int level,
                 std::int64_t budget, std::vector<std::int32_t>& route);
    template <int Level>
    bool run(const LegTask& leg, const PassState& pass, std::int64_t budget, std::vector<std::int32_t>& route);
    void expand(const LegTask& leg, const PassState& pass, int level, std::int32_t node);
    void setCost(std::int32_t node, float cost, std::int32_t from) {
        float& c = cost_[static_cast<std::size_t>(node)];
        if (c == std::numeric_limits<float>::infinity()) touched_.push_back(node);
        c = cost;
        cameFrom_[static_cast<std::size_t>(node)] = from;
    }

    const RoutingGrid& grid_;
    // Per search node: its cost, and the node it was reached from (-1 at a source). The four
    // headings of a cell share 16 bytes of costs.
    std::vector<float, ScratchAllocator<float>> cost_;
    std::vector<std::int32_t, ScratchAllocator<std::int32_t>> cameFrom_;
    std::vector<std::int32_t, ScratchAllocator<std::int32_t>> touched_;
    Heap heap_;
    // The backward check's visited states: a 4-bit heading mask per cell, valid for one epoch.
    // The walks before the searches (`targetEnclosed`, `provablyUnroutable`): per cell the
    // headings reached from the sources and those that lead to the target, valid for one epoch.
    struct Walked {
        std::uint32_t epoch;
        std::uint8_t forward;
        std::uint8_t backward;
    };
    // Starts a walk: every cell's marks count as cleared.
    void newWalk();
    Walked& walkedAt(std::int32_t cell) {
        Walked& w = walked_[static_cast<std::size_t>(cell)];
        if (w.epoch != walkEpoch_) w = {walkEpoch_, 0, 0};
        return w;
    }
    std::vector<Walked, ScratchAllocator<Walked>> walked_;
    std::uint32_t walkEpoch_ = 0;
    std::vector<std::int32_t, ScratchAllocator<std::int32_t>> forwardStack_;
    std::vector<std::int32_t, ScratchAllocator<std::int32_t>> backwardStack_;
    std::int32_t tcol_ = 0;
    std::int32_t trow_ = 0;
};

}  // namespace gatterbau::routing
