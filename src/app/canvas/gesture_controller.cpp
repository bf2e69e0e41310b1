/*
 * Turns pointer events into changes of the editor model and the diagram. A press fixes the gesture
 * in mode_ and its start in start_; drags then update only display state and the selection in the
 * editor model, and release or cancel empties mode_ and clears that display state. The diagram
 * itself changes on two paths, both through release: moving the selection and connecting a wire.
 * Whether the editor is simulating decides what a press means, and release asks again, because a
 * simulation may have started during the gesture.
 */
#include "canvas/gesture_controller.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "model/geo.hpp"
#include "paint/paint_style.hpp"
#include "util/numeric.hpp"

namespace gatterbau::canvas {
namespace {

using Kind = GestureMode::Kind;

// Closed on every edge, so that a rectangle drawn as a straight line still catches the blocks
// it crosses.
bool intersects(const Rect& a, const QRectF& b) {
    return a.minX() <= b.right() && b.left() <= a.maxX() && a.minY() <= b.bottom() && b.top() <= a.maxY();
}

// Two misses count as equal and a miss never equals a hit, so hover stays quiet while the pointer
// crosses empty canvas.
bool samePin(const std::optional<PinHit>& a, const std::optional<PinHit>& b) {
    if (!a || !b) return !a && !b;
    return a->pin == b->pin;
}


// The value an input or network input takes at the press and at the release, by its "mode":
// switches toggle, push buttons go to their active level and back, anything else goes to 0
// and stays. A mode that is not a readable whole number counts as "anything else".
struct InputAction {
    enum class Press : std::uint8_t { toggle, one, zero } press;
    // Empty means that the release leaves the value as the press set it.
    std::optional<double> release;
};

InputAction inputAction(const Block& block) {
    // The fallback -1 matches no case and so lands in the default. Mode 1 gives 1 while held and 0
    // afterwards; mode 2 gives 0 while held and 1 afterwards.
    switch (truncToInt64(block.param("mode")).value_or(-1)) {
    case 0:
    case 4: return {InputAction::Press::toggle, std::nullopt};
    case 1: return {InputAction::Press::one, 0.0};
    case 2: return {InputAction::Press::zero, 1.0};
    default: return {InputAction::Press::zero, std::nullopt};
    }
}

}  // namespace

// The editor is kept by reference, so it must outlive the controller.
GestureController::GestureController(EditorModel& editor) : editor_(editor) {}

bool GestureController::pressable(BlockKind kind) {
    switch (kind) {
    case BlockKind::input:
    case BlockKind::cursorKey:
    case BlockKind::functionKey:
    case BlockKind::netInput:
    case BlockKind::softkey: return true;
    default: return false;
    }
}

const Block* GestureController::blockAt(QPointF point, const Diagram& diagram) {
    // Searching from the back makes the later of two overlapping blocks win.
    for (auto block = diagram.blocks.rbegin(); block != diagram.blocks.rend(); ++block) {
        if (Geo::frame(*block).grown(blockMargin, blockMargin).contains(point.x(), point.y())) return &*block;
    }
    return nullptr;
}

// The returned outcome belongs to an earlier gesture that this press had to end; begin and drag
// take the diagram as const and report nothing.
GestureOutcome GestureController::press(QPointF point, Qt::KeyboardModifiers modifiers, Diagram& diagram) {
    GestureOutcome outcome;
    if (mode_) outcome = release(point, diagram);
    // Set only after the release above, which still measures the old gesture's move from the old
    // start.
    start_ = point;
    begin(point, modifiers, diagram);
    // A drag of zero length puts the display state in place at once: a zero offset, an empty
    // rectangle or the hover pin of a new wire.
    drag(point, diagram);
    return outcome;
}

void GestureController::begin(QPointF p, Qt::KeyboardModifiers modifiers, const Diagram& diagram) {
    const bool additive = modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier);
    if (editor_.simulating()) {
        const Block* block = blockAt(p, diagram);
        if (block != nullptr && pressable(block->kind)) {
            pressBlock(*block);
            // Keeps the id, not the pointer: the diagram may change before the release, which
            // looks the block up again.
            mode_ = GestureMode{Kind::press, block->id, {}, {}};
            return;
        }
        // A click picks the block the inspector shows, or clears the selection on empty canvas.
        editor_.setSelection(block != nullptr ? std::set<Uuid>{block->id} : std::set<Uuid>{});
        mode_ = GestureMode{Kind::tap, {}, {}, {}};
        return;
    }
    // A pin beats the block it lies in; a pin whose block is gone falls through.
    if (const auto hit = editor_.pin(p, diagram, EditorModel::hoverRadius)) {
        if (const Block* block = diagram.block(hit->pin.block)) {
            // The wire starts at the pin's exact point, not at the pointer, so finishWire measures
            // clickDistance from the pin.
            const Point anchor =
                hit->output ? Geo::outputPoint(*block, hit->pin.pin) : Geo::inputPoint(*block, hit->pin.pin);
            editor_.setPendingWire(PendingWire{hit->pin, hit->output, paint::toQt(anchor), p});
            mode_ = GestureMode{Kind::wire, {}, {}, {}};
            return;
        }
    }
    if (const Block* block = blockAt(p, diagram)) {
        editor_.setSelectedWire(std::nullopt);
        std::set<Uuid> selection = editor_.selection();
        if (additive) {
            // erase returns 0 when the block was not selected, and only then is it inserted: one
            // click adds it, the next removes it.
            if (selection.erase(block->id) == 0) selection.insert(block->id);
            editor_.setSelection(std::move(selection));
            mode_ = GestureMode{Kind::tap, {}, {}, {}};
            return;
        }
        // A click into the selection keeps it, so that all selected blocks move together.
        if (!selection.contains(block->id)) editor_.setSelection({block->id});
        mode_ = GestureMode{Kind::move, block->id, {}, {}};
        return;
    }
    // Reached only when neither a pin nor a block was hit, so a wire running beneath a block
    // cannot be picked there.
    if (const auto wire = editor_.wire(p, diagram)) {
        editor_.setSelection({});
        editor_.setSelectedWire(wire->id);
        mode_ = GestureMode{Kind::tap, {}, {}, {}};
        return;
    }
    editor_.setSelectedWire(std::nullopt);
    // Stays empty without Shift or Ctrl, so the rectangle then selects only what it touches
    // itself.
    std::set<Uuid> base;
    if (additive) base = editor_.selection();
    else editor_.setSelection({});
    mode_ = GestureMode{Kind::marquee, {}, p, std::move(base)};
}

void GestureController::drag(QPointF point, const Diagram& diagram) {
    if (!mode_) return;
    switch (mode_->kind) {
    case Kind::move: {
        // The offset is the whole way from the press, not a step since the last event, so skipped
        // pointer events do no harm.
        const QPointF t = point - start_;
        editor_.setDragOffset(QSizeF(t.x(), t.y()));
        break;
    }
    case Kind::marquee: {
        const QPointF o = mode_->origin;
        // min and abs keep width and height from going negative whichever way the pointer goes:
        // from (50, 40) to (20, 60) gives left 20, top 40, width 30, height 20.
        const QRectF rect(std::min(o.x(), point.x()), std::min(o.y(), point.y()), std::abs(point.x() - o.x()),
                          std::abs(point.y() - o.y()));
        editor_.setMarquee(rect);
        // Starts from the base again on each drag, so blocks that a shrinking rectangle no longer
        // touches drop out.
        std::set<Uuid> selection = mode_->base;
        for (const Block& block : diagram.blocks)
            if (intersects(Geo::frame(block), rect)) selection.insert(block.id);
        editor_.setSelection(std::move(selection));
        break;
    }
    case Kind::wire:
        // Changes a copy and writes it back; if the editor holds no pending wire any more, none is
        // created.
        if (auto pending = editor_.pendingWire()) {
            pending->end = point;
            editor_.setPendingWire(pending);
        }
        // Uses the same radius as finishWire, so the pin shown here is the one a release at this
        // point looks at.
        editor_.setHoverPin(editor_.pin(point, diagram, EditorModel::targetRadius));
        break;
    case Kind::press:
    case Kind::tap: break;
    }
}

GestureOutcome GestureController::release(QPointF point, Diagram& diagram) {
    if (!mode_) return {};
    // mode_ is emptied before the editor calls below, so whatever they trigger finds no running
    // gesture.
    const GestureMode mode = std::exchange(mode_, std::nullopt).value();
    GestureOutcome outcome;
    switch (mode.kind) {
    case Kind::move: {
        // The length must exceed moveThreshold: (1, 1) is about 1.41 and moves nothing, (2, 1) is
        // about 2.24 and moves the selection.
        const QPointF t = point - start_;
        // A simulation started meanwhile leaves the diagram alone.
        if (std::hypot(t.x(), t.y()) > moveThreshold && !editor_.simulating()) {
            outcome.diagramChanged = editor_.moveSelection(QSizeF(t.x(), t.y()), diagram);
        }
        // Needed for a refused move as well, or the blocks would go on being shown away from their
        // stored places.
        editor_.setDragOffset(QSizeF(0, 0));
        break;
    }
    // Only the rectangle goes; the last drag has already set the selection.
    case Kind::marquee: editor_.setMarquee(std::nullopt); break;
    case Kind::press: releaseBlock(mode.block, diagram); break;
    case Kind::wire: outcome = finishWire(point, diagram); break;
    case Kind::tap: break;
    }
    return outcome;
}

GestureOutcome GestureController::finishWire(QPointF p, Diagram& diagram) {
    GestureOutcome outcome;
    const std::optional<PendingWire> pending = editor_.pendingWire();
    const auto target =
        pending && !editor_.simulating() ? editor_.pin(p, diagram, EditorModel::targetRadius) : std::nullopt;
    // A wire needs one output and one input. A click on an input finds that same input as target,
    // fails this test and goes on to the click case below.
    if (pending && target && target->output != pending->fromOutput) {
        // Drawn in either direction, the wire runs from the output to the input.
        const PinRef& output = pending->fromOutput ? pending->from : target->pin;
        // Both references point into pending and target, which are local, so they stay valid while
        // connect changes the diagram.
        const PinRef& input = pending->fromOutput ? target->pin : pending->from;
        // connect leaves the diagram as it was when it refuses.
        if (diagram.connect(output, input)) outcome.diagramChanged = true;
        else outcome.beep = true;
    } else if (pending && !pending->fromOutput &&
               std::hypot(p.x() - pending->start.x(), p.y() - pending->start.y()) < clickDistance) {
        // A click on an input selects the wire into it.
        const auto wire = std::ranges::find(diagram.wires, pending->from, &Wire::to);
        // An input without a wire clears the wire selection.
        editor_.setSelectedWire(wire != diagram.wires.end() ? std::optional(wire->id) : std::nullopt);
    }
    editor_.setPendingWire(std::nullopt);
    editor_.setHoverPin(std::nullopt);
    return outcome;
}

// A cancelled rectangle keeps the selection it has made so far. A held block goes through
// releaseBlock as in a normal release, so it does not stay pressed.
void GestureController::cancel(const Diagram& diagram) {
    if (!mode_) return;
    const GestureMode mode = std::exchange(mode_, std::nullopt).value();
    switch (mode.kind) {
    case Kind::move: editor_.setDragOffset(QSizeF(0, 0)); break;
    case Kind::marquee: editor_.setMarquee(std::nullopt); break;
    case Kind::press: releaseBlock(mode.block, diagram); break;
    case Kind::wire:
        editor_.setPendingWire(std::nullopt);
        editor_.setHoverPin(std::nullopt);
        break;
    case Kind::tap: break;
    }
}

void GestureController::pressBlock(const Block& block) {
    const Simulator* sim = editor_.simCore();
    if (block.kind == BlockKind::softkey) {
        bool on = true;
        // Type 0 toggles: a softkey with no recorded state counts as off, so its first press
        // switches it on. Other types, or no simulator, give on.
        if (block.param("type") == 0 && sim != nullptr) {
            const auto state = sim->softkeys().find(block.id);
            on = state == sim->softkeys().end() || !state->second;
        }
        editor_.setSoftkey(block.id, on);
        return;
    }
    const auto address = block.address();
    if (!address) return;
    // Cursor and function keys keep this 1; only inputs and network inputs choose by mode.
    double value = 1;
    if (block.kind == BlockKind::input || block.kind == BlockKind::netInput) {
        switch (inputAction(block).press) {
        // Flips the simulator's present value: above 0 becomes 0, anything else becomes 1, as does
        // a missing simulator.
        case InputAction::Press::toggle: value = sim != nullptr && sim->value(*address) > 0 ? 0 : 1; break;
        case InputAction::Press::one: value = 1; break;
        case InputAction::Press::zero: value = 0; break;
        }
    }
    editor_.setInput(*address, value);
}

// Counterpart of pressBlock, also used by cancel. It reads the block's settings anew, and a block
// deleted since the press is passed over.
void GestureController::releaseBlock(const Uuid& id, const Diagram& diagram) {
    const Block* block = diagram.block(id);
    if (block == nullptr) return;
    if (block->kind == BlockKind::softkey) {
        // Type 1 is on only while held; the others keep the state the press gave them.
        if (block->param("type") == 1) editor_.setSoftkey(block->id, false);
        return;
    }
    const auto address = block->address();
    if (!address) return;
    if (block->kind == BlockKind::input || block->kind == BlockKind::netInput) {
        if (const auto value = inputAction(*block).release) editor_.setInput(*address, *value);
        return;
    }
    // Cursor and function keys, set to 1 by the press, fall back to 0.
    editor_.setInput(*address, 0);
}

Qt::CursorShape GestureController::hover(QPointF point, const Diagram& diagram) {
    if (editor_.simulating()) {
        const Block* block = blockAt(point, diagram);
        // The hand appears just where begin would hold a block down, as both use blockAt and
        // pressable.
        return block != nullptr && pressable(block->kind) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    }
    // The same radius as in begin, so the cross marks where a press looks for a pin.
    const auto hit = editor_.pin(point, diagram, EditorModel::hoverRadius);
    // The hover pin signals on every assignment; write it only when the pin changed.
    if (!samePin(hit, editor_.hoverPin())) editor_.setHoverPin(hit);
    return hit ? Qt::CrossCursor : Qt::ArrowCursor;
}

Qt::CursorShape GestureController::hoverEnded() {
    editor_.setHoverPin(std::nullopt);
    return Qt::ArrowCursor;
}

}  // namespace gatterbau::canvas
