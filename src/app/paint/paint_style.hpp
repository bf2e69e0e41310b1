#pragma once
// What every painter of the diagram shares: the theme's colours resolved once per drawing, the
// accent colour, the fonts and the one-line text helpers.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>

#include "model/geo.hpp"
#include "theme/theme.hpp"

class QPainter;

namespace gatterbau::paint {

// The theme's colours for one appearance, looked up once per drawing instead of once per stroke.
struct Colors {
    QColor paper, dot, majorLine, body, bodyTop, ink, inkSoft, wire, wireLow, signal, analog, lampOn,
        connectorIn, connectorOut;
    // The selection and the wire being drawn: the palette's highlight.
    QColor accent;
    Appearance appearance = Appearance::light;

    static Colors resolve(Appearance appearance);
    // For the appearance in force now (Theme::current()).
    static Colors current();
};

// The palette's highlight colour of the application, blue when there is no application palette.
QColor accentColor();

enum class Face { sans, mono };
// DejaVu Sans or DejaVu Sans Mono at a pixel size, unhinted, so that widths match the core's
// width table at every zoom. Built once per combination and kept.
const QFont& font(Face face, int pixelSize, QFont::Weight weight = QFont::Normal);
const QFontMetricsF& metrics(Face face, int pixelSize, QFont::Weight weight = QFont::Normal);

inline QPointF toQt(Point p) { return {p.x, p.y}; }
inline QRectF toQt(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A text from a document as one line of plain text: line breaks and tabs become spaces.
QString oneLine(std::string_view utf8);

// Device pixels per diagram point when the painter draws into pixels (an image, a window's
// backing store) with an unrotated, evenly scaled transform; nothing otherwise (PDF, printing,
// rotated or sheared painters), where painters draw vectors only.
std::optional<double> rasterScale(const QPainter& painter);

// Draws `text` with its left edge at `left` and its line box centred on `midY`.
void drawTextLeft(QPainter& painter, const QFont& font, const QFontMetricsF& fm, double left,
                  double midY, const QString& text);

}  // namespace gatterbau::paint
