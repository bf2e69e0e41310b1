#pragma once
// The figure operations of the project export: connector figures of a block figure, placing
// text figures, wire figures copied along a routed path and comment figures. They change the
// graph in place and never throw; what cannot be built is left alone or comes back as nullptr.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/document.hpp"
#include "model/geo.hpp"
#include "transfer/java_serial.hpp"
#include "transfer/lsc_graph.hpp"

namespace gatterbau::lsc {

// A point of a wire figure, in project coordinates.
struct IntPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const IntPoint&) const = default;
};

// The sub-figures of a figure whose class name ends with `suffix`, in vector order.
std::vector<Instance*> subFigures(const Instance& figure, std::string_view suffix);

// The input ("InputIfcFigure") and output ("OutputIfcFigure") connector figures among a block
// figure's sub-figures, each in vector order.
std::pair<std::vector<Instance*>, std::vector<Instance*>> connectorFigures(const Instance& figure);

// The point objects of a figure's "fPoints" vector.
std::vector<Instance*> points(const Instance& figure);

// Moves a text figure's origin, keeping "fOriginX100"/"fOriginY100" at the same offset.
// Changes nothing when the figure has no integer origin or a value would not fit an int field.
void place(Instance& figure, std::int64_t x, std::int64_t y);

// Arranges the text figures of a block figure that was just moved to the block's position.
// The connector name of a terminal gets a font object of its own before it is resized.
void placeTexts(Graph& graph, Instance& figure, const Block& block, double skala);

// The router's polyline as the wire's points, from the output connector point to the input
// connector point. nullopt when a route point is not finite or a point would not fit the
// int fields of a point object.
std::optional<std::vector<IntPoint>> fitRoute(std::span<const Point> route, IntPoint from, IntPoint to);

// A copy of the wire template joining the connectors of two connector figures, with its points
// along `route`; nullptr, with nothing linked or changed, when the wire cannot be built.
// `shared` is the export's keep test: such objects are referred to, never copied or changed.
Instance* connect(Graph& graph, Instance* wire, Instance* from, Instance* to, std::span<const Point> route,
                  const SharedTest& shared);

// A copy of the comment template showing `text` beside the block figure's label, entered as the
// block figure's "fCommentFigure"; nullptr, changing nothing, when it cannot be built.
Instance* commentFigure(Graph& graph, Instance* commentTemplate, Instance* blockFigure, Instance* commentParameter,
                        std::string_view text, const SharedTest& shared);

}  // namespace gatterbau::lsc
