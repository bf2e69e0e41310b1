#pragma once
// The plan's picture: its drawing extent, the drawing itself in the light theme, and PNG bytes.

#include <QByteArray>
#include <QRectF>
#include <optional>

#include "model/document.hpp"

class QPainter;

namespace Exporter {

QRectF bounds(const gatterbau::Diagram& diagram);
// Draws the picture with the top-left corner of bounds() at the painter's origin.
void paintDiagram(QPainter& painter, const gatterbau::Diagram& diagram);
std::optional<QByteArray> png(const gatterbau::Diagram& diagram, double scale);

}  // namespace Exporter
