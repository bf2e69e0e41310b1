/*
 * Holds what is selected, dragged and shown in one editor window, and applies edits to a diagram
 * the caller passes in. Most setters go through store, which writes the field before the signal is
 * emitted, so a listener already reads the new value. Deleting and adding change the diagram first
 * and the selection after it. Selection and drag offset go together into the route cache, and the
 * wire hit test searches the paths it returns. Routings finished on the worker re-enter through a
 * queued call that ends in routesChanged.
 */
#include "editor/editor_model.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "model/geo.hpp"

namespace gatterbau {

namespace {

// Qt's own == on rectangles is fuzzy; a setter must see every change.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    // Two empty values are equal; an empty one and a rectangle differ.
    if (!a || !b) return !a && !b;
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

// On the grid, never left of or above 0; a coordinate that is not a number goes to 0.
double snapOnCanvas(double value) {
    const double snapped = Geo::snap(value);
    return std::isnan(snapped) ? 0.0 : std::max(0.0, snapped);
}

double distance(Point a, QPointF p) { return std::hypot(a.x - p.x(), a.y - p.y()); }

// Distance from p to the segment a–b; a zero-length segment measures from a.
double segmentDistance(QPointF p, Point a, Point b) {
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double length2 = vx * vx + vy * vy;
    double t = 0;
    // The projection of p onto the line, held to the segment's ends. For a = (0, 0), b = (10, 0)
    // and p = (12, 5), t is 120 / 100, cut to 1, so the distance is measured from b: hypot(2, 5),
    // about 5.4.
    if (length2 != 0) t = std::clamp(((p.x() - a.x) * vx + (p.y() - a.y) * vy) / length2, 0.0, 1.0);
    return std::hypot(p.x() - (a.x + t * vx), p.y() - (a.y + t * vy));
}

// Stores the value and tells whether it differs by `same`, plain == unless given (a NaN always
// differs).
template <typename T, typename Same = std::equal_to<T>>
bool store(T& field, T value, Same same = {}) {
    // Must be worked out before the move below overwrites the old value.
    const bool changed = !same(field, value);
    field = std::move(value);
    return changed;
}

}  // namespace

std::optional<EditorModel::Clip> EditorModel::lastClip;

// A finished routing need not lead to a signal: collect returns false when the result is not taken
// over, such as a drag preview for an offset that has since changed.
EditorModel::EditorModel(QObject* parent)
    : QObject(parent), routing_([this] {
          // On the worker's thread: the routing is taken over on the model's own.
          QMetaObject::invokeMethod(
              this, [this] { if (routing_.collect()) emit routesChanged(); }, Qt::QueuedConnection);
      }) {}

// The route cache stops its worker before QObject's destructor drops the calls it queued.
EditorModel::~EditorModel() = default;

// --- Observed fields ---

void EditorModel::setSelection(std::set<Uuid> value) {
    if (store(selection_, std::move(value))) emit selectionChanged();
}

void EditorModel::setSelectedWire(std::optional<Uuid> value) {
    if (store(selectedWire_, value)) emit selectedWireChanged();
}

void EditorModel::setZoom(double value) {
    if (store(zoom_, value)) emit zoomChanged();
}

void EditorModel::setDragOffset(QSizeF value) {
    // The offset is part of the route key, so even a tiny change has to get through.
    if (store(dragOffset_, value, sameSize)) emit dragOffsetChanged();
}

void EditorModel::setPendingWire(std::optional<PendingWire> value) {
    // PendingWire has no == to compare with, so setting an empty value over an empty one signals
    // too.
    pendingWire_ = value;
    emit pendingWireChanged();
}

void EditorModel::setMarquee(std::optional<QRectF> value) {
    if (store(marquee_, value, sameRect)) emit marqueeChanged();
}

void EditorModel::setHoverPin(std::optional<PinHit> value) {
    hoverPin_ = value;
    emit hoverPinChanged();
}

void EditorModel::setShowInspector(bool value) {
    if (store(showInspector_, value)) emit showInspectorChanged();
}

void EditorModel::setShowLogo(bool value) {
    if (store(showLogo_, value)) emit showLogoChanged();
}

void EditorModel::setShowOnline(bool value) {
    if (store(showOnline_, value)) emit showOnlineChanged();
}

void EditorModel::setShowTruthTable(bool value) {
    if (store(showTruthTable_, value)) emit showTruthTableChanged();
}

void EditorModel::setLibraryDrag(std::optional<LibraryDrag> value) {
    libraryDrag_ = value;
    emit libraryDragChanged();
}

void EditorModel::setSimulating(bool value) {
    if (store(simulating_, value)) emit simulatingChanged();
}

void EditorModel::setRunning(bool value) {
    if (store(running_, value)) emit runningChanged();
}

void EditorModel::setSpeed(double value) {
    // A rejected value leaves the old speed in place without a signal; 0 is accepted.
    if (!std::isfinite(value) || value < 0) return;
    if (store(speed_, value)) emit speedChanged();
}

void EditorModel::raiseFrame() {
    ++frame_;
    emit frameChanged();
}

// --- Editing ---

void EditorModel::selectAll(const Diagram& diagram) {
    std::set<Uuid> all;
    for (const Block& block : diagram.blocks) all.insert(block.id);
    setSelection(std::move(all));
}

bool EditorModel::moveSelection(QSizeF by, Diagram& diagram) {
    bool moved = false;
    if (selection_.empty()) return moved;
    for (Block& block : diagram.blocks) {
        if (!selection_.contains(block.id)) continue;
        const double x = snapOnCanvas(block.x + by.width());
        const double y = snapOnCanvas(block.y + by.height());
        // A block that stood off the grid counts as moved even for a zero offset, because snapping
        // shifts it.
        moved = moved || x != block.x || y != block.y;
        block.x = x;
        block.y = y;
    }
    return moved;
}

void EditorModel::deleteSelection(Diagram& diagram) {
    if (selectedWire_) {
        const Uuid id = *selectedWire_;
        std::erase_if(diagram.wires, [&](const Wire& wire) { return wire.id == id; });
        setSelectedWire(std::nullopt);
    }
    diagram.remove(selection_);
    // Cleared only now, since the removal above reads selection_.
    setSelection({});
}

void EditorModel::keepSelectionIn(const Diagram& diagram) {
    std::set<Uuid> kept;
    for (const Uuid& id : selection_)
        if (diagram.block(id)) kept.insert(id);
    setSelection(std::move(kept));
    // Dereferences selectedWire_, so it may run only after the check for a value in the condition
    // below.
    const auto held = [&](const Wire& wire) { return wire.id == *selectedWire_; };
    if (selectedWire_ && std::ranges::none_of(diagram.wires, held)) setSelectedWire(std::nullopt);
}

QPointF EditorModel::snappedCorner(BlockKind kind, QPointF centre) {
    const Size size = Geo::size(kind);
    return {Geo::snap(centre.x() - size.width * 0.5), Geo::snap(centre.y() - size.height * 0.5)};
}

Block EditorModel::add(BlockKind kind, QPointF at, Diagram& diagram) {
    const QPointF corner = snappedCorner(kind, at);
    // The block is in the diagram before the selection signals go out, so listeners can look it up
    // by id.
    Block block = diagram.add(kind, corner.x(), corner.y());
    setSelection({block.id});
    setSelectedWire(std::nullopt);
    return block;
}

std::optional<PinHit> EditorModel::pin(QPointF point, const Diagram& diagram, double radius) {
    std::optional<PinHit> best;
    double bestDistance = 0;
    // Margin for the quick rejection below: it has to cover how far pin anchors stand out from the
    // frame plus the radius, or a pin within reach would be skipped with its block.
    const double grow = Geo::stub + radius;
    auto consider = [&](Point anchor, const Uuid& id, std::int64_t index, bool output) {
        const double d = distance(anchor, point);
        // Both comparisons are strict: with radius 10 a pin at exactly 10 misses, and of two pins
        // at 6 the first one considered stays. Blocks go in diagram order, inputs before outputs.
        if (d < radius && (!best || d < bestDistance)) {
            best = PinHit{PinRef(id, index), output};
            bestDistance = d;
        }
    };
    for (const Block& block : diagram.blocks) {
        if (!Geo::frame(block).grown(grow, grow).contains(point.x(), point.y())) continue;
        const KindInfo& row = info(block.kind);
        const auto inputs = static_cast<std::int64_t>(row.inputs.size());
        const auto outputs = static_cast<std::int64_t>(row.outputs.size());
        for (std::int64_t i = 0; i < inputs; ++i) consider(Geo::inputPoint(block, i), block.id, i, false);
        for (std::int64_t i = 0; i < outputs; ++i) consider(Geo::outputPoint(block, i), block.id, i, true);
    }
    return best;
}

std::optional<Wire> EditorModel::wire(QPointF point, const Diagram& diagram) {
    const Router::Result& result = routes(diagram);
    // Goes from the last wire to the first and stops at the first hit, not the nearest: a later
    // wire 4 away wins over an earlier one 1 away.
    for (auto wire = diagram.wires.rbegin(); wire != diagram.wires.rend(); ++wire) {
        const auto path = result.paths.find(wire->id);
        // While a new routing is pending, a new or rejoined wire may have no path yet and cannot
        // be hit.
        if (path == result.paths.end()) continue;
        const std::vector<Point>& points = path->second;
        for (std::size_t i = 1; i < points.size(); ++i)
            if (segmentDistance(point, points[i - 1], points[i]) < wireHitDistance) return *wire;
    }
    return std::nullopt;
}

const Router::Result& EditorModel::routes(const Diagram& diagram) {
    // A zero offset means no drag, and the selection then does not affect the routing. The
    // reference points into the cache, so use it before the next call to routes or the next
    // collected routing.
    return routing_.routes(diagram, selection_, Size{dragOffset_.width(), dragOffset_.height()});
}

}  // namespace gatterbau
