/*
 * Turns a diagram into wire paths by laying all wires anew in up to four passes and keeping the
 * best pass. routeWith groups the wires that leave one output pin into a net, builds the grid,
 * reserves the pin stubs and sorts the nets. Routing::routeAll then takes leg after leg against
 * one shared PassState, so the order of the nets matters; after a pass the nets that failed move
 * to the front for the next one. When no grid can be built, every leg gets the fallback path. Both
 * public functions wrap routeWith and differ in the stop token and the figures.
 */
#include "router/router.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <stop_token>

#include "router/leg_search.hpp"
#include "router/routing_grid.hpp"
#include "router/routing_pass.hpp"

namespace gatterbau::Router {

namespace {

using namespace routing;

constexpr int kMaxPasses = 4;
// With this many failed nets or more the pass just finished is the last: 8 allow another try, 9 do
// not.
constexpr std::size_t kTroubledNetsForLastPass = 9;
// One unrouted leg outweighs up to 999 relaxed ones: 2 unrouted and 5 relaxed legs score 2005, and
// the lower score wins.
constexpr std::int64_t kUnroutedWeight = 1000;

// One wire to be routed.
struct Leg {
    const Wire* wire;
    Point a;  // output anchor
    Point b;  // input anchor
    // The cells of a and b; empty when the anchor misses the grid, and a leg lacking either one is
    // drawn with the fallback.
    std::optional<std::int32_t> s;
    std::optional<std::int32_t> t;
    std::int32_t k;    // index in Diagram::wires
    std::int32_t net;
    double length;     // Manhattan distance between the anchors
};

// The legs of one net, longest first.
using Net = std::vector<const Leg*>;

// Equal lengths are decided by the wire id, so the order does not hang on the position in
// Diagram::wires as long as the ids differ.
bool legOrder(const Leg* x, const Leg* y) {
    if (x->length != y->length) return x->length > y->length;
    return x->wire->id < y->wire->id;  // byte order, which is the order of the ids' text
}

// Half-perimeter of the box around the first leg's output anchor and every input anchor.
double halfPerimeter(const Net& net) {
    // Needs a net with at least one leg; all its legs start at the same output pin, so the first
    // anchor stands for all. With the output at (0, 0) and inputs at (80, 16) and (40, -24) the
    // result is 80 + 40 = 120.
    const Point a = net.front()->a;
    double minX = a.x, maxX = a.x, minY = a.y, maxY = a.y;
    for (const Leg* leg : net) {
        minX = std::min(minX, leg->b.x);
        maxX = std::max(maxX, leg->b.x);
        minY = std::min(minY, leg->b.y);
        maxY = std::max(maxY, leg->b.y);
    }
    return (maxX - minX) + (maxY - minY);
}

std::vector<Point> fallback(const Leg& leg) { return Geo::route(leg.a, leg.b, leg.wire->to.pin); }

struct PassOutcome {
    Result result;
    std::vector<char> failed;  // by net: a leg was relaxed or drawn with the fallback
    std::size_t failedCount = 0;
    bool stopped = false;      // ended early on a stop request: the result is incomplete
};

// One object serves all passes of a call: routeAll resets pass_ each time, while the counters in
// search_ run on and are read once at the end.
class Routing {
public:
    Routing(const RoutingGrid& grid, std::size_t netCount, const Stats* stats, const std::stop_token* stop)
        : grid_(grid), netCount_(netCount), stop_(stop), pass_(grid), search_(grid),
          touches_(static_cast<std::size_t>(grid.n), 0) {
        search_.timed = stats != nullptr;
        search_.recheck = stats != nullptr && stats->recheckShortcuts;
    }

    PassOutcome routeAll(const std::vector<Net>& order) {
        pass_.reset(netCount_);
        PassOutcome out;
        out.failed.assign(netCount_, 0);
        // Counts a net once, however many of its legs fail, whereas unrouted and relaxed count
        // legs.
        const auto fail = [&](const Leg& leg) {
            if (!out.failed[static_cast<std::size_t>(leg.net)]) {
                out.failed[static_cast<std::size_t>(leg.net)] = 1;
                ++out.failedCount;
            }
        };
        int strictFailures = 0;
        for (const Net& legs : order) {
            // Shared by the legs of one net and handed to both find and lay, so it must outlive
            // the inner loop and start empty for the next net.
            NetTree tree;
            for (const Leg* leg : legs) {
                // One leg's search is short; a whole pass of a large plan is not.
                if (stop_ && stop_->stop_requested()) {
                    out.stopped = true;
                    return out;
                }
                // Wires with the same id share one entry: the later one overwrites the path,
                // though both are counted.
                std::vector<Point>& path = out.result.paths[leg->wire->id];
                std::optional<FoundRoute> found;
                if (leg->s && leg->t) {
                    found = search_.find({*leg->s, *leg->t, leg->net, leg->k}, pass_, tree, strictFailures);
                }
                if (!found) {
                    // The fallback path is not laid into pass_, so it adds nothing to the edges
                    // from which junctions are counted.
                    path = fallback(*leg);
                    ++out.result.unrouted;
                    fail(*leg);
                    continue;
                }
                path = lay(pass_, tree, found->cells, leg->net, leg->a, leg->b);
                if (found->level > 0) {
                    ++out.result.relaxed;
                    fail(*leg);
                }
            }
        }
        out.result.junctions = junctions();
        return out;
    }

    const LegSearch& search() const { return search_; }

private:
    // Cells where three or more edges of one net meet: where a later leg branched off.
    std::vector<Point> junctions() {
        // Counts the edge ends at each cell, net by net. An inner cell of a plain wire gets 2 and
        // a branch raises it to 3; testing for exactly 3 records a cell with four edges once. Only
        // the cells in seen are zeroed afterwards, which spares clearing the whole grid for every
        // net.
        std::vector<Point> points;
        std::vector<std::int32_t> seen;
        for (const auto& edges : pass_.netEdges) {
            for (std::int32_t edge : edges) {
                const auto [cell, other] = grid_.edgeEnds(edge);
                for (std::int32_t c : {cell, other}) {
                    if (touches_[c] == 0) seen.push_back(c);
                    if (++touches_[c] == 3) points.push_back(grid_.point(c));
                }
            }
            for (std::int32_t c : seen) touches_[c] = 0;
            seen.clear();
        }
        return points;
    }

    const RoutingGrid& grid_;
    std::size_t netCount_;
    const std::stop_token* stop_;
    PassState pass_;
    LegSearch search_;
    std::vector<std::uint8_t> touches_;
};

// Every wire with the fallback path: for drawings the grid cannot cover.
Result fallbackOnly(const std::vector<Leg>& legs) {
    Result result;
    for (const Leg& leg : legs) {
        result.paths[leg.wire->id] = fallback(leg);
        ++result.unrouted;
    }
    return result;
}

// The routing of `route`; none when `stop` was requested before it ended.
std::optional<Result> routeWith(const Diagram& diagram, const std::set<Uuid>& moved, Size offset, Stats* stats,
                                const std::stop_token* stop) {
    // Blocks by id; of blocks sharing an id the last one counts.
    std::deque<Block> shifted;
    std::unordered_map<Uuid, const Block*> byId;
    for (const Block& block : diagram.blocks) {
        const Block* at = &block;
        if (moved.contains(block.id)) {
            // A deque keeps its elements in place when it grows at the end, so the pointers stored
            // in byId stay valid; a vector could move the blocks away.
            shifted.push_back(block);
            shifted.back().x += offset.width;
            shifted.back().y += offset.height;
            at = &shifted.back();
        }
        byId[block.id] = at;
    }
    if (diagram.wires.empty() || byId.empty()) return Result();

    std::vector<const Block*> blocks;
    blocks.reserve(byId.size());
    // The map's order is unspecified, which does not matter to the grid: it takes minima and
    // maxima and sets marks to 1.
    for (const auto& [id, block] : byId) blocks.push_back(block);
    std::optional<RoutingGrid> grid = RoutingGrid::make(blocks);

    std::unordered_map<PinRef, std::int32_t> netOf;
    // Numbers the output pins in order of first appearance; size() is read before the insertion,
    // and a known pin keeps its number. Wires from pins A, B, A get nets 0, 1, 0.
    for (const Wire& wire : diagram.wires) netOf.try_emplace(wire.from, static_cast<std::int32_t>(netOf.size()));

    std::vector<Leg> legs;
    for (std::size_t i = 0; i < diagram.wires.size(); ++i) {
        const Wire& wire = diagram.wires[i];
        const auto from = byId.find(wire.from.block);
        const auto to = byId.find(wire.to.block);
        if (from == byId.end() || to == byId.end()) continue;
        Leg leg{&wire, Geo::outputPoint(*from->second, wire.from.pin), Geo::inputPoint(*to->second, wire.to.pin),
                std::nullopt, std::nullopt, static_cast<std::int32_t>(i), netOf.at(wire.from), 0};
        leg.length = std::abs(leg.b.x - leg.a.x) + std::abs(leg.b.y - leg.a.y);
        if (grid) {
            leg.s = grid->node(leg.a);
            leg.t = grid->node(leg.b);
        }
        // Pointers to legs are taken only after this loop, because a growing vector may move its
        // elements.
        legs.push_back(std::move(leg));
    }
    if (!grid) return fallbackOnly(legs);

    // All stubs are reserved before the first search, so that a net routed early already meets the
    // claims of those that follow.
    for (const Leg& leg : legs) {
        if (leg.s) grid->reserveStub(*leg.s, +1, leg.net, std::nullopt);
        if (leg.t) grid->reserveStub(*leg.t, -1, leg.net, leg.k);
    }
    grid->finish();

    // First order: each net's legs longest first, then the nets with the smaller box first.
    std::vector<Net> order(netOf.size());
    for (const Leg& leg : legs) order[static_cast<std::size_t>(leg.net)].push_back(&leg);
    // A net whose wires all name a missing block has a number but no legs; the sorting below calls
    // front() and needs at least one.
    std::erase_if(order, [](const Net& net) { return net.empty(); });
    for (Net& net : order) std::stable_sort(net.begin(), net.end(), legOrder);
    std::vector<std::pair<double, Net>> sized;
    sized.reserve(order.size());
    // std::move is only a cast here: the net is emptied inside emplace_back, after halfPerimeter
    // has returned its value.
    for (Net& net : order) sized.emplace_back(halfPerimeter(net), std::move(net));
    std::stable_sort(sized.begin(), sized.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        return x.second.front()->wire->id < y.second.front()->wire->id;
    });
    for (std::size_t i = 0; i < sized.size(); ++i) order[i] = std::move(sized[i].second);

    // Passes: the troubled nets go first next time; keep the best while the score improves.
    Routing routing(*grid, netOf.size(), stats, stop);
    Result best;
    std::int64_t bestScore = std::numeric_limits<std::int64_t>::max();
    int passes = 0;
    while (passes < kMaxPasses) {
        ++passes;
        PassOutcome pass = routing.routeAll(order);
        if (pass.stopped) return std::nullopt;
        const std::int64_t score = pass.result.unrouted * kUnroutedWeight + pass.result.relaxed;
        // A pass must be strictly better to be kept, so a tie ends the loop with the earlier
        // result. The first pass is always kept, since bestScore starts at the maximum.
        if (score >= bestScore) break;
        best = std::move(pass.result);
        bestScore = score;
        if (score == 0 || pass.failedCount >= kTroubledNetsForLastPass) break;
        // Stable, so each group keeps its order: nets 4, 1, 7, 2 with 7 and 2 failed become 7, 2,
        // 4, 1.
        std::stable_partition(order.begin(), order.end(),
                              [&](const Net& net) { return pass.failed[static_cast<std::size_t>(net.front()->net)] != 0; });
    }
    // The figures cover all passes, including a last one whose result was rejected.
    if (stats) {
        stats->searchedLegs += routing.search().legs;
        stats->attempts += routing.search().attempts;
        stats->expandedNodes += routing.search().expanded;
        stats->passes += passes;
        for (std::size_t level = 0; level < stats->levels.size(); ++level)
            stats->levels[level] += routing.search().levels[level];
        stats->provenUnroutable += routing.search().provenUnroutable;
        stats->unreachableTargets += routing.search().unreachableTargets;
        stats->recheckedShortcuts += routing.search().rechecked;
        stats->refutedShortcuts += routing.search().refuted;
    }
    return best;
}

}  // namespace

Result route(const Diagram& diagram, const std::set<Uuid>& moved, Size offset, Stats* stats) {
    // Only a stop request yields no value, and with a null token there is none, so the dereference
    // holds.
    return *routeWith(diagram, moved, offset, stats, nullptr);
}

std::optional<Result> routeUnlessStopped(const Diagram& diagram, const std::set<Uuid>& moved, Size offset,
                                         std::stop_token stop) {
    return routeWith(diagram, moved, offset, nullptr, &stop);
}

}  // namespace gatterbau::Router
