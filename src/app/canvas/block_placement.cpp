/*
 * Derives from a block and the editor model the plain values that painting and the context menu
 * work from. placeBlock reads selection, simulator and drag offset from the editor and passes them
 * to blockViewFlags and blockPosition, which know nothing of the editor; blockViewFlags in turn
 * asks outputLit and liveText. A null simulator runs through this chain as "no values": nothing
 * lit, no live text. Nothing is kept between calls except the constant table of force actions.
 */
#include "canvas/block_placement.hpp"

#include <cstdint>
#include <limits>

#include "model/catalog.hpp"
#include "model/format.hpp"
#include "util/numeric.hpp"

namespace gatterbau::canvas {
namespace {

// An empty pin list matches no type, so a kind without outputs counts as neither analog nor
// digital below.
bool firstIs(const std::vector<PinSpec>& pins, SignalType type) {
    return !pins.empty() && pins.front().type == type;
}

// The block's first output value of the last evaluation; 0 without one.
double firstOutput(const Block& block, const Simulator* sim) {
    if (sim == nullptr) return 0;
    const auto outs = sim->outs(block.id);
    return outs.empty() ? 0 : outs.front();
}

std::optional<paint::PinMark> hoverMark(const std::optional<PinHit>& hit) {
    if (!hit) return std::nullopt;
    return paint::PinMark{hit->pin, hit->output};
}

std::optional<paint::DraftWire> draft(const std::optional<PendingWire>& wire) {
    if (!wire) return std::nullopt;
    return paint::DraftWire{wire->fromOutput, wire->start, wire->end};
}

}  // namespace

std::optional<std::string> liveText(const Block& block, const Simulator& sim) {
    const KindInfo& row = info(block.kind);
    const double v = firstOutput(block, &sim);
    const bool analogOut = firstIs(row.outputs, SignalType::analog);
    // Connectors are settled first: a terminal with an analog output would otherwise reach the "AQ
    // " case below and get the prefix and decimals of a function block.
    if (row.isConnector())
        return analogOut || firstIs(row.inputs, SignalType::analog) ? std::optional(Format::num(v, 0))
                                                                    : sim.live(block);
    // Decimals are read as the simulator reads them: cut toward zero, held within 64 bits, NaN
    // as none; the text writes at most 20 of them.
    if (analogOut)
        return "AQ " + Format::num(v, truncClamped(block.param("p"), std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max()));
    return sim.live(block);
}

bool outputLit(const Block& block, const Simulator* sim) {
    if (sim == nullptr) return false;
    // Input pin 0 decides here, before the test of the output list that holds for the other kinds.
    if (block.kind == BlockKind::open) return sim->input(PinRef(block.id, 0)) > 0;
    // The comparison is strict: 0, negative values and NaN leave the block unlit.
    return firstIs(info(block.kind).outputs, SignalType::digital) && firstOutput(block, sim) > 0;
}

paint::BlockViewFlags blockViewFlags(const Block& block, bool selected, bool simulating, const Simulator* sim) {
    paint::BlockViewFlags flags;
    flags.selected = selected;
    flags.outputOn = outputLit(block, sim);
    if (sim != nullptr) flags.live = liveText(block, *sim);
    flags.simulating = simulating;
    flags.chrome = true;
    return flags;
}

QPointF blockPosition(const Block& block, bool selected, QSizeF dragOffset) {
    if (!selected) return {block.x, block.y};
    // A block at (100, 40) with a drag offset of (16, 8) is drawn at (116, 48); its own
    // coordinates stay unchanged.
    return {block.x + dragOffset.width(), block.y + dragOffset.height()};
}

BlockPlacement placeBlock(const Block& block, const EditorModel& editor) {
    const bool selected = editor.selection().contains(block.id);
    return {blockViewFlags(block, selected, editor.simulating(), editor.simCore()),
            blockPosition(block, selected, editor.dragOffset())};
}

ContextMenu contextMenu(const Block& block, bool simulating) {
    if (!simulating) return ContextMenu::blockMenu;
    return firstIs(info(block.kind).outputs, SignalType::digital) ? ContextMenu::force : ContextMenu::none;
}

const std::array<ForceAction, 3>& forceActions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<ForceAction, 3> actions{{
        {"Ausgang auf 1 setzen", 1.0},
        {"Ausgang auf 0 setzen", 0.0},
        {"Ausgang freigeben", std::nullopt},
    }};
    return actions;
}

void applyForce(EditorModel& editor, const Uuid& block, const ForceAction& action) {
    editor.force(PinRef(block, 0), action.value);
}

paint::WireScene wireScene(const Diagram& diagram, EditorModel& editor) {
    const QSizeF drag = editor.dragOffset();
    // The scene points at the editor's own selection, so it must not outlive the editor.
    return paint::WireScene{diagram,
                            editor.routes(diagram),
                            editor.simCore(),
                            &editor.selection(),
                            Size{drag.width(), drag.height()},
                            editor.selectedWire(),
                            hoverMark(editor.hoverPin()),
                            draft(editor.pendingWire()),
                            std::nullopt};
}

}  // namespace gatterbau::canvas
