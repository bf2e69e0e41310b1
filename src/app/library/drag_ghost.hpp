#pragma once
// A block kind dragged out of the library: what the drag carries, where its preview lies over
// the canvas and the preview's picture. Free functions without a widget, so that the library
// (the floating picture under the pointer) and the canvas (the snapped preview) share them.

#include <QMimeData>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "model/catalog.hpp"

class QPainter;

namespace gatterbau::library {

// The mime type of a dragged kind; the data is the kind's case name.
inline const QString kindMimeType = QStringLiteral("application/x-gatterbau-block-kind");

std::unique_ptr<QMimeData> kindMimeData(BlockKind kind);
// The kind a drag carries; none for other data or an unknown name.
std::optional<BlockKind> kindFromMime(const QMimeData* data);

// Whether a window point lies over the canvas: left and top edges inside, right and bottom
// edges outside, so that neighbouring views never both claim a point.
bool overCanvas(const QRectF& viewport, QPointF point);

// The diagram point under a window point; none when the zoom is not positive and finite.
std::optional<QPointF> diagramPoint(QPointF windowPoint, QPointF canvasOrigin, double zoom);

// The top-left corner, in diagram coordinates, of a block of `kind` centred on the window
// point `location` and snapped to the grid; none when the zoom is not positive and finite.
std::optional<QPointF> snappedTopLeft(BlockKind kind, QPointF location, QPointF canvasOrigin, double zoom);

// How the preview is drawn: enlarged and soft under the pointer, at the canvas's zoom over it.
struct GhostStyle {
    double scale = 1;
    double shadowRadius = 0;
    double shadowOffset = 0;  // downwards
    double opacity = 1;

    static GhostStyle floating() { return {1.08, 14, 8, 0.8}; }
    static GhostStyle onCanvas(double zoom) { return {zoom, 6, 3, 0.92}; }
};

// Where the preview's centre lies over the canvas, in window coordinates; none when the
// location is not over the canvas (or the zoom is unusable).
std::optional<QPointF> canvasGhostCentre(BlockKind kind, QPointF location, const QRectF& viewport,
                                         QPointF canvasOrigin, double zoom);

// Draws a fresh block of `kind` (number 1, no caption or footer) centred on `centre`, scaled by
// the style with its shadow and opacity.
void paintGhost(QPainter& painter, BlockKind kind, QPointF centre, const GhostStyle& style);

// The floating preview as a picture for the drag, its centre in the middle of the picture.
QPixmap ghostPixmap(BlockKind kind, double devicePixelRatio);

}  // namespace gatterbau::library
