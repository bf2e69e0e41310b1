/*
 * Derives all positions from a block's corner, its kind and its texts, so nothing computed here is
 * stored. The kind fixes the frame size, the frame places the pin anchors a stub outside its left
 * and right edges, and the router joins two such anchors. Captions and summaries hang above and
 * below the same frame, their widths estimated from font metrics without any drawing.
 */
#include "model/geo.hpp"

#include <algorithm>
#include <cmath>

#include "model/font_widths.hpp"
#include "model/param_summary.hpp"
#include "util/utf8.hpp"

namespace gatterbau::Geo {

namespace {

// Labels and summaries are drawn in a monospaced font: 0.6 em per character.
constexpr double kMonoAdvance = 0.6;
// Characters the font lacks: the desktop program falls back to another font; these are its
// typical advances in em.
constexpr double kFallbackAdvance = 0.55;
constexpr double kWideFallbackAdvance = 1.0;

// Spreads the pins evenly around the middle of the frame: three pins sit at -16, 0 and +16 from
// it, two at -8 and +8.
double pinY(const Rect& frame, std::int64_t index, std::size_t count) {
    const double middle = (static_cast<double>(count) - 1) / 2;
    return frame.midY() + (static_cast<double>(index) - middle) * pitch;
}

double monoWidth(std::string_view text) {
    return static_cast<double>(characterCount(text)) * textSize * kMonoAdvance;
}

double advanceEm(char32_t c) {
    const auto* begin = fontwidths::kRuns;
    const auto* end = fontwidths::kRuns + fontwidths::kRunCount;
    // Finds the first run starting beyond `c`, so the run before it is the only one that can hold
    // `c`. That run may still end short of `c`, hence the second check. It relies on the runs
    // being sorted.
    const auto* run = std::upper_bound(begin, end, c, [](char32_t value, const auto& r) {
        return value < r.first;
    });
    if (run != begin) {
        --run;
        if (c < run->first + run->count) return double(run->advance) / fontwidths::kUnitsPerEm;
    }
    // Combining marks and control characters take no room of their own.
    if (isCombining(c) || c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    return c >= 0x2E80 ? kWideFallbackAdvance : kFallbackAdvance;
}

}  // namespace

double snap(double value) { return std::round(value / grid) * grid; }

Size size(BlockKind kind) {
    const KindInfo& row = info(kind);
    if (row.isConnector()) return {48, 24};
    const double width = row.category == Category::basic ? 48 : 64;
    // Kinds with fewer than two pins a side still get the height for two, 40; four inputs give 72.
    const auto pins = std::max<std::size_t>({2, row.inputs.size(), row.outputs.size()});
    return {width, static_cast<double>(pins) * pitch + 8};
}

Rect frame(const Block& block) {
    const Size s = size(block.kind);
    return {block.x, block.y, s.width, s.height};
}

Point inputPoint(const Block& block, std::int64_t index) {
    const Rect f = frame(block);
    return {f.minX() - stub, pinY(f, index, info(block.kind).inputs.size())};
}

Point outputPoint(const Block& block, std::int64_t index) {
    const Rect f = frame(block);
    return {f.maxX() + stub, pinY(f, index, info(block.kind).outputs.size())};
}

std::vector<Point> route(Point a, Point b, std::int64_t lane) {
    // With at least 16 points of room, one vertical leg joins the ends. For x from 0 to 100, lane
    // 0 puts it at 48 and lane 1 at 40; the clamps keep it 8 points from either end.
    if (b.x - a.x >= 16) {
        double xm = snap((a.x + b.x) / 2) - grid * static_cast<double>(lane);
        xm = std::max(a.x + 8, xm);
        xm = std::min(xm, b.x - 8);
        return {a, {xm, a.y}, {xm, b.y}, b};
    }
    // Otherwise the path doubles back along a horizontal leg. Ends less than 24 apart in height
    // leave no room between them, so the leg runs 32 below the lower one: heights 0 and 10 give
    // 42.
    const double ym = std::abs(b.y - a.y) < 24 ? std::max(a.y, b.y) + 32 : snap((a.y + b.y) / 2);
    return {a, {a.x + 12, a.y}, {a.x + 12, ym}, {b.x - 12, ym}, {b.x - 12, b.y}, b};
}

double textWidth(std::string_view text) {
    double em = 0;
    for (char32_t c : decodeUtf8(text)) em += advanceEm(c);
    // The margin makes even an empty text 1 wide, so callers test for emptiness themselves.
    return em * textSize * 1.04 + 1;
}

std::vector<Rect> textRects(const Block& block) {
    const Rect f = frame(block);
    const bool functionBlock = !info(block.kind).isConnector();
    std::vector<Rect> rects;
    double w = 0;
    if (functionBlock) w = monoWidth(block.label());
    // The gap counts only when a label precedes the comment; connectors have no label here.
    if (!block.comment.empty()) w += textWidth(block.comment) + (w > 0 ? captionGap : 0);
    if (w > 0) rects.push_back({f.minX(), f.minY() + captionOffset, w, textHeight});
    if (functionBlock) {
        if (auto summary = ParamSummary::short_(block))
            rects.push_back({f.minX(), f.maxY() + footerOffset - textHeight, monoWidth(*summary),
                             textHeight});
    }
    return rects;
}

}  // namespace gatterbau::Geo
