#pragma once
// Everything between and around the blocks: the routed wires coloured by their simulated state,
// analog value labels, junction dots, the selected wire's halo, pin stubs with their negation
// bubbles, the ring around the hovered pin and the wire being drawn. Diagram coordinates.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <set>
#include <span>
#include <vector>

#include "model/document.hpp"
#include "model/geo.hpp"
#include "paint/paint_style.hpp"
#include "router/router.hpp"
#include "sim/simulator.hpp"

class QPainter;

namespace gatterbau::paint {

// The hovered pin's ring, on the side of its block that `output` tells.
struct PinMark {
    PinRef pin;
    bool output = false;
};

// The wire being drawn, in diagram coordinates: from its anchor to the pointer, or to the
// hovered pin when that one fits.
struct DraftWire {
    bool fromOutput = false;
    QPointF start;
    QPointF end;
};

// What the wire layer draws from: read off the window's editor model by the canvas, or made up
// by an export or a test.
struct WireScene {
    const Diagram& diagram;
    const Router::Result& routes;       // drag-aware, as the editor model caches them
    const Simulator* sim = nullptr;     // null outside a simulation
    const std::set<Uuid>* selection = nullptr;  // blocks shifted by `dragOffset`
    Size dragOffset;
    std::optional<Uuid> selectedWire;
    std::optional<PinMark> hoverPin;
    std::optional<DraftWire> pendingWire;
    // The diagram area to draw: wires, junctions and stubs that miss it are left out, and the
    // rectangles that draw thin lines and glows are cut to it (with a margin) before drawing, as
    // the raster engine makes a shape's spans before clipping them. None draws everything.
    std::optional<QRectF> area;
};

void paintWires(QPainter& painter, const WireScene& scene, const Colors& colors);

// Everything the layer draws along a route: the route grown by the selected wire's halo and
// antialiasing.
QRectF wireBounds(const std::vector<Point>& route);
// Where the value label of an analog wire whose route starts at `start` lies.
QRectF analogLabelRect(Point start, const QString& text);
// The analog label's text for a value.
QString analogLabel(double value);

// The stubs of one block's pins from their anchors to the block, with negation bubbles, for the
// block drawn moved by `shift` (a drag). `inputs` and `outputs` are the simulated pin values
// (empty outside a simulation); a digital pin above 0 is drawn lit.
void paintPinStubs(QPainter& painter, const Block& block, QPointF shift, std::span<const double> inputs,
                   std::span<const double> outputs, const Colors& colors);

// The colour of the junction dot at a point: that of the first wire, in diagram order, whose
// route passes through it.
QColor junctionColor(Point at, const Diagram& diagram, const Router::Result& routes, const Simulator* sim,
                     const Colors& colors);

}  // namespace gatterbau::paint
