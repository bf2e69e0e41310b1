/*
 * Shows a diagram in a scrolling viewport and turns pointer, keyboard, menu and drop events into
 * edits. An edit works on a copy of the diagram, which comes back through write; write stores it
 * if it differs and calls diagramChanged to refresh extent, scroll range and picture. Signals of
 * the editor model lead to a full repaint, except that a simulated frame goes through
 * frameChanged, which compares it with shown_ and updates just the areas that differ. Painting and
 * hit testing share one mapping: viewport point = diagram point times zoom minus scroll position.
 */
#include "canvas/diagram_canvas.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "canvas/block_placement.hpp"
#include "library/drag_ghost.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/grid.hpp"
#include "paint/paint_style.hpp"
#include "paint/wire_layer.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

// Scroll bars count in int; a block at 1e12 must not overflow them.
constexpr std::int64_t kMaxScrolled = std::int64_t{1} << 28;
// How far a block's drawing (shadow, caption, footer, enlargement) reaches beyond its frame.
constexpr double kPaintReach = 32;
// One wheel notch (120) zooms by 2^(1/4).
constexpr double kWheelPerDoubling = 480;

// Rounds up so that a last partial pixel can still be scrolled to: 2400 points at zoom 0.333 give
// 799.2, hence 800. The clamp comes before the cast, because converting a double beyond the range
// of int is undefined.
int scaledLength(double points, double zoom) {
    return static_cast<int>(truncClamped(std::ceil(points * zoom), 0, kMaxScrolled));
}

}  // namespace

// Everything the grid pixmap is drawn from has to be compared here. If the drawing comes to depend
// on something new, it needs a field in the key, or a stale pixmap is copied to the screen.
bool DiagramCanvas::GridKey::operator==(const GridKey& o) const {
    return pixels == o.pixels && ratio == o.ratio && scroll == o.scroll && zoom == o.zoom &&
           sameSize(extent, o.extent) && appearance == o.appearance;
}

DiagramCanvas::DiagramCanvas(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QAbstractScrollArea(parent), diagram_(std::move(diagram)), editor_(editor), gestures_(editor) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt reports moves only while a button is held, and hovering over pins would
    // go unnoticed.
    viewport()->setMouseTracking(true);
    // Every pixel of a paint event's region is painted; Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    viewport()->setAcceptDrops(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);

    // These signals share one member type and one reaction. Frame and zoom changes are connected
    // apart from them, since the first can do with less than a full repaint and the second also
    // needs new scroll ranges.
    for (auto signal : {&EditorModel::selectionChanged, &EditorModel::selectedWireChanged,
                        &EditorModel::dragOffsetChanged, &EditorModel::pendingWireChanged,
                        &EditorModel::marqueeChanged, &EditorModel::hoverPinChanged, &EditorModel::simulatingChanged,
                        &EditorModel::libraryDragChanged, &EditorModel::routesChanged})
        connect(&editor_, signal, this, &DiagramCanvas::repaintAll);
    connect(&editor_, &EditorModel::frameChanged, this, &DiagramCanvas::frameChanged);
    connect(&editor_, &EditorModel::zoomChanged, this, [this] {
        // The range comes first: setting it can pull the scroll positions back into bounds, and
        // reportGeometry reads them.
        updateScrollRange();
        reportGeometry();
        repaintAll();
    });
    // extent_ is still the invalid default size here, so this first call finds a difference and
    // sets the scroll ranges.
    diagramChanged();
}

DiagramCanvas::~DiagramCanvas() = default;

QSizeF DiagramCanvas::extent(const Diagram& diagram) {
    double right = 0;
    double bottom = 0;
    for (const Block& block : diagram.blocks) {
        const Rect frame = Geo::frame(block);
        // Each edge is tested by itself, so a block with a finite x and an infinite y still counts
        // for the width. Starting from 0, frames that lie wholly left of or above the origin add
        // nothing.
        if (std::isfinite(frame.maxX())) right = std::max(right, frame.maxX());
        if (std::isfinite(frame.maxY())) bottom = std::max(bottom, frame.maxY());
    }
    // A rightmost edge at 2000 gives a width of 2800; one at 1000 would give 1800 and is raised to
    // the minimum of 2400.
    return {std::max(right + extentMarginX, minExtentWidth), std::max(bottom + extentMarginY, minExtentHeight)};
}

double DiagramCanvas::clampZoom(double zoom) {
    // NaN has to be caught first: it compares false with everything, so max and min below would
    // hand it through unchanged.
    if (std::isnan(zoom)) return 1;
    return std::min(std::max(zoom, minZoom), maxZoom);
}

void DiagramCanvas::diagramChanged() {
    const QSizeF next = extent(diagram_.get());
    if (!sameSize(next, extent_)) {
        extent_ = next;
        updateScrollRange();
    }
    // Repaints even with an unchanged extent, since a block can change or move without shifting
    // the outer edges.
    repaintAll();
}

void DiagramCanvas::repaintAll() {
    viewport()->update();
    // shown_ must describe what the coming paint event draws, because frameChanged compares the
    // next frame against it. Dropping it outside a simulation keeps old looks from being compared
    // with a later run.
    if (editor_.simulating())
        shown_ = canvas::liveLooks(diagram_.get(), editor_.simCore());
    else
        shown_.reset();
}

void DiagramCanvas::frameChanged() {
    // Without the looks of an earlier frame there is nothing to compare with; the full repaint
    // also records them.
    if (!editor_.simulating() || !shown_) return repaintAll();
    const Diagram& diagram = diagram_.get();
    canvas::LiveLooks now = canvas::liveLooks(diagram, editor_.simCore());
    // Most frames change nothing the canvas shows: then the routes are not even looked up.
    if (now.blocks == shown_->blocks && now.wires == shown_->wires) return;
    const std::optional<std::vector<QRectF>> areas =
        canvas::changedAreas(diagram, editor_.routes(diagram), editor_, *shown_, now);
    // A missing list differs from an empty one: the change cannot be narrowed to areas, so
    // everything is repainted.
    if (!areas) return repaintAll();
    // Replaced only now, because changedAreas needed the old looks. It also moves on when the
    // changes lie off screen: scrolling there repaints the whole viewport anyway.
    shown_ = std::move(now);
    const QRect view = viewport()->rect();
    QRegion region;
    for (const QRectF& area : *areas) region += toViewport(area) & view;
    if (!region.isEmpty()) viewport()->update(region);
}

QRect DiagramCanvas::toViewport(const QRectF& area) const {
    const double zoom = editor_.zoom();
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The inverse of toDiagram: at zoom 2 and scroll position 50, an area from x = 100 with width
    // 40 starts at viewport x = 150 and is 80 wide.
    const QRectF shown(area.topLeft() * zoom - scrolled, area.size() * zoom);
    // Far off or not finite: nothing of it is on screen.
    const QRectF bound(-1e6, -1e6, 2e6, 2e6);
    if (!(shown & bound).isValid()) return {};
    // Cut to the bound before rounding, so that the coordinates fit into int. The extra pixel on
    // each side takes in antialiased edges.
    return (shown & bound).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void DiagramCanvas::write(Diagram diagram) {
    // An edit that changed nothing ends here, without a call to the owner's setter and without a
    // repaint.
    if (sameContent(diagram, diagram_.get())) return;
    // Stored before diagramChanged, which reads the diagram back through the binding.
    diagram_.set(std::move(diagram));
    diagramChanged();
}

// --- Zoom and geometry ---

void DiagramCanvas::setZoom(double zoom) { editor_.setZoom(clampZoom(zoom)); }

// Remembers the zoom at the start of the gesture; pinchChange multiplies all its steps onto this
// base rather than onto the current, already limited zoom.
void DiagramCanvas::pinchBegin() {
    zoomBase_ = editor_.zoom();
    pinchMagnification_ = 1;
}

void DiagramCanvas::pinchChange(double delta) {
    if (!std::isfinite(delta)) return;
    // A change that arrives without a begin starts the gesture itself, so zoomBase_ is set when it
    // is read below.
    if (!zoomBase_) pinchBegin();
    // The product runs on past the zoom limits. From zoom 2, two steps of 0.5 give 2.25, so 4.5,
    // shown as 3; a step of -0.5 then gives 1.125 and a zoom of 2.25. Applied to the limited zoom,
    // the same step would jump to 1.5.
    pinchMagnification_ *= 1 + delta;
    setZoom(*zoomBase_ * pinchMagnification_);
}

void DiagramCanvas::pinchEnd() { zoomBase_.reset(); }

void DiagramCanvas::updateScrollRange() {
    const double zoom = editor_.zoom();
    const QSize view = viewport()->size();
    // Content of 2400 pixels in a viewport 1000 wide scrolls from 0 to 1400; content that fits
    // gets the range 0 to 0, which hides the bar.
    horizontalScrollBar()->setRange(0, std::max(0, scaledLength(extent_.width(), zoom) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, scaledLength(extent_.height(), zoom) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
}

// Publishes in window coordinates where the viewport lies and where diagram point (0, 0) falls.
// The library drag preview is placed with these values, so this must run after any change of
// position, size, scroll or zoom.
void DiagramCanvas::reportGeometry() {
    if (!window()) return;
    const QPoint topLeft = viewport()->mapTo(window(), QPoint(0, 0));
    editor_.canvasViewport = QRectF(topLeft, viewport()->size());
    // With the viewport at (200, 50) and scrolled right by 300, the origin lies at (-100, 50),
    // left of the window.
    editor_.canvasOrigin = QPointF(topLeft) - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF DiagramCanvas::toDiagram(QPointF viewportPoint) const {
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return (viewportPoint + scrolled) / editor_.zoom();
}

QRectF DiagramCanvas::visibleArea() const {
    const double zoom = editor_.zoom();
    return {toDiagram(QPointF(0, 0)), QSizeF(viewport()->width() / zoom, viewport()->height() / zoom)};
}

void DiagramCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    reportGeometry();
}

void DiagramCanvas::moveEvent(QMoveEvent* event) {
    QAbstractScrollArea::moveEvent(event);
    reportGeometry();
}

void DiagramCanvas::scrollContentsBy(int, int) {
    // The diagram's origin moves with the scroll position, so it is reported anew; the picture is
    // then redrawn instead of shifted.
    reportGeometry();
    repaintAll();
}

void DiagramCanvas::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    reportGeometry();
    // Taking the focus on show lets the arrow keys and edit commands work before the first click.
    setFocus(Qt::OtherFocusReason);
}

// --- Painting ---

void DiagramCanvas::paintContent(QPainter& p, const QRegion& region) {
    const Diagram& diagram = diagram_.get();
    const double zoom = editor_.zoom();
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const paint::WireScene scene = canvas::wireScene(diagram, editor_);
    const paint::Colors colors = paint::Colors::current();
    // Placed once for all rectangles.
    const std::vector<PlacedBlock> placed = placeBlocks(diagram);
    // Rectangle by rectangle, each its own clip: Qt's raster engine cuts a shape to a plain
    // rectangle before rasterising it, but to a region only span by span, all of the shape's
    // spans made first (and handed to its thread pool when they are many).
    for (const QRect& r : region) {
        p.save();
        p.setClipRect(r);
        // The grid pixmap is in viewport pixels, so it is copied before the painter is moved and
        // scaled to diagram points.
        paintGridLayer(p);
        // The rectangle in diagram points, a point larger each way for antialiasing.
        const QRectF area = QRectF((QPointF(r.topLeft()) + scrolled) / zoom, QSizeF(r.size()) / zoom).adjusted(-1, -1, 1, 1);
        // The order matters: translating before scaling takes the scroll position in pixels. The
        // other way round it would be multiplied by the zoom.
        p.translate(-scrolled);
        p.scale(zoom, zoom);
        // Each rectangle gets its own copy of the scene, so that limiting the area does not touch
        // the shared one.
        paint::WireScene within = scene;
        within.area = area;
        paint::paintWires(p, within, colors);
        paintBlocks(p, placed, area, colors);
        paintMarquee(p);
        p.restore();
    }
    // Drawn last, on top of the blocks, and in viewport coordinates, since restore has undone the
    // diagram transform.
    paintLibraryDrag(p);
}

void DiagramCanvas::paintGridLayer(QPainter& p) {
    const double ratio = viewport()->devicePixelRatioF();
    const GridKey key{viewport()->size(), ratio,
                      QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                      editor_.zoom(), extent_, Theme::current()};
    if (!gridKey_ || !(*gridKey_ == key)) {
        // Sized in device pixels: 1000 by 700 at a ratio of 1.5 makes 1500 by 1050. With the ratio
        // set on the pixmap, the drawing below still counts in logical pixels.
        grid_ = QPixmap(key.pixels * ratio);
        grid_.setDevicePixelRatio(ratio);
        // Lays the ground for the whole viewport, which Qt does not clear because of
        // WA_OpaquePaintEvent.
        grid_.fill(Theme::paper());
        // This painter ends with the block, before the pixmap is drawn: a pixmap should not be
        // read while a painter is active on it.
        QPainter g(&grid_);
        g.translate(-key.scroll.x(), -key.scroll.y());
        g.scale(key.zoom, key.zoom);
        paint::paintGrid(g, extent_, visibleArea());
        gridKey_ = key;
        ++gridRasters_;
    }
    // The clip keeps the copy to the rectangle; copying a part of the pixmap instead would round
    // its edges apart from the clip's where the pixel ratio is fractional, and leave rows unpainted.
    p.drawPixmap(0, 0, grid_);
}

std::vector<DiagramCanvas::PlacedBlock> DiagramCanvas::placeBlocks(const Diagram& diagram) const {
    // Far enough to the right for any caption or footer.
    constexpr double kLongTextReach = 1e7;
    std::vector<PlacedBlock> placed;
    placed.reserve(diagram.blocks.size());
    for (const Block& block : diagram.blocks) {
        canvas::BlockPlacement placement = canvas::placeBlock(block, editor_);
        const Size size = Geo::size(block.kind);
        const QRectF frame(placement.topLeft, QSizeF(size.width, size.height));
        // A function block's caption and footer (summary or live text), and a terminal's live
        // text, run on to the right as far as their text does, well past the frame.
        const bool longText = !info(block.kind).isConnector() || placement.flags.live;
        const QRectF reach = frame.adjusted(-kPaintReach, -kPaintReach, longText ? kLongTextReach : kPaintReach, kPaintReach);
        // Holds a pointer into the diagram's block list, so the result is good only while that
        // list stays unchanged.
        placed.push_back(PlacedBlock{&block, std::move(placement), reach});
    }
    return placed;
}

void DiagramCanvas::paintBlocks(QPainter& p, const std::vector<PlacedBlock>& placed, const QRectF& area,
                                const paint::Colors& colors) {
    // Runs in diagram order, so where blocks overlap the later one lies on top. The test uses the
    // reach, not the frame, or captions and shadows would be cut off at the edge of a repainted
    // rectangle.
    for (const PlacedBlock& b : placed)
        if (area.intersects(b.reach)) paint::paintBlock(p, *b.block, b.placement.flags, b.placement.topLeft, colors, area);
}

void DiagramCanvas::paintMarquee(QPainter& p) {
    const std::optional<QRectF>& marquee = editor_.marquee();
    if (!marquee) return;
    const QColor accent = paint::accentColor();
    // A marquee pulled up or to the left can have a negative width or height; normalising gives
    // the same rectangle with positive ones.
    const QRectF rect = marquee->normalized();
    p.fillRect(rect, withAlpha(accent, 0.08));
    QPen pen(withAlpha(accent, 0.7), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dashes count in pen widths, 4 on and 3 off. The painter is scaled to diagram points, so line
    // and dashes grow with the zoom.
    pen.setDashPattern({4, 3});
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An inner border: the stroke lies inside the rectangle.
    p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void DiagramCanvas::paintLibraryDrag(QPainter& p) {
    const std::optional<LibraryDrag>& drag = editor_.libraryDrag();
    if (!drag) return;
    const double zoom = editor_.zoom();
    const std::optional<QPointF> centre = library::canvasGhostCentre(drag->kind, drag->location, editor_.canvasViewport,
                                                                     editor_.canvasOrigin, zoom);
    // The ghost's centre is in window coordinates; subtracting the viewport's corner brings it
    // into the painter's coordinates.
    if (centre)
        library::paintGhost(p, drag->kind, *centre - editor_.canvasViewport.topLeft(), library::GhostStyle::onCanvas(zoom));
}

// --- Events ---

bool DiagramCanvas::viewportEvent(QEvent* event) {
    // QAbstractScrollArea passes the viewport's events through here. Returning true ends the
    // handling; gestures other than a pinch, and events not listed, go on to the base class.
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(viewport());
        paintContent(p, static_cast<QPaintEvent*>(event)->region());
        return true;
    }
    case QEvent::Leave:
        viewport()->setCursor(gestures_.hoverEnded());
        return true;
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: pinchBegin(); return true;
        case Qt::ZoomNativeGesture: pinchChange(gesture->value()); return true;
        case Qt::EndNativeGesture: pinchEnd(); return true;
        default: break;
        }
        break;
    }
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DiagramCanvas::applyOutcome(const canvas::GestureOutcome& outcome, Diagram diagram) {
    // The edited copy is stored only if the gesture reports a change; otherwise it is dropped with
    // this call.
    if (outcome.diagramChanged) write(std::move(diagram));
    if (outcome.beep) QApplication::beep();
}

void DiagramCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // The controller works on a copy; the stored diagram stays as it is until applyOutcome writes
    // the copy back.
    Diagram diagram = diagram_.get();
    const auto outcome = gestures_.press(toDiagram(event->position()), event->modifiers(), diagram);
    applyOutcome(outcome, std::move(diagram));
}

void DiagramCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = toDiagram(event->position());
    // A move is a drag only while the left button is held and a gesture is running. After a press
    // that started none, it still counts as hovering.
    if (!(event->buttons() & Qt::LeftButton) || !gestures_.mode())
        viewport()->setCursor(gestures_.hover(point, diagram_.get()));
    else
        gestures_.drag(point, diagram_.get());
}

void DiagramCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    Diagram diagram = diagram_.get();
    const auto outcome = gestures_.release(toDiagram(event->position()), diagram);
    applyOutcome(outcome, std::move(diagram));
}

void DiagramCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return QAbstractScrollArea::wheelEvent(event);
    const double notches = event->angleDelta().y();
    // The exponent makes steps add up evenly: four notches of 120 double the zoom, four back halve
    // it again, as long as no limit is met in between.
    if (notches != 0) setZoom(editor_.zoom() * std::exp2(notches / kWheelPerDoubling));
    // Accepted even without vertical movement, so that a Ctrl+wheel event is not passed on to a
    // parent.
    event->accept();
}

QMenu* DiagramCanvas::contextMenuAt(QPointF point) {
    const Block* block = canvas::GestureController::blockAt(point, diagram_.get());
    if (block == nullptr) return nullptr;
    switch (canvas::contextMenu(*block, editor_.simulating())) {
    case canvas::ContextMenu::blockMenu: {
        auto* menu = new QMenu(this);
        // The menu reads through the original getter but writes through write, so its edits get
        // the same comparison and refresh as those of the canvas.
        const DiagramBinding binding{diagram_.get, [this](Diagram d) { write(std::move(d)); }};
        BlockMenu(binding, editor_, block->id).populate(*menu);
        return menu;
    }
    case canvas::ContextMenu::force: {
        auto* menu = new QMenu(this);
        populateForceMenu(*menu, editor_, *block);
        return menu;
    }
    case canvas::ContextMenu::none: return nullptr;
    }
    return nullptr;
}

void DiagramCanvas::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenuAt(toDiagram(event->pos()));
    if (menu == nullptr) return;
    // popup returns at once while the menu stays open, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Kinds dragged from the library ---

void DiagramCanvas::dragEnterEvent(QDragEnterEvent* event) {
    // While simulating nothing is added, so the canvas takes no kind either.
    if (editor_.simulating() || !library::kindFromMime(event->mimeData())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DiagramCanvas::dragMoveEvent(QDragMoveEvent* event) {
    const std::optional<BlockKind> kind = library::kindFromMime(event->mimeData());
    // Tested on each move and not just on entry, so a simulation that starts during the drag turns
    // the kind away.
    if (editor_.simulating() || !kind) return event->ignore();
    // The position is stored in window coordinates, like the geometry from reportGeometry with
    // which paintLibraryDrag combines it.
    editor_.setLibraryDrag(LibraryDrag{*kind, viewport()->mapTo(window(), event->position())});
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DiagramCanvas::dragLeaveEvent(QDragLeaveEvent* event) {
    if (editor_.libraryDrag()) editor_.setLibraryDrag(std::nullopt);
    event->accept();
}

void DiagramCanvas::dropEvent(QDropEvent* event) {
    const std::optional<BlockKind> kind = library::kindFromMime(event->mimeData());
    if (!kind) return event->ignore();
    emit libraryDropped(*kind, viewport()->mapTo(window(), event->position()));
    // Qt sends no leave event after a drop, so the preview has to be removed here as well.
    if (editor_.libraryDrag()) editor_.setLibraryDrag(std::nullopt);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// --- Keyboard and edit commands ---

void DiagramCanvas::keyPressEvent(QKeyEvent* event) {
    // The standard sequences are matched before the single keys, so the platform's own shortcuts
    // for these commands apply.
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) return deleteSelection();
    if (nudge(event->key(), event->modifiers())) return;
    // Anything else, arrows with nothing to move included, is the window's.
    event->ignore();
}

bool DiagramCanvas::nudge(int key, Qt::KeyboardModifiers modifiers) {
    if (editor_.simulating() || editor_.selection().empty()) return false;
    const double step = modifiers & Qt::ShiftModifier ? nudgeStepShift : nudgeStep;
    QSizeF by;
    switch (key) {
    // Diagram y grows downward, so up is negative.
    case Qt::Key_Up: by = {0, -step}; break;
    case Qt::Key_Down: by = {0, step}; break;
    case Qt::Key_Left: by = {-step, 0}; break;
    case Qt::Key_Right: by = {step, 0}; break;
    default: return false;
    }
    Diagram diagram = diagram_.get();
    editor_.moveSelection(by, diagram);
    write(std::move(diagram));
    return true;
}

void DiagramCanvas::copy() {
    if (editor_.simulating()) return;
    // No data means nothing to copy, and the clipboard keeps its content. setMimeData takes
    // ownership, hence release.
    if (std::unique_ptr<QMimeData> data = editor_.copy(diagram_.get()))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void DiagramCanvas::cut() {
    if (editor_.simulating()) return;
    // Copied first, since deleting takes away the blocks that copy reads.
    copy();
    deleteSelection();
}

void DiagramCanvas::paste() {
    if (editor_.simulating()) return;
    EditorModel::readClipboard(this, [this](std::optional<EditorModel::Clip> clip) {
        // The clip arrives later: a simulation started meanwhile wins.
        if (!clip || editor_.simulating()) return;
        // Fetched when the clip arrives, not when paste was called; otherwise edits made in the
        // meantime would be overwritten.
        Diagram diagram = diagram_.get();
        editor_.paste(*clip, diagram, pasteOffset);
        write(std::move(diagram));
    });
}

void DiagramCanvas::selectAll() {
    if (!editor_.simulating()) editor_.selectAll(diagram_.get());
}

void DiagramCanvas::deleteSelection() {
    if (editor_.simulating()) return;
    Diagram diagram = diagram_.get();
    editor_.deleteSelection(diagram);
    write(std::move(diagram));
}

}  // namespace gatterbau
