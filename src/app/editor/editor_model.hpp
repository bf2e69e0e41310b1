#pragma once
// The state of one document window: selection, gestures, panels, the simulation and the route
// cache. The diagram is not part of it: it belongs to the window's document and is passed in.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QMimeData>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "editor/pin_marks.hpp"
#include "editor/route_cache.hpp"
#include "model/document.hpp"
#include "router/router.hpp"
#include "sim/calendar.hpp"
#include "sim/simulator.hpp"

class QTimer;

namespace gatterbau {

// A block kind dragged out of the library; `location` is in window coordinates.
struct LibraryDrag {
    BlockKind kind = BlockKind::input;
    QPointF location;
};

// Exact, unlike QSizeF's fuzzy ==: a setter or cache must see every change.
inline bool sameSize(QSizeF a, QSizeF b) { return a.width() == b.width() && a.height() == b.height(); }

class EditorModel final : public QObject {
    Q_OBJECT

public:
    // Copied blocks with the wires that run between them, both in diagram order.
    struct Clip {
        std::vector<Block> blocks;
        std::vector<Wire> wires;
    };

    // What every clipboard text of ours starts with.
    static constexpr std::string_view clipPrefix = "gatterbau-clip:";

    // Driver constants: one tick every 16 ms; a tick simulates at most 0.25 s of real time and
    // 20000 cycles; a run over a span at most ten million cycles.
    static constexpr int tickMilliseconds = 16;
    static constexpr double maxTickSeconds = 0.25;
    static constexpr std::int64_t maxTickCycles = 20000;
    static constexpr std::int64_t maxRunCycles = 10000000;

    // Radii the canvas passes to `pin`: hovering and pressing, and looking for a wire's target.
    static constexpr double hoverRadius = 10;
    static constexpr double targetRadius = 14;
    // How close a press must come to a wire's path to hit it.
    static constexpr double wireHitDistance = 5;

    explicit EditorModel(QObject* parent = nullptr);
    ~EditorModel() override;

    // --- Observed fields: each setter stores, and signals only when the value changed ---
    const std::set<Uuid>& selection() const { return selection_; }
    void setSelection(std::set<Uuid> value);
    const std::optional<Uuid>& selectedWire() const { return selectedWire_; }
    void setSelectedWire(std::optional<Uuid> value);
    double zoom() const { return zoom_; }
    void setZoom(double value);
    QSizeF dragOffset() const { return dragOffset_; }
    void setDragOffset(QSizeF value);
    // Signals on every assignment.
    const std::optional<PendingWire>& pendingWire() const { return pendingWire_; }
    void setPendingWire(std::optional<PendingWire> value);
    const std::optional<QRectF>& marquee() const { return marquee_; }
    void setMarquee(std::optional<QRectF> value);
    // Signals on every assignment.
    const std::optional<PinHit>& hoverPin() const { return hoverPin_; }
    void setHoverPin(std::optional<PinHit> value);
    bool showInspector() const { return showInspector_; }
    void setShowInspector(bool value);
    bool showLogo() const { return showLogo_; }
    void setShowLogo(bool value);
    bool showOnline() const { return showOnline_; }
    void setShowOnline(bool value);
    bool showTruthTable() const { return showTruthTable_; }
    void setShowTruthTable(bool value);
    // Signals on every assignment.
    const std::optional<LibraryDrag>& libraryDrag() const { return libraryDrag_; }
    void setLibraryDrag(std::optional<LibraryDrag> value);
    bool simulating() const { return simulating_; }
    void setSimulating(bool value);
    bool running() const { return running_; }
    void setRunning(bool value);
    double speed() const { return speed_; }
    // A speed that is not finite or is negative is ignored: the simulator accepts no such span.
    void setSpeed(double value);
    std::int64_t frame() const { return frame_; }
    // Raises the redraw counter by one; for code that steps `simCore` itself.
    void raiseFrame();

    // --- Unobserved fields ---
    // The canvas's visible frame and the window position of its scaled content's top-left
    // corner, both in window coordinates; written on every scroll and resize.
    QRectF canvasViewport;
    QPointF canvasOrigin;
    // The simulator of the open simulation, or null.
    Simulator* simCore() const { return simCore_.get(); }
    // The driver's timer while a simulation is open, or null.
    const QTimer* loop() const;
    // Key of the routing taken over last, and its result.
    std::optional<std::size_t> routeKey() const { return routing_.key(); }
    const Router::Result& routeCache() const { return routing_.result(); }

    // The clip of the last copy in this process, shared by all windows.
    static std::optional<Clip> lastClip;

    // --- Editing ---
    void selectAll(const Diagram& diagram);
    // Moves the selected blocks by (dx, dy) and snaps them onto the grid, never left of or
    // above 0; whether any block's position changed.
    bool moveSelection(QSizeF by, Diagram& diagram);
    // Removes the selected wire and the selected blocks with their wires.
    void deleteSelection(Diagram& diagram);
    // Unselects the blocks and the wire `diagram` does not hold (any more).
    void keepSelectionIn(const Diagram& diagram);
    // The grid corner of a block of `kind` centred near `centre`.
    static QPointF snappedCorner(BlockKind kind, QPointF centre);
    // Adds a block centred near `at`, snapped to the grid, and selects only it.
    Block add(BlockKind kind, QPointF at, Diagram& diagram);
    // The nearest pin strictly within `radius` of `point`; on a tie the earlier one.
    std::optional<PinHit> pin(QPointF point, const Diagram& diagram, double radius);
    // The topmost wire whose routed path passes within 5 points of `point`.
    std::optional<Wire> wire(QPointF point, const Diagram& diagram);
    // The routing of the diagram with the selection shifted by the drag offset, routed off the
    // main thread (see RouteCache): routed again only when what the router reads changed.
    // `routesChanged` follows when a routing that was not at hand arrives.
    const Router::Result& routes(const Diagram& diagram);
    // Whether a routing asked of the worker is still to come.
    bool routesPending() const { return routing_.pending(); }
    // How long an edit's routing may keep the main thread waiting; 0 leaves every routing to
    // the worker (tests set 0 to see the pending state, or a long one to see the result at once).
    void setRoutingBudget(std::chrono::milliseconds budget) { routing_.setBudget(budget); }

    // --- Simulation ---
    // Opens a simulation of `diagram` with the clock at the current date and runs it.
    void startSimulation(const Diagram& diagram);
    void stopSimulation();
    // A fresh simulator of `diagram`, keeping the simulated clock time.
    void resetSimulation(const Diagram& diagram);
    // Simulates `seconds` at once; a span that is not finite or is negative is ignored.
    void runFor(double seconds);
    // `count` whole cycles on the open simulator at once, past the driver's accumulated real
    // time and without a cap, then one redraw (also when there is no simulator or count <= 0).
    void stepCycles(std::int64_t count);
    void setInput(std::string_view key, double value);
    void setFrequency(std::string_view key, double hertz);
    void setSoftkey(const Uuid& id, bool on);
    void acknowledge(const Uuid& id);
    void force(const PinRef& pin, std::optional<double> value);
    void togglePower();
    void setClock(Date date);
    // One tick of the driver after `elapsedSeconds` of real time since the previous one; the
    // timer calls it with the monotonic clock's figure, tests with their own.
    void tick(double elapsedSeconds);

    // --- Clipboard ---
    // The clipboard item for the selected blocks and the wires between them, or null when
    // nothing is selected; sets `lastClip` when it returns one.
    std::unique_ptr<QMimeData> copy(const Diagram& diagram);
    // Appends the clip's blocks and wires as new ones, moved by `offset` right and down, and
    // selects the pasted blocks. Blocks and wires the diagram could not hold are left out.
    void paste(const Clip& clip, Diagram& diagram, double offset);
    // Copies the selection into `lastClip` (never the system clipboard) and pastes it `offset`
    // right and down; false, with the diagram untouched, when nothing could be copied (an
    // older clip is never pasted in its place).
    bool duplicate(Diagram& diagram, double offset);
    // Decodes clipboard data and hands the clip (none when it is not one) to `done` later on
    // the main thread, unless `context` is gone by then. No data, or data without any format,
    // calls nothing.
    static void readClipboard(const QMimeData* data, QObject* context,
                              std::function<void(std::optional<Clip>)> done);
    // The same with the system clipboard's content.
    static void readClipboard(QObject* context, std::function<void(std::optional<Clip>)> done);
    // The clipboard text of a clip, and the clip of a clipboard text (none for any other text).
    // The text is none when a number in the clip cannot be written (not finite).
    static std::optional<std::string> clipText(const Clip& clip);
    static std::optional<Clip> decodeClip(std::string_view text);

signals:
    void selectionChanged();
    void selectedWireChanged();
    void zoomChanged();
    void dragOffsetChanged();
    void pendingWireChanged();
    void marqueeChanged();
    void hoverPinChanged();
    void showInspectorChanged();
    void showLogoChanged();
    void showOnlineChanged();
    void showTruthTableChanged();
    void libraryDragChanged();
    void simulatingChanged();
    void runningChanged();
    void speedChanged();
    void frameChanged();
    // A routing from the worker was taken over.
    void routesChanged();

private:
    void onTimer();

    std::set<Uuid> selection_;
    std::optional<Uuid> selectedWire_;
    double zoom_ = 1.0;
    QSizeF dragOffset_{0, 0};
    std::optional<PendingWire> pendingWire_;
    std::optional<QRectF> marquee_;
    std::optional<PinHit> hoverPin_;
    bool showInspector_ = true;
    bool showLogo_ = false;
    bool showOnline_ = false;
    bool showTruthTable_ = false;
    std::optional<LibraryDrag> libraryDrag_;
    bool simulating_ = false;
    bool running_ = false;
    double speed_ = 1.0;
    std::int64_t frame_ = 0;
    std::unique_ptr<Simulator> simCore_;
    QTimer* loop_ = nullptr;              // a child of the model
    std::chrono::steady_clock::time_point lastTick_;  // of the previous tick
    // Last: its worker stops before the rest of the model goes.
    RouteCache routing_;
};

}  // namespace gatterbau
