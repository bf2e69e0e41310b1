#include "export/picture.hpp"

namespace Exporter {

QRectF bounds(const gatterbau::Diagram&) { return {}; }
void paintDiagram(QPainter&, const gatterbau::Diagram&) {}
std::optional<QByteArray> png(const gatterbau::Diagram&, double) { return std::nullopt; }

}  // namespace Exporter
