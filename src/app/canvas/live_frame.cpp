/*
 * Reduces a simulation frame to comparable looks and works out which areas must be painted again.
 * liveLooks records one look per block and wire in diagram order; changedAreas pairs two such
 * records by index and turns each difference into rectangles. Both records must therefore come
 * from the same diagram, with its order unchanged. Areas cover the old and the new appearance, so
 * that leftovers of the earlier frame are painted over.
 */
#include "canvas/live_frame.hpp"

#include "canvas/block_placement.hpp"
#include "model/catalog.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/wire_layer.hpp"
#include "util/safe_at.hpp"

namespace gatterbau::canvas {

namespace {

// How far a block's figure reaches beyond its frame: shadows, the selected enlargement, pin
// stubs with negation bubbles and the lamp's glow.
constexpr double kFigureReach = 24;

// Adds one character for each pin, even where values is too short, so the string's length depends
// on the block kind alone. Analog pins are always '0', so their changing values never count as a
// change of the figure.
void addPins(std::string& pins, const std::vector<PinSpec>& specs, std::span<const double> values) {
    for (std::size_t i = 0; i < specs.size(); ++i)
        pins.push_back(specs[i].type == SignalType::digital && i < values.size() && values[i] > 0 ? '1' : '0');
}

}  // namespace

// Without a simulator, live texts and pin strings stay empty and the wires stay low.
LiveLooks liveLooks(const Diagram& diagram, const Simulator* sim) {
    LiveLooks looks;
    looks.blocks.reserve(diagram.blocks.size());
    for (const Block& block : diagram.blocks) {
        BlockLook look;
        look.lit = outputLit(block, sim);
        if (sim != nullptr) {
            look.live = liveText(block, *sim);
            const KindInfo& row = info(block.kind);
            // Inputs come before outputs: digital inputs 1 and 0 with a digital output 1 give
            // "101".
            addPins(look.pins, row.inputs, sim->ins(block.id));
            addPins(look.pins, row.outputs, sim->outs(block.id));
        }
        looks.blocks.push_back(std::move(look));
    }
    looks.wires.reserve(diagram.wires.size());
    for (const Wire& wire : diagram.wires) {
        WireLook look;
        // A wire whose source block is gone still gets a look, the default one, so that the
        // indices stay in step with diagram.wires.
        const Block* source = diagram.block(wire.from.block);
        if (sim != nullptr && source != nullptr) {
            const double value = sim->output(wire.from);
            // The source's output type decides how the wire looks; a pin without a spec is treated
            // as digital.
            const PinSpec* pin = safeAt(info(source->kind).outputs, wire.from.pin);
            const bool analog = pin != nullptr && pin->type == SignalType::analog;
            // An analog wire has this state even at 0; its changes show through the label.
            if (analog) {
                look.state = WireLook::State::analog;
                look.label = paint::analogLabel(value);
            } else if (value > 0) {
                look.state = WireLook::State::lit;
            }
        }
        looks.wires.push_back(std::move(look));
    }
    return looks;
}

std::optional<std::vector<QRectF>> changedAreas(const Diagram& diagram, const Router::Result& routes,
                                                const EditorModel& editor, const LiveLooks& before,
                                                const LiveLooks& after) {
    // The loops below index all three lists together, so unequal counts must stop here.
    if (before.blocks.size() != diagram.blocks.size() || after.blocks.size() != diagram.blocks.size() ||
        before.wires.size() != diagram.wires.size() || after.wires.size() != diagram.wires.size())
        return std::nullopt;
    std::vector<QRectF> areas;
    for (std::size_t i = 0; i < diagram.blocks.size(); ++i) {
        if (before.blocks[i] == after.blocks[i]) continue;
        const Block& block = diagram.blocks[i];
        const BlockPlacement placed = placeBlock(block, editor);
        const Size size = Geo::size(block.kind);
        // A timer counting changes its live text alone: the figure stays.
        const bool figureChanged = before.blocks[i].lit != after.blocks[i].lit || before.blocks[i].pins != after.blocks[i].pins;
        // The reach is added on each side: a 40 by 30 figure at (100, 100) gives an area of 88 by
        // 78 at (76, 76).
        if (figureChanged)
            areas.push_back(QRectF(placed.topLeft, QSizeF(size.width, size.height))
                                .adjusted(-kFigureReach, -kFigureReach, kFigureReach, kFigureReach));
        // The text under the block runs on to the right as far as it does, before and after;
        // without a live text the parameter summary stands there.
        for (const BlockLook* look : {&before.blocks[i], &after.blocks[i]}) {
            paint::BlockViewFlags flags = placed.flags;
            // Only the live text differs between the two rounds; the other flags come from the
            // present placement.
            flags.live = look->live;
            if (const std::optional<QRectF> text = paint::footerRect(block, flags, placed.topLeft))
                areas.push_back(*text);
        }
    }
    for (std::size_t i = 0; i < diagram.wires.size(); ++i) {
        if (before.wires[i] == after.wires[i]) continue;
        const Wire& wire = diagram.wires[i];
        const auto path = routes.paths.find(wire.id);
        // A wire without a route adds no area, and front() below needs at least one point.
        if (path == routes.paths.end() || path->second.empty()) continue;
        areas.push_back(paint::wireBounds(path->second));
        // Takes the old and the new label, since a shorter new one would leave part of the old one
        // standing.
        for (const WireLook* look : {&before.wires[i], &after.wires[i]})
            if (!look->label.isEmpty()) areas.push_back(paint::analogLabelRect(path->second.front(), look->label));
    }
    // The areas may overlap; they are neither merged nor sorted.
    return areas;
}

}  // namespace gatterbau::canvas
