#pragma once
// The canvas's pointer gestures without a widget: the canvas feeds presses, drags, releases and
// hover positions in diagram coordinates; the controller changes the editor model and the
// window's diagram and says what the canvas has to do (beep, cursor, mark the document changed).
// While editing a press starts a wire at a pin, moves blocks, draws a selection rectangle or
// selects a block or a wire; while simulating it holds down inputs, keys and softkeys, or picks
// the block the inspector shows. Main thread only.

#include <cstdint>
#include <optional>
#include <set>

#include <QPointF>
#include <Qt>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau::canvas {

// The kind of gesture now running; decided once, at the press.
struct GestureMode {
    enum class Kind : std::uint8_t {
        move,     // editing, a block hit without Shift or Ctrl: the selection follows the pointer
        marquee,  // editing, empty canvas: a selection rectangle from `origin`, keeping `base`
        press,    // simulating, a pressable block: held down until the release
        wire,     // editing, a pin: a rubber-band wire from it
        tap,      // anything else: its effect happened at the press
    };
    Kind kind = Kind::tap;
    Uuid block;            // move and press: the block hit
    QPointF origin;        // marquee: the press point
    std::set<Uuid> base;   // marquee: the selection kept whatever the rectangle covers
};

// What the canvas does after an event.
struct GestureOutcome {
    bool diagramChanged = false;  // the document changed: mark it modified, record an undo step
    bool beep = false;            // sound the system beep (a wire that cannot be connected)
};

class GestureController {
public:
    // Pins are caught within EditorModel::hoverRadius of a press or the hovering pointer, and
    // within EditorModel::targetRadius of a wire's dragged end and its release.
    // Margin by which a block's frame grows on every side for hits on blocks.
    static constexpr double blockMargin = 2;
    // A move is applied only when the drag is longer than this.
    static constexpr double moveThreshold = 2;
    // A wire released closer than this to the input it started at is a click on that input.
    static constexpr double clickDistance = 4;

    explicit GestureController(EditorModel& editor);

    // The button went down at `point`. Shift or Ctrl in `modifiers` make a block click toggle
    // and a rectangle add to the selection. A press while a gesture runs first ends that one
    // at the same point. The canvas takes the keyboard focus itself.
    GestureOutcome press(QPointF point, Qt::KeyboardModifiers modifiers, Diagram& diagram);
    // The pointer moved with the button down; only the editor model's gesture state follows it.
    void drag(QPointF point, const Diagram& diagram);
    // The button came up at `point`; ends the gesture. Without a running gesture nothing happens.
    GestureOutcome release(QPointF point, Diagram& diagram);
    // Ends a running gesture without applying a move or a wire (lost mouse grab, Escape): the
    // drag offset, rectangle and rubber band are cleared and a held input is let go.
    void cancel(const Diagram& diagram);

    // The pointer hovers at `point` with no button down: updates the hover pin while editing
    // and returns the cursor to show.
    Qt::CursorShape hover(QPointF point, const Diagram& diagram);
    // The pointer left the canvas.
    Qt::CursorShape hoverEnded();

    const std::optional<GestureMode>& mode() const { return mode_; }

    // The topmost block whose frame, grown by 2 on every side, holds `point`; null for none.
    static const Block* blockAt(QPointF point, const Diagram& diagram);
    // The kinds a user operates with the pointer while simulating: inputs, cursor keys, function
    // keys, network inputs and softkeys.
    static bool pressable(BlockKind kind);

private:
    void begin(QPointF point, Qt::KeyboardModifiers modifiers, const Diagram& diagram);
    GestureOutcome finishWire(QPointF point, Diagram& diagram);
    void pressBlock(const Block& block);
    void releaseBlock(const Uuid& id, const Diagram& diagram);

    EditorModel& editor_;
    std::optional<GestureMode> mode_;
    QPointF start_;  // where the running gesture's button went down
};

}  // namespace gatterbau::canvas
