#pragma once
// Orthogonal routing of all wires of a diagram around its blocks, on the 8-point grid.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "model/document.hpp"
#include "model/geo.hpp"

namespace gatterbau::Router {

struct Result {
    // Per wire id: the polyline from the output anchor to the input anchor. Wires that name a
    // missing block have none.
    std::unordered_map<Uuid, std::vector<Point>> paths;
    // Grid nodes where three or more laid edges of one net meet; in no particular order.
    std::vector<Point> junctions;
    // Legs drawn with `Geo::route` because they were off the grid or found no route.
    std::int64_t unrouted = 0;
    // Legs routed on the grid, but only with relaxed rules.
    std::int64_t relaxed = 0;

    bool operator==(const Result&) const = default;
};

// Search figures of one level, split by whether the attempt found a route.
struct LevelStats {
    std::int64_t attempts = 0;
    std::int64_t found = 0;
    std::int64_t nodes = 0;       // nodes taken from the heap and counted against a budget
    std::int64_t nodesFound = 0;  // of them, those of attempts that found a route
    double seconds = 0;
    double secondsFound = 0;
    // Attempts skipped, not counted above: the walk back from the target found it enclosed.
    std::int64_t enclosed = 0;

    LevelStats& operator+=(const LevelStats& other) {
        attempts += other.attempts;
        found += other.found;
        nodes += other.nodes;
        nodesFound += other.nodesFound;
        seconds += other.seconds;
        secondsFound += other.secondsFound;
        enclosed += other.enclosed;
        return *this;
    }
};

// Search figures of one call, for benchmarks.
struct Stats {
    std::int64_t searchedLegs = 0;   // legs handed to the search, counted once per pass
    std::int64_t attempts = 0;       // searches at one level
    std::int64_t expandedNodes = 0;  // nodes taken from the heap and counted against a budget
    std::int64_t passes = 0;
    std::array<LevelStats, 4> levels{};
    // Legs whose every attempt was skipped: no move of the most relaxed level joins source and
    // target.
    std::int64_t provenUnroutable = 0;
    // Legs given up at once: the target or the cell before it is closed at every level.
    std::int64_t unreachableTargets = 0;

    // For tests of those shortcuts: when set, each of them is checked by the search it spares
    // (level 3 for a leg given up, the skipped level for an enclosed attempt), without budget;
    // `refutedShortcuts` counts the searches that found a route, each a wrongly skipped leg.
    bool recheckShortcuts = false;
    std::int64_t recheckedShortcuts = 0;
    std::int64_t refutedShortcuts = 0;
};

// Routes every wire of `diagram` as if the blocks in `moved` stood shifted by `offset`, and adds
// its figures to `stats` when given. A pure function of its arguments; it never fails.
Result route(const Diagram& diagram, const std::set<Uuid>& moved, Size offset, Stats* stats = nullptr);

// The same routing, or none when `stop` is requested before it ends: it looks before each leg,
// so that a routing nobody waits for any more (a closing window's) ends at once.
std::optional<Result> routeUnlessStopped(const Diagram& diagram, const std::set<Uuid>& moved, Size offset,
                                         std::stop_token stop);

}  // namespace gatterbau::Router
