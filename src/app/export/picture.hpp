#pragma once
// The plan's picture: its drawing extent, the drawing itself in the light theme, and PNG bytes.

#include <QByteArray>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <utility>

#include "model/document.hpp"
#include "router/router.hpp"
#include "theme/theme.hpp"

class QPainter;

namespace Exporter {

// The largest PNG made, in pixels: at 4 bytes each the bitmap takes at most 320 MB, which keeps
// an export under 500 MB with the encoded bytes beside it.
inline constexpr std::int64_t kMaxPngPixels = 80'000'000;

// Runs `body` with the theme forced to its light colours, whatever a window shows.
template <class Body>
decltype(auto) light(Body&& body) {
    const gatterbau::Theme::LightScope scope;
    return std::forward<Body>(body)();
}

// The drawing extent in diagram points: blocks, their texts and the routed wires with margins;
// (0, 0, 400, 300) for a plan without blocks.
QRectF bounds(const gatterbau::Diagram& diagram);
// The same from routes the caller already has, so that one export routes once.
QRectF bounds(const gatterbau::Diagram& diagram, const gatterbau::Router::Result& routes);

// Draws the picture with the top-left corner of bounds() at the painter's origin: white ground,
// plain wires, then the blocks with caption and summary, cut to the extent. Light colours, no
// selection and no simulated values.
void paintDiagram(QPainter& painter, const gatterbau::Diagram& diagram);
void paintDiagram(QPainter& painter, const gatterbau::Diagram& diagram, const gatterbau::Router::Result& routes,
                  const QRectF& extent);

// The smallest scale a picture is drawn at when the asked one would pass kMaxPngPixels.
inline constexpr double kMinFittedScale = 0.25;

// `scale` when a picture of width x height points at it stays within kMaxPngPixels, else the
// largest smaller scale that does; none below kMinFittedScale or for a scale that is not a
// positive finite number.
std::optional<double> fittedScale(double width, double height, double scale);

// PNG bytes at `scale` pixels per point, or at the largest smaller scale that stays within
// kMaxPngPixels (a large plan still gets its picture); none below kMinFittedScale, when the
// scale is not a positive number, or when rendering or encoding fails.
std::optional<QByteArray> png(const gatterbau::Diagram& diagram, double scale);

}  // namespace Exporter
