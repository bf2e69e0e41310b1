#include "editor/route_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/geo.hpp"
#include "util/hashing.hpp"

namespace gatterbau {

namespace {

bool isZero(Size offset) { return offset.width == 0 && offset.height == 0; }

// A plan this small routes in well under a millisecond: on the spot, without a thread hop.
constexpr std::size_t kQuickWires = 24;
constexpr double kQuickCells = 100'000;

bool quick(const Diagram& diagram) {
    if (diagram.wires.size() > kQuickWires) return false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const Block& block : diagram.blocks) {
        if (!std::isfinite(block.x) || !std::isfinite(block.y)) return false;
        minX = first ? block.x : std::min(minX, block.x);
        minY = first ? block.y : std::min(minY, block.y);
        maxX = first ? block.x : std::max(maxX, block.x);
        maxY = first ? block.y : std::max(maxY, block.y);
        first = false;
    }
    // The grid spans the blocks with a margin of a few cells.
    return ((maxX - minX) / Geo::grid + 32) * ((maxY - minY) / Geo::grid + 32) <= kQuickCells;
}

// Where the router saw a block: its kind and place decide every pin anchor.
struct Place {
    BlockKind kind;
    double x;
    double y;
    bool operator==(const Place&) const = default;
};

// The places of a diagram's blocks with `moved` shifted by `offset`; of blocks sharing an id the
// last counts, as in the router.
std::unordered_map<Uuid, Place> places(const Diagram& diagram, const std::set<Uuid>& moved, Size offset) {
    std::unordered_map<Uuid, Place> byId;
    for (const Block& block : diagram.blocks) {
        const bool shifted = moved.contains(block.id);
        byId[block.id] = {block.kind, block.x + (shifted ? offset.width : 0), block.y + (shifted ? offset.height : 0)};
    }
    return byId;
}

// Bits of the directions a path leaves `point` in, for each of its segments through it.
constexpr unsigned kRight = 1, kDown = 2, kLeft = 4, kUp = 8;

unsigned directionTo(Point from, Point to) {
    if (std::abs(from.y - to.y) < 0.5) return to.x > from.x ? kRight : kLeft;
    return to.y > from.y ? kDown : kUp;
}

unsigned directionsAt(const std::vector<Point>& path, Point point) {
    unsigned bits = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Point a = path[i - 1];
        const Point b = path[i];
        const bool vertical = std::abs(a.x - b.x) < 0.5 && std::abs(point.x - a.x) < 0.5 &&
                              std::min(a.y, b.y) - 0.5 <= point.y && point.y <= std::max(a.y, b.y) + 0.5;
        const bool horizontal = std::abs(a.y - b.y) < 0.5 && std::abs(point.y - a.y) < 0.5 &&
                                std::min(a.x, b.x) - 0.5 <= point.x && point.x <= std::max(a.x, b.x) + 0.5;
        if (!vertical && !horizontal) continue;
        if (std::abs(a.x - point.x) >= 0.5 || std::abs(a.y - point.y) >= 0.5) bits |= directionTo(point, a);
        if (std::abs(b.x - point.x) >= 0.5 || std::abs(b.y - point.y) >= 0.5) bits |= directionTo(point, b);
    }
    return bits;
}

}  // namespace

RouteCache::RouteCache(std::function<void()> arrived) : arrived_(std::move(arrived)) {}

RouteCache::~RouteCache() = default;

std::size_t RouteCache::keyOf(const Diagram& diagram, const std::set<Uuid>& moved, Size offset) {
    std::size_t key = 0;
    for (const Block& block : diagram.blocks) {
        hashCombine(key, std::hash<Uuid>{}(block.id));
        hashCombine(key, static_cast<std::size_t>(block.kind));
        hashCombine(key, hashDouble(block.x));
        hashCombine(key, hashDouble(block.y));
        // What the label, comment and parameter summary the router keeps wires off are made
        // of (not the message text, the negations or the references).
        hashCombine(key, std::hash<std::int64_t>{}(block.number));
        hashCombine(key, std::hash<std::string>{}(block.comment));
        for (const auto& [name, value] : block.params) {
            hashCombine(key, std::hash<std::string>{}(name));
            hashCombine(key, hashDouble(value));
        }
        hashCombine(key, block.params.size());
    }
    hashCombine(key, diagram.blocks.size());
    for (const Wire& wire : diagram.wires) hashCombine(key, std::hash<Wire>{}(wire));
    hashCombine(key, diagram.wires.size());
    if (!moved.empty() && !isZero(offset)) {
        for (const Uuid& id : moved) hashCombine(key, std::hash<Uuid>{}(id));
        hashCombine(key, moved.size());
        hashCombine(key, hashDouble(offset.width));
        hashCombine(key, hashDouble(offset.height));
    }
    return key;
}

const Router::Result& RouteCache::routes(const Diagram& diagram, const std::set<Uuid>& moved, Size offset) {
    static const Router::Result none;
    dragging_ = !isZero(offset);
    const std::size_t key = keyOf(diagram, moved, offset);
    wanted_ = key;
    if (at_ && at_->key == key) return at_->result;
    if (still_ && still_->key == key) {
        // Nothing moved since: a drag given up, or one too short to move anything.
        setAt(still_);
        return at_->result;
    }
    if (!dragging_ && budget_.count() > 0 && quick(diagram)) {
        auto routing = std::make_shared<const Routing>(Routing{key, diagram, {}, {}, Router::route(diagram, {}, {})});
        still_ = routing;
        setAt(std::move(routing));
        return at_->result;
    }
    if (pending_ != key && failed_ != key) {
        if (!worker_) worker_ = std::make_unique<RouteWorker>(arrived_);
        const bool wasIdle = worker_->idle();
        worker_->post({key, diagram, dragging_ ? moved : std::set<Uuid>{}, offset});
        pending_ = key;
        // An edit of a plan that routes quickly is drawn routed at once, with no frame of old wires.
        if (!dragging_ && wasIdle && budget_.count() > 0 && worker_->waitIdle(budget_)) {
            collect();
            if (at_ && at_->key == key) return at_->result;
        }
    }
    if (!at_) return none;
    if (dragging_) return at_->result;
    return kept(diagram, key);
}

bool RouteCache::collect() {
    if (!worker_) return false;
    std::optional<RouteWorker::Finished> finished = worker_->take();
    return finished && adopt(std::move(*finished));
}

std::optional<std::size_t> RouteCache::key() const {
    if (!at_) return std::nullopt;
    return at_->key;
}

const Router::Result& RouteCache::result() const {
    static const Router::Result none;
    return at_ ? at_->result : none;
}

bool RouteCache::adopt(RouteWorker::Finished finished) {
    RouteWorker::Job& job = finished.job;
    if (job.key == pending_) pending_.reset();
    if (!finished.result) {
        failed_ = job.key;
        return false;
    }
    const bool still = job.moved.empty() || isZero(job.offset);
    auto routing = std::make_shared<const Routing>(
        Routing{job.key, std::move(job.diagram), std::move(job.moved), job.offset, std::move(*finished.result)});
    // During a drag only the current offset's preview is shown; outside one a newer routing
    // keeps more wires than an older one, unless the wanted one is at hand already.
    const bool take = routing->key == wanted_ || (!dragging_ && !(at_ && at_->key == wanted_));
    // A still routing that ends during a drag is the one from before it.
    if (still && (take || dragging_)) still_ = routing;
    if (!take) return false;
    setAt(std::move(routing));
    return true;
}

void RouteCache::setAt(std::shared_ptr<const Routing> routing) {
    at_ = std::move(routing);
    keptKey_.reset();
}

const Router::Result& RouteCache::kept(const Diagram& diagram, std::size_t key) {
    if (keptKey_ == key) return kept_;
    const Routing& base = *at_;
    const std::unordered_map<Uuid, Place> then = places(base.diagram, base.moved, base.offset);
    const std::unordered_map<Uuid, Place> now = places(diagram, {}, {});
    std::unordered_map<Uuid, const Wire*> routedWires;
    for (const Wire& wire : base.diagram.wires) routedWires[wire.id] = &wire;
    const auto samePlace = [&](const Uuid& block) {
        const auto a = then.find(block);
        const auto b = now.find(block);
        return a != then.end() && b != now.end() && a->second == b->second;
    };

    kept_ = Router::Result();
    std::vector<std::pair<const PinRef*, const std::vector<Point>*>> keptPaths;
    for (const Wire& wire : diagram.wires) {
        const auto path = base.result.paths.find(wire.id);
        const auto routed = routedWires.find(wire.id);
        if (path == base.result.paths.end() || routed == routedWires.end()) continue;
        if (routed->second->from != wire.from || routed->second->to != wire.to) continue;
        if (!samePlace(wire.from.block) || !samePlace(wire.to.block)) continue;
        const auto [at, added] = kept_.paths.emplace(wire.id, path->second);
        if (added) keptPaths.emplace_back(&wire.from, &at->second);
    }
    // A junction stays where the kept wires of one net still meet from three sides.
    for (const Point& junction : base.result.junctions) {
        std::unordered_map<PinRef, unsigned> sides;
        for (const auto& [net, path] : keptPaths) {
            const unsigned bits = sides[*net] |= directionsAt(*path, junction);
            if (std::popcount(bits) >= 3) {
                kept_.junctions.push_back(junction);
                break;
            }
        }
    }
    keptKey_ = key;
    return kept_;
}

}  // namespace gatterbau
