#include "layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/param_summary.hpp"

namespace gatterbau::mcp::Layout {

namespace {

constexpr double kSourceColumnX = 80;
constexpr double kFunctionColumnX = 256;
constexpr double kMinSinkColumnX = 560;
constexpr double kFirstRowY = 80;
constexpr double kRowStep = 16;
constexpr double kClearanceX = 24;
constexpr double kClearanceY = 16;

constexpr double kFirstColumnX = 80;
constexpr double kMinColumnPitch = 176;
constexpr double kGapAfterColumn = 96;
constexpr double kGapBetweenBlocks = 48;
constexpr double kSummarySpace = 16;

enum class Role { source, sink, function };

Role role(BlockKind kind) {
    const KindInfo& row = info(kind);
    if (!row.isConnector()) return Role::function;
    return row.inputs.empty() ? Role::source : Role::sink;
}

// A rectangle that stands for "nowhere" (an infinite corner) meets nothing.
bool isNull(const Rect& r) {
    return r.x == std::numeric_limits<double>::infinity() || r.y == std::numeric_limits<double>::infinity();
}

// Closed ranges, as the desktop's rectangle test has them: frames that only share an edge
// intersect. Comparisons with NaN are false, so a frame with a NaN corner meets nothing.
bool intersects(const Rect& a, const Rect& b) {
    if (isNull(a) || isNull(b)) return false;
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

// Depth of every block by signal distance from its sources; a feedback loop is cut where the
// walk over the plan first enters it. Iterative, so a long chain cannot exhaust the stack.
std::unordered_map<Uuid, std::int64_t> depths(const Diagram& diagram,
                                              const std::unordered_map<Uuid, std::vector<Uuid>>& sources) {
    std::unordered_map<Uuid, std::int64_t> depth;
    std::unordered_set<Uuid> walking;
    struct Frame {
        Uuid id;
        std::size_t next = 0;
        std::int64_t best = 0;
    };
    std::vector<Frame> stack;
    static const std::vector<Uuid> none;
    const auto sourcesOf = [&](const Uuid& id) -> const std::vector<Uuid>& {
        const auto it = sources.find(id);
        return it == sources.end() ? none : it->second;
    };
    // The depth when it is known now (stored, or 0 inside a loop); otherwise the block's walk starts.
    const auto enter = [&](const Uuid& id) -> std::optional<std::int64_t> {
        if (const auto it = depth.find(id); it != depth.end()) return it->second;
        if (walking.contains(id)) return 0;
        walking.insert(id);
        stack.push_back({id});
        return std::nullopt;
    };

    for (const Block& block : diagram.blocks) {
        if (enter(block.id)) continue;
        while (!stack.empty()) {
            const std::size_t top = stack.size() - 1;
            const std::vector<Uuid>& list = sourcesOf(stack[top].id);
            if (stack[top].next < list.size()) {
                const Uuid source = list[stack[top].next++];
                if (const auto known = enter(source))
                    stack[top].best = std::max(stack[top].best, *known + 1);
                continue;
            }
            const Frame done = stack.back();
            stack.pop_back();
            walking.erase(done.id);
            depth[done.id] = done.best;
            if (!stack.empty()) stack.back().best = std::max(stack.back().best, done.best + 1);
        }
    }
    return depth;
}

double rightEdge(const Block& block) {
    double edge = Geo::frame(block).maxX();
    for (const Rect& r : Geo::textRects(block)) edge = std::max(edge, r.maxX());
    return edge;
}

// Ascending, NaN last: a document's NaN must not break the sort's ordering.
bool rowBefore(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

Point place(BlockKind kind, const Diagram& diagram) {
    double x = kFunctionColumnX;
    switch (role(kind)) {
        case Role::function: break;
        case Role::source: x = kSourceColumnX; break;
        case Role::sink: {
            double rightmost = 0;
            for (const Block& block : diagram.blocks)
                if (block.x > rightmost) rightmost = block.x;
            x = std::max(kMinSinkColumnX, rightmost);
            break;
        }
    }
    const Size size = Geo::size(kind);
    // Only frames beside the new block's column can ever be hit; the x test does not depend on y.
    std::vector<Rect> obstacles;
    const Rect column{x, kFirstRowY, size.width, size.height};
    for (const Block& block : diagram.blocks) {
        const Rect g = Geo::frame(block).grown(kClearanceX, kClearanceY);
        if (!isNull(g) && column.minX() <= g.maxX() && g.minX() <= column.maxX()) obstacles.push_back(g);
    }
    double y = kFirstRowY;
    // The first free row: every hit moves one row down and starts the pass again. Frames have
    // bounded heights, so y passes the last finite obstacle; the guard stops where a step no
    // longer changes y.
    for (bool moved = true; moved;) {
        moved = false;
        const Rect frame{x, y, size.width, size.height};
        for (const Rect& obstacle : obstacles) {
            if (!intersects(frame, obstacle)) continue;
            const double next = y + kRowStep;
            if (next == y) break;
            y = next;
            moved = true;
            break;
        }
    }
    return {Geo::snap(x), Geo::snap(y)};
}

void arrange(Diagram& diagram) {
    std::unordered_map<Uuid, std::vector<Uuid>> sources;
    for (const Wire& wire : diagram.wires) sources[wire.to.block].push_back(wire.from.block);
    const auto depth = depths(diagram, sources);

    std::int64_t deepest = 0;
    for (const Block& block : diagram.blocks)
        if (role(block.kind) != Role::sink) deepest = std::max(deepest, depth.at(block.id));

    const std::size_t columnCount = static_cast<std::size_t>(deepest) + 2;
    std::vector<std::vector<std::size_t>> columns(columnCount);
    for (std::size_t i = 0; i < diagram.blocks.size(); ++i) {
        const Block& block = diagram.blocks[i];
        std::size_t column = 0;
        if (info(block.kind).inputs.empty()) column = 0;
        else if (role(block.kind) == Role::sink) column = columnCount - 1;
        else column = static_cast<std::size_t>(std::max<std::int64_t>(depth.at(block.id), 1));
        columns[column].push_back(i);
    }

    std::unordered_map<Uuid, double> centre;  // centre y of blocks already laid out
    double columnX = kFirstColumnX;
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (c > 0) {
            double edge = columnX;
            if (!columns[c - 1].empty()) {
                edge = -std::numeric_limits<double>::infinity();
                for (std::size_t i : columns[c - 1]) edge = std::max(edge, rightEdge(diagram.blocks[i]));
            }
            columnX = Geo::snap(std::max(columnX + kMinColumnPitch, edge + kGapAfterColumn));
        }

        std::vector<std::pair<double, std::size_t>> members;
        members.reserve(columns[c].size());
        for (std::size_t i : columns[c]) {
            const Block& block = diagram.blocks[i];
            double sum = 0;
            std::size_t count = 0;
            if (const auto it = sources.find(block.id); it != sources.end())
                for (const Uuid& source : it->second)
                    if (const auto known = centre.find(source); known != centre.end()) {
                        sum += known->second;
                        ++count;
                    }
            members.emplace_back(count > 0 ? sum / static_cast<double>(count) : block.y, i);
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return rowBefore(a.first, b.first); });

        double runningY = kFirstRowY;
        for (const auto& [key, i] : members) {
            Block& block = diagram.blocks[i];
            const double h = Geo::size(block.kind).height;
            double target = runningY;
            bool fed = false;
            if (const auto it = sources.find(block.id); it != sources.end())
                for (const Uuid& source : it->second)
                    if (const auto known = centre.find(source); known != centre.end()) {
                        target = fed ? std::max(target, known->second) : known->second;
                        fed = true;
                    }
            const double top = std::max(runningY, Geo::snap(target - h / 2));
            block.x = columnX;
            block.y = Geo::snap(top);
            centre[block.id] = block.y + h / 2;
            runningY = top + h + kGapBetweenBlocks;
            if (ParamSummary::short_(block)) runningY += kSummarySpace;
        }
    }
}

}  // namespace gatterbau::mcp::Layout
