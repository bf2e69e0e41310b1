#pragma once
// The canvas background: dots every 16 points and a major line every 128, in diagram
// coordinates, for a canvas of the given extent.

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace gatterbau::paint {

inline constexpr double kGridDotPitch = 16;
inline constexpr double kGridMajorPitch = 128;
inline constexpr double kGridDotSize = 1.2;

// Draws the part of the grid of a canvas of `extent` (from 0, 0) that lies in `visible`; the
// canvas passes what the viewport shows, the rest of the grid costs nothing.
void paintGrid(QPainter& painter, QSizeF extent, const QRectF& visible);

}  // namespace gatterbau::paint
