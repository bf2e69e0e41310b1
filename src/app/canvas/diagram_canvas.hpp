#pragma once
// The editing surface of a document window: the diagram at the editor model's zoom in a view
// that scrolls both ways, drawn as grid, wires, blocks and selection rectangle; it takes the
// pointer (through the gesture controller), Ctrl+wheel and pinch zoom, the arrow keys and the
// edit commands. Everything other views share lives in the editor model; the canvas keeps only
// the running gesture and its paint caches. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "canvas/block_menu.hpp"
#include "canvas/block_placement.hpp"
#include "canvas/gesture_controller.hpp"
#include "canvas/live_frame.hpp"
#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "paint/paint_style.hpp"
#include "theme/theme.hpp"

class QMenu;

namespace gatterbau {

class DiagramCanvas final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double minZoom = 0.3;
    static constexpr double maxZoom = 3.0;
    // Room right of and below the last block, and the smallest drawing area.
    static constexpr double extentMarginX = 800;
    static constexpr double extentMarginY = 600;
    static constexpr double minExtentWidth = 2400;
    static constexpr double minExtentHeight = 1600;
    // How far a paste lands right of and below the copied blocks.
    static constexpr double pasteOffset = 32;
    // Arrow keys move the selection by a grid step, with Shift by four.
    static constexpr double nudgeStep = 8;
    static constexpr double nudgeStepShift = 32;

    DiagramCanvas(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);
    ~DiagramCanvas() override;

    // The size of the drawing area in diagram points; blocks that lie nowhere (not finite)
    // take no room.
    static QSizeF extent(const Diagram& diagram);
    // The zoom limited to minZoom … maxZoom; a zoom that is not a number stays at 1.
    static double clampZoom(double zoom);

    // The owner calls this after changing the diagram itself (reloading, undo); the canvas's own
    // edits call it themselves.
    void diagramChanged();

    // The edit commands of the focused canvas; while simulating they change nothing.
    void copy();
    void cut();
    void paste();
    void selectAll();
    void deleteSelection();
    // Moves the selection for an arrow key; false (not handled) while simulating, with no
    // selection or for any other key.
    bool nudge(int key, Qt::KeyboardModifiers modifiers);

    // A pinch: `delta` is the change of magnification since the previous report of the gesture.
    void pinchBegin();
    void pinchChange(double delta);
    void pinchEnd();

    // The diagram point under a point of the viewport.
    QPointF toDiagram(QPointF viewportPoint) const;
    // The part of the diagram the viewport shows.
    QRectF visibleArea() const;

    // The context menu of a secondary click at a diagram point: the block menu while editing,
    // the force entries while simulating; null where there is no menu. The caller owns it.
    QMenu* contextMenuAt(QPointF diagramPoint);

    // Draws what the viewport shows within `region` (viewport coordinates); the viewport's paint
    // event calls it with its region. What does not meet the region is left out.
    void paintContent(QPainter& painter, const QRegion& region);
    // How often the grid was rasterised: only scrolling, zooming, resizing and a new extent
    // or appearance do it.
    std::int64_t gridRasterCount() const { return gridRasters_; }

signals:
    // A kind dragged from a library was dropped at this window point; the window adds it.
    void libraryDropped(BlockKind kind, QPointF windowPoint);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Writes an edited copy back, when it differs.
    void write(Diagram diagram);
    void applyOutcome(const canvas::GestureOutcome& outcome, Diagram diagram);
    void setZoom(double zoom);
    void updateScrollRange();
    void reportGeometry();
    // Repaints the whole viewport, the live looks taken afresh.
    void repaintAll();
    // A new simulated frame: repaints only where the look of a block or wire changed.
    void frameChanged();
    // The viewport rectangle that shows a diagram area, with a pixel to spare.
    QRect toViewport(const QRectF& area) const;
    void paintGridLayer(QPainter& painter);
    // A block where the canvas draws it, with how far its drawing reaches.
    struct PlacedBlock {
        const Block* block;
        canvas::BlockPlacement placement;
        QRectF reach;
    };
    std::vector<PlacedBlock> placeBlocks(const Diagram& diagram) const;
    void paintBlocks(QPainter& painter, const std::vector<PlacedBlock>& placed, const QRectF& area,
                     const paint::Colors& colors);
    void paintMarquee(QPainter& painter);
    // The snapped preview of a kind dragged from the library, at the zoom.
    void paintLibraryDrag(QPainter& painter);

    struct GridKey {
        QSize pixels;
        double ratio = 1;
        QPoint scroll;
        double zoom = 1;
        QSizeF extent;
        Appearance appearance = Appearance::light;
        bool operator==(const GridKey&) const;
    };

    DiagramBinding diagram_;
    EditorModel& editor_;
    canvas::GestureController gestures_;
    QSizeF extent_;
    std::optional<double> zoomBase_;
    double pinchMagnification_ = 1;
    QPixmap grid_;
    std::optional<GridKey> gridKey_;
    std::int64_t gridRasters_ = 0;
    // The looks of the last frame repainted while simulating.
    std::optional<canvas::LiveLooks> shown_;
};

}  // namespace gatterbau
