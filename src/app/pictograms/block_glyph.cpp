// The pictogram inside a function block: timing lanes, line drawings, texts and symbols.
#include "pictograms/glyph_parts.hpp"
#include "pictograms/pictograms.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace gatterbau {

QPainterPath BlockGlyph::wave(const std::vector<double>& instants, double width, double top, double h) {
    const double high = top;
    const double low = top + h;
    double level = low;
    QPainterPath path(QPointF(0, level));
    for (double t : instants) {
        // The negated test also skips a NaN instant, which t > 1 would let through. Skipping drops
        // only that instant, not the ones after it.
        if (!(t <= 1)) continue;  // "never": the level holds to the end
        // Two points at the same x, one at the old level and one at the new, make the edge
        // vertical. With {0.12, 0.82} and a width of 28 the lane rises at 3.36 and falls at 22.96.
        // Instants must ascend, or the line runs backwards.
        path.lineTo(t * width, level);
        level = level == low ? high : low;
        path.lineTo(t * width, level);
    }
    path.lineTo(width, level);
    return path;
}

QPainterPath BlockGlyph::poly(const Picto::Polyline& points, QSizeF size) {
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p(points[i].x() * size.width(), points[i].y() * size.height());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

namespace {

QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    return QPen(colour, width, Qt::SolidLine, cap, join);
}

void drawWaves(QPainter& painter, const QRectF& frame, const Picto::Waves& waves, const QColor& tint) {
    const double width = frame.width() - 2;
    // In a 30 x 20 frame h is 8: the inputs take y 0 to 8 and the outputs 12 to 20, so a gap of 4
    // keeps the lanes apart.
    const double h = frame.height() / 2 - 2;
    painter.translate(frame.left() + 1, frame.top());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(withAlpha(tint, 0.45), 1, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(BlockGlyph::wave(waves.inputs, width, 0, h));
    painter.setPen(pen(tint, 1.4, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(BlockGlyph::wave(waves.outputs, width, h + 4, h));
}

void drawStrokes(QPainter& painter, const QRectF& frame, const Picto::Strokes& strokes, const QColor& tint) {
    painter.translate(frame.topLeft());
    painter.setBrush(Qt::NoBrush);
    QPen dim = pen(withAlpha(tint, 0.45), 0.8, Qt::FlatCap, Qt::MiterJoin);
    // 2.5 widths of a 0.8 pen make each dash and each gap 2 units long.
    dim.setDashPattern({2 / 0.8, 2 / 0.8});  // Qt counts dashes in line widths
    painter.setPen(dim);
    for (const auto& line : strokes.dim) painter.drawPath(BlockGlyph::poly(line, frame.size()));
    painter.setPen(pen(tint, 1.3, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& line : strokes.bright) painter.drawPath(BlockGlyph::poly(line, frame.size()));
}

void drawText(QPainter& painter, const QRectF& frame, const QString& text, const QColor& tint) {
    const QFont font = glyph::textFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.ascent() + metrics.descent();
    double scale = 1;
    if (width > frame.width()) scale = frame.width() / width;
    if (height > frame.height()) scale = std::min(scale, frame.height() / height);
    // A text 60 wide in a frame 24 wide would need 0.4, gets 0.5 and comes out 30 wide; the clip
    // set in drawPicto then cuts 3 from each side.
    scale = std::max(scale, 0.5);  // below half size the text is cut instead
    painter.translate(frame.center());
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(tint);
    // The origin is now the frame's centre and y is the baseline. With ascent 14 and descent 4 the
    // baseline lies at 5, so the text spans -9 to 9.
    painter.drawText(QPointF(-width / 2, (metrics.ascent() - metrics.descent()) / 2), text);
}

}  // namespace

void drawPicto(QPainter& painter, const QRectF& frame, const Picto& picto, const QColor& tint) {
    if (frame.isEmpty()) return;
    // The draw helpers shift the painter and change its pen, brush and font without undoing it;
    // this save and the restore at the end protect the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipRect(frame, Qt::IntersectClip);
    if (const auto* w = picto.waves())
        drawWaves(painter, frame, *w, tint);
    else if (const auto* s = picto.strokes())
        drawStrokes(painter, frame, *s, tint);
    else if (const auto* t = picto.text())
        drawText(painter, frame, t->text, tint);
    else if (const auto* sym = picto.symbol())
        glyph::drawSymbol(painter, frame, sym->name, tint);
    painter.restore();
}

void drawBlockGlyph(QPainter& painter, const QRectF& frame, BlockKind kind, const QColor& tint) {
    drawPicto(painter, frame, Picto::of(kind), tint);
}

}  // namespace gatterbau
