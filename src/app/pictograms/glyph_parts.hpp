#pragma once
// Pieces of the glyph drawing shared between its files and its tests.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace gatterbau::glyph {

// The face of text pictograms: DejaVu Sans Mono, bold, 15 px, unhinted.
QFont textFont();

// The SVG of a symbol with its colour placeholder replaced; empty for an unknown name.
QByteArray symbolSvg(const QString& name, const QColor& colour);

// A symbol image filled with colour, in a square centred in frame.
void drawSymbol(QPainter& painter, const QRectF& frame, const QString& name, const QColor& colour);

}  // namespace gatterbau::glyph
