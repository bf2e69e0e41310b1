#pragma once
// What the canvas hands each block view: selected or not, the lit output and live text while
// simulating, and where the block stands while selected blocks are dragged; and what its
// context menu offers while simulating (forcing the first output). No widget here: the canvas
// paints with these values and builds the menus from them.

#include <array>
#include <optional>
#include <string>

#include <QPointF>
#include <QSizeF>

#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "paint/block_view.hpp"
#include "paint/wire_layer.hpp"
#include "sim/simulator.hpp"

namespace gatterbau::canvas {

// The live text under a simulated block: analog terminals show their value as a whole number,
// function blocks with an analog output "AQ " and the value with the block's decimals ("p"),
// every other block the simulator's own live text (none for kinds without one).
std::optional<std::string> liveText(const Block& block, const Simulator& sim);
// Whether the block's output is drawn lit: the open terminal by its input, every other block
// by a digital first output above 0. Never without a simulator.
bool outputLit(const Block& block, const Simulator* sim);
// The view flags of a block on the canvas (caption and footer always on); no live text and
// nothing lit without a simulator.
paint::BlockViewFlags blockViewFlags(const Block& block, bool selected, bool simulating, const Simulator* sim);

// Where a block is drawn: its position, plus the drag offset while it is selected.
QPointF blockPosition(const Block& block, bool selected, QSizeF dragOffset);

struct BlockPlacement {
    paint::BlockViewFlags flags;
    QPointF topLeft;  // the frame's top-left corner in diagram coordinates
};
// Everything the canvas needs to draw one block, read off the window's editor model.
BlockPlacement placeBlock(const Block& block, const EditorModel& editor);

// What the wire layer draws from, read off the window's editor model: its cached routes,
// simulator, selection, hover pin and pending wire. A fresh editor model gives the plain
// picture of the exports.
paint::WireScene wireScene(const Diagram& diagram, EditorModel& editor);

// Which context menu a secondary click on a block opens.
enum class ContextMenu : std::uint8_t {
    blockMenu,  // editing: the block menu
    force,      // simulating, the first output digital: the three force actions
    none,       // simulating otherwise (no output, or an analog first output)
};
ContextMenu contextMenu(const Block& block, bool simulating);

// One entry of the force menu; all three are offered together, whenever the menu is.
struct ForceAction {
    const char* label;
    std::optional<double> value;  // none releases the forcing
};
// "Ausgang auf 1 setzen", "Ausgang auf 0 setzen", "Ausgang freigeben", in menu order.
const std::array<ForceAction, 3>& forceActions();
// Forces (or releases) output 0 of the block through the editor model.
void applyForce(EditorModel& editor, const Uuid& block, const ForceAction& action);

}  // namespace gatterbau::canvas
