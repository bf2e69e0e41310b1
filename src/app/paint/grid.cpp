#include "paint/grid.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "paint/paint_style.hpp"
#include "util/numeric.hpp"

namespace gatterbau::paint {

namespace {

// At most this many lines or dots along one axis: a canvas shows a few hundred.
constexpr std::int64_t kMaxSteps = 2048;

// The multiples of `pitch` from 0 that lie below `limit` and within [from, to], counted by an
// integer, so that coordinates far from 0 cannot stall a loop.
struct Steps {
    double first = 0;
    std::int64_t count = 0;
    double at(std::int64_t i, double pitch) const { return first + static_cast<double>(i) * pitch; }
};

Steps steps(double pitch, double limit, double from, double to) {
    const double lo = std::max(0.0, std::ceil(from / pitch));
    const double hi = std::min(std::floor(to / pitch), std::ceil(limit / pitch) - 1);
    if (!(lo <= hi)) return {};
    return {lo * pitch, truncClamped(hi - lo, 0, kMaxSteps - 1) + 1};
}

}  // namespace

void paintGrid(QPainter& p, QSizeF extent, const QRectF& visible) {
    const double w = extent.width();
    const double h = extent.height();
    if (!(w > 0) || !std::isfinite(w) || !std::isfinite(h) || !visible.isValid()) return;
    const Colors c = Colors::current();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Major lines first; half their width may reach into the visible rectangle from outside.
    const double top = std::max(0.0, visible.top());
    const double bottom = std::min(h, visible.bottom());
    const double leftEdge = std::max(0.0, visible.left());
    const double rightEdge = std::min(w, visible.right());
    QPainterPath lines;
    const Steps xs = steps(kGridMajorPitch, w, visible.left() - 0.5, visible.right() + 0.5);
    for (std::int64_t i = 0; i < xs.count; ++i) {
        const double x = xs.at(i, kGridMajorPitch);
        lines.moveTo(x, top);
        lines.lineTo(x, bottom);
    }
    const Steps ys = steps(kGridMajorPitch, h, visible.top() - 0.5, visible.bottom() + 0.5);
    for (std::int64_t i = 0; i < ys.count; ++i) {
        const double y = ys.at(i, kGridMajorPitch);
        lines.moveTo(leftEdge, y);
        lines.lineTo(rightEdge, y);
    }
    p.setPen(QPen(c.majorLine, 1, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lines);

    // Then the dots over them.
    const double half = kGridDotSize / 2;
    const Steps dx = steps(kGridDotPitch, w, visible.left() - half, visible.right() + half);
    const Steps dy = steps(kGridDotPitch, h, visible.top() - half, visible.bottom() + half);
    std::vector<QRectF> dots;
    dots.reserve(static_cast<std::size_t>(dx.count * dy.count));
    for (std::int64_t row = 0; row < dy.count; ++row)
        for (std::int64_t column = 0; column < dx.count; ++column)
            dots.emplace_back(dx.at(column, kGridDotPitch) - half, dy.at(row, kGridDotPitch) - half, kGridDotSize,
                              kGridDotSize);
    p.setPen(Qt::NoPen);
    p.setBrush(c.dot);
    if (!dots.empty()) p.drawRects(dots.data(), static_cast<int>(dots.size()));
    p.restore();
}

}  // namespace gatterbau::paint
