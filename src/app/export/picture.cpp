/*
 * Turns a plan into a picture in three steps: measure, draw, encode. The wires are routed first,
 * and that one result feeds both the measuring and the drawing, so the extent always matches the
 * wires painted into it. Drawing works on whatever painter it is given and moves the extent's
 * corner to the origin, while the PNG path adds a bitmap whose scale is lowered when the picture
 * would hold too many pixels.
 */
#include "export/picture.hpp"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/paint_style.hpp"
#include "paint/wire_layer.hpp"
#include "util/numeric.hpp"

namespace Exporter {

namespace {

using gatterbau::Block;
using gatterbau::Diagram;
using gatterbau::Rect;

constexpr double kBlockMargin = 24;
constexpr double kTextMargin = 8;
constexpr double kWirePoint = 16;  // half the square that stands for a wire point
constexpr double kOuterMargin = 24;

// A running union of rectangles, starting empty.
class Extent {
public:
    void add(double minX, double minY, double maxX, double maxY) {
        minX_ = std::min(minX_, minX);
        minY_ = std::min(minY_, minY);
        maxX_ = std::max(maxX_, maxX);
        maxY_ = std::max(maxY_, maxY);
    }
    // Grows by `grow` on all four sides; the outer margin comes on top later, so a block's frame
    // ends up at least 24 + 24 = 48 points inside the picture.
    void add(const Rect& r, double grow) { add(r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow); }
    QRectF grown(double margin) const {
        return QRectF(QPointF(minX_ - margin, minY_ - margin), QPointF(maxX_ + margin, maxY_ + margin));
    }

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    // Inverted infinities make the first add() replace all four edges. Until then grown() has no
    // usable rectangle, which is why bounds() returns early for a plan without blocks.
    double minX_ = kInf, minY_ = kInf, maxX_ = -kInf, maxY_ = -kInf;
};

}  // namespace

QRectF bounds(const Diagram& diagram, const gatterbau::Router::Result& routes) {
    if (diagram.blocks.empty()) return {0, 0, 400, 300};
    Extent extent;
    for (const Block& block : diagram.blocks) {
        extent.add(gatterbau::Geo::frame(block), kBlockMargin);
        for (const Rect& text : gatterbau::Geo::textRects(block)) extent.add(text, kTextMargin);
    }
    // Squares at the path points are enough: a straight stretch between two points lies within the
    // box around both.
    for (const auto& [id, path] : routes.paths)
        for (const gatterbau::Point& p : path) extent.add(p.x - kWirePoint, p.y - kWirePoint, p.x + kWirePoint, p.y + kWirePoint);
    return extent.grown(kOuterMargin);
}

QRectF bounds(const Diagram& diagram) { return bounds(diagram, gatterbau::Router::route(diagram, {}, {})); }

void paintDiagram(QPainter& painter, const Diagram& diagram, const gatterbau::Router::Result& routes,
                  const QRectF& extent) {
    const gatterbau::paint::Colors colors = gatterbau::paint::Colors::resolve(gatterbau::Appearance::light);
    const QRectF picture(QPointF(0, 0), extent.size());
    // The hints, clip and shift below must not leak into what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(picture, Qt::white);
    // Set before the shift, while `picture` still starts at the origin; intersecting keeps a clip
    // the caller already had.
    painter.setClipRect(picture, Qt::IntersectClip);
    painter.translate(-extent.topLeft());
    const gatterbau::paint::WireScene plain{diagram, routes, nullptr, nullptr, {}, std::nullopt, std::nullopt, std::nullopt, {}};
    gatterbau::paint::paintWires(painter, plain, colors);
    gatterbau::paint::BlockViewFlags flags;
    flags.chrome = true;
    for (const Block& block : diagram.blocks)
        gatterbau::paint::paintBlock(painter, block, flags, QPointF(block.x, block.y), colors);
    painter.restore();
}

void paintDiagram(QPainter& painter, const Diagram& diagram) {
    const gatterbau::Router::Result routes = gatterbau::Router::route(diagram, {}, {});
    paintDiagram(painter, diagram, routes, bounds(diagram, routes));
}

std::optional<double> fittedScale(double width, double height, double scale) {
    // Written as !(scale > 0) so that NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    const auto fits = [&](double s) {
        const auto w = gatterbau::truncToInt64(std::ceil(width * s));
        const auto h = gatterbau::truncToInt64(std::ceil(height * s));
        // Each side is limited before multiplying, so the product is at most 6.4e15 and cannot
        // overflow 64 bits.
        return w && h && *w >= 1 && *h >= 1 && *w <= kMaxPngPixels && *h <= kMaxPngPixels &&
               *w * *h <= kMaxPngPixels;
    };
    if (fits(scale)) return scale;
    // The lower limit binds only the search: a smaller scale that fits was already returned
    // unchanged above.
    if (scale < kMinFittedScale || !fits(kMinFittedScale)) return std::nullopt;
    // The pixel count only grows with the scale: halve the interval between a scale that fits
    // and one that does not until they are as close as doubles get.
    double low = kMinFittedScale;
    double high = scale;
    // `low` always fits and `high` never does. For 20000 x 10000 points at scale 1 the search
    // settles near 0.6324, giving 12648 x 6324 pixels.
    for (int i = 0; i < 100 && std::nextafter(low, high) < high; ++i) {
        const double mid = low + (high - low) / 2;
        (fits(mid) ? low : high) = mid;
    }
    return low;
}

std::optional<QByteArray> png(const Diagram& diagram, double scale) {
    return light([&]() -> std::optional<QByteArray> {
        if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
        const gatterbau::Router::Result routes = gatterbau::Router::route(diagram, {}, {});
        const QRectF extent = bounds(diagram, routes);
        // Checked before anything is allocated: a block at 1e300 must not ask for such a bitmap.
        const std::optional<double> fitted = fittedScale(extent.width(), extent.height(), scale);
        if (!fitted) return std::nullopt;
        scale = *fitted;
        // Rounded up exactly as in fittedScale, so the bitmap has the size checked there and both
        // sides fit an int.
        const auto width = gatterbau::truncToInt64(std::ceil(extent.width() * scale));
        const auto height = gatterbau::truncToInt64(std::ceil(extent.height() * scale));
        if (!width || !height) return std::nullopt;
        // Opaque, so the encoder writes RGB without converting a premultiplied copy first.
        QImage image(static_cast<int>(*width), static_cast<int>(*height), QImage::Format_RGB32);
        if (image.isNull()) return std::nullopt;
        // A new QImage holds undefined pixels, and rounding up can leave the last column or row
        // only partly covered by the picture.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded.
            QPainter painter(&image);
            painter.scale(scale, scale);
            paintDiagram(painter, diagram, routes, extent);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
        return bytes;
    });
}

}  // namespace Exporter
