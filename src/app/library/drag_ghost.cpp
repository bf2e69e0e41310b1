#include "library/drag_ghost.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_model.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/paint_style.hpp"
#include "util/numeric.hpp"

namespace gatterbau::library {

namespace {

// Pixels per point of the picture when the painter does not say (PDF, odd transforms).
constexpr double kFallbackPixels = 2;
// Larger pictures are not worth it: the preview is a hint, not a print.
constexpr double kMaxPixels = 8;
// Alpha below which a pixel of the drag picture counts as clear.
constexpr int kFaintAlpha = 6;

// One pass of a box blur of the given radius along rows (step 1) or columns (step width).
void boxPass(std::vector<float>& values, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int stride = rows ? 1 : width;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* base = values.data() + (rows ? static_cast<std::ptrdiff_t>(l) * width : l);
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = base[static_cast<std::ptrdiff_t>(i) * stride];
        float sum = 0;
        const auto at = [&](int i) { return i < 0 || i >= length ? 0.0f : line[static_cast<std::size_t>(i)]; };
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < length; ++i) {
            base[static_cast<std::ptrdiff_t>(i) * stride] = sum * scale;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// The figure's alpha, blurred (three box passes come close to a Gaussian whose deviation is
// half the radius), as black at the given opacity.
QImage shadowOf(const QImage& figure, double radius, double opacity) {
    const int w = figure.width();
    const int h = figure.height();
    std::vector<float> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(figure.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y) * w + x] = static_cast<float>(qAlpha(row[x]));
    }
    const int box = std::max(1, static_cast<int>(roundClamped(radius / 2, 1, 256)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, w, h, box, true);
        boxPass(alpha, w, h, box, false);
    }
    QImage shadow(figure.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = alpha[static_cast<std::size_t>(y) * w + x] * opacity;
            row[x] = qRgba(0, 0, 0, static_cast<int>(roundClamped(a, 0, 255)));
        }
    }
    return shadow;
}

// The preview at full opacity, `pixels` image pixels per point, the block's centre in the middle
// of the image; the margin leaves room for the shadow on every side.
QImage ghostImage(BlockKind kind, const GhostStyle& style, double pixels) {
    const Size size = Geo::size(kind);
    const double margin = style.shadowRadius + style.shadowOffset + 2;
    const QSizeF logical(size.width * style.scale + 2 * margin, size.height * style.scale + 2 * margin);
    const QSize device(static_cast<int>(truncClamped(std::ceil(logical.width() * pixels), 1, 4096)),
                       static_cast<int>(truncClamped(std::ceil(logical.height() * pixels), 1, 4096)));
    QImage figure(device, QImage::Format_ARGB32_Premultiplied);
    figure.fill(Qt::transparent);
    {
        QPainter p(&figure);
        p.scale(pixels, pixels);
        p.translate(logical.width() / 2, logical.height() / 2);
        p.scale(style.scale, style.scale);
        const Block block(kind, 0, 0, 1);
        paint::paintBlock(p, block, paint::BlockViewFlags{}, QPointF(-size.width / 2, -size.height / 2),
                          paint::Colors::current());
    }
    QImage result(device, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter p(&result);
    if (style.shadowRadius > 0) p.drawImage(QPointF(0, style.shadowOffset * pixels), shadowOf(figure, style.shadowRadius * pixels, 0.25));
    p.drawImage(QPointF(0, 0), figure);
    return result;
}

}  // namespace

std::unique_ptr<QMimeData> kindMimeData(BlockKind kind) {
    auto data = std::make_unique<QMimeData>();
    const std::string_view name = rawValue(kind);
    data->setData(kindMimeType, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    return data;
}

std::optional<BlockKind> kindFromMime(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kindMimeType)) return std::nullopt;
    const QByteArray bytes = data->data(kindMimeType);
    return blockKindFromRaw(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool overCanvas(const QRectF& viewport, QPointF point) {
    return Rect{viewport.x(), viewport.y(), viewport.width(), viewport.height()}.contains(point.x(), point.y());
}

std::optional<QPointF> diagramPoint(QPointF windowPoint, QPointF canvasOrigin, double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0) return std::nullopt;
    return (windowPoint - canvasOrigin) / zoom;
}

std::optional<QPointF> snappedTopLeft(BlockKind kind, QPointF location, QPointF canvasOrigin, double zoom) {
    const std::optional<QPointF> c = diagramPoint(location, canvasOrigin, zoom);
    if (!c) return std::nullopt;
    return EditorModel::snappedCorner(kind, *c);
}

std::optional<QPointF> canvasGhostCentre(BlockKind kind, QPointF location, const QRectF& viewport,
                                         QPointF canvasOrigin, double zoom) {
    if (!overCanvas(viewport, location)) return std::nullopt;
    const std::optional<QPointF> topLeft = snappedTopLeft(kind, location, canvasOrigin, zoom);
    if (!topLeft) return std::nullopt;
    const Size size = Geo::size(kind);
    return canvasOrigin + *topLeft * zoom + QPointF(size.width, size.height) * zoom / 2;
}

void paintGhost(QPainter& painter, BlockKind kind, QPointF centre, const GhostStyle& style) {
    if (!std::isfinite(style.scale) || style.scale <= 0) return;
    const double pixels = std::clamp(paint::rasterScale(painter).value_or(kFallbackPixels), 1.0, kMaxPixels);
    const QImage image = ghostImage(kind, style, pixels);
    const QSizeF logical(image.width() / pixels, image.height() / pixels);
    painter.save();
    painter.setOpacity(painter.opacity() * style.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(centre - QPointF(logical.width() / 2, logical.height() / 2), logical), image);
    painter.restore();
}

QPixmap ghostPixmap(BlockKind kind, double devicePixelRatio) {
    const double ratio = std::isfinite(devicePixelRatio) ? std::clamp(devicePixelRatio, 1.0, kMaxPixels) : 1.0;
    const GhostStyle style = GhostStyle::floating();
    const QImage image = ghostImage(kind, style, ratio);
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    {
        QPainter p(&faded);
        p.setOpacity(style.opacity);
        p.drawImage(QPointF(0, 0), image);
    }
    // Without a compositor X shows the picture through its mask, where only fully clear
    // pixels are cut away: the shadow's invisible tail would show as an opaque box.
    for (int y = 0; y < faded.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
        for (int x = 0; x < faded.width(); ++x)
            if (qAlpha(row[x]) < kFaintAlpha) row[x] = 0;
    }
    QPixmap pixmap = QPixmap::fromImage(faded);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace gatterbau::library
