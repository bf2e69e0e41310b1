// The lamp of output terminals and the switch of input terminals, and the text face.
#include "fonts/bundled_fonts.hpp"
#include "pictograms/glyph_parts.hpp"
#include "pictograms/pictograms.hpp"
#include "theme/theme.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace gatterbau {

namespace glyph {

QFont textFont() {
    QFont font(fonts::monoFamily());
    font.setStyleHint(QFont::Monospace);
    // A size in pixels does not depend on the resolution of the device, so the text keeps its
    // proportion to the frame on screen and in print.
    font.setPixelSize(static_cast<int>(BlockGlyph::kTextSize));
    // The face has no semibold; bold is the nearest cut.
    font.setWeight(QFont::Bold);
    // The block glyph measures this font at full size and then scales the painter; unhinted
    // outlines shrink in proportion and keep to the measured width.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace glyph

void drawLampGlyph(QPainter& painter, const QRectF& frame, bool on) {
    drawLampGlyph(painter, frame, on, Theme::current());
}

void drawLampGlyph(QPainter& painter, const QRectF& frame, bool on, Appearance appearance) {
    const double size = std::min(frame.width(), frame.height());
    // Written this way, a NaN size returns here as well.
    if (!(size > 0)) return;
    const double r = size / 2;
    const QPointF c = frame.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (on) {
        // The glow: the lamp's colour fading out over kLampGlow points around the disc.
        const QColor lamp = Theme::lampOn.in(appearance);
        QRadialGradient glow(c, r + kLampGlow);
        // Gradient stops are fractions of the whole radius. With r = 10 the disc ends at 10 / 16 =
        // 0.625, and the next stop, halfway through the glow, is at 0.8125.
        const double edge = r / (r + kLampGlow);
        glow.setColorAt(0, withAlpha(lamp, 0.9));
        glow.setColorAt(edge, withAlpha(lamp, 0.45));
        glow.setColorAt(edge + (1 - edge) / 2, withAlpha(lamp, 0.1));
        glow.setColorAt(1, withAlpha(lamp, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        // This circle reaches past the frame, so no clip is set here, unlike in the switch.
        painter.drawEllipse(c, r + kLampGlow, r + kLampGlow);
        painter.setBrush(lamp);
        painter.drawEllipse(c, r, r);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::ink.in(appearance), 1));
    painter.drawEllipse(c, r, r);
    // 0.7071 is about 1 / √2, so the diagonals end on the ring: with r = 10 they reach 7.07
    // sideways and up or down.
    const double b = 0.7071 * r;
    painter.setPen(QPen(Theme::ink.in(appearance), 0.9));
    painter.drawLine(QPointF(c.x() - b, c.y() - b), QPointF(c.x() + b, c.y() + b));
    painter.drawLine(QPointF(c.x() + b, c.y() - b), QPointF(c.x() - b, c.y() + b));
    painter.restore();
}

void drawSwitchGlyph(QPainter& painter, const QRectF& frame, bool on) {
    drawSwitchGlyph(painter, frame, on, Theme::current());
}

void drawSwitchGlyph(QPainter& painter, const QRectF& frame, bool on, Appearance appearance) {
    if (frame.isEmpty()) return;
    const double w = frame.width();
    const double h = frame.height();
    // The contacts sit 2 above the bottom edge, which leaves room for the line width inside the
    // clip.
    const double y = h - 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.translate(frame.topLeft());
    painter.setPen(QPen(Theme::inkSoft.in(appearance), 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(0, y), QPointF(3, y));
    painter.drawLine(QPointF(w - 3, y), QPointF(w, y));
    const QColor lever = on ? Theme::signal.in(appearance) : Theme::inkSoft.in(appearance);
    painter.setPen(QPen(lever, 1.3, Qt::SolidLine, Qt::RoundCap));
    // At 12 x 8 the lever starts at (3, 6). It ends at (9, 5.5) when on, almost level with the
    // right contact, and at (9, 1) when off.
    painter.drawLine(QPointF(3, y), QPointF(w - 3, on ? h - 2.5 : 1));
    painter.restore();
}

}  // namespace gatterbau
