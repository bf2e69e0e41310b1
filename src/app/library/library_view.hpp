#pragma once
// The block library of a document window: a search field over the kinds of the catalogue in
// their six categories. A row dragged onto the canvas or double-clicked adds its kind to the
// diagram; while the window simulates the palette is dimmed and takes no input.

#include <QColor>
#include <QModelIndex>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"
#include "model/catalog.hpp"

class QLineEdit;
class QPainter;
class QStandardItemModel;
class QTreeView;
class QVariantAnimation;

namespace gatterbau {

namespace library {

// The kinds of one category that pass the filter, in catalogue order.
struct Section {
    Category category = Category::connectors;
    std::vector<BlockKind> kinds;
    bool operator==(const Section&) const = default;
};

QString sectionTitle(Category category);
// Whether a kind's title or terminal prefix contains the query, case ignored; an empty query
// lets every kind pass.
bool passes(BlockKind kind, const QString& query);
// The sections with at least one passing kind, in category order.
std::vector<Section> filterKinds(const QString& query);

// The number range under a terminal's title ("I1 … I24"); empty for other kinds.
QString subtitle(BlockKind kind);
// The pixel size of a terminal's symbol on its tile: 11 up to two characters, else 9.
int symbolPixelSize(std::string_view symbol);
// The tile's fill: terminals without inputs, terminals with inputs, function blocks.
QColor tileColour(BlockKind kind);
// The row's tooltip: the kind's help as plain text.
QString tooltip(BlockKind kind);
// Draws a kind's tile (terminal symbol or pictogram) in a rectangle of 34 x 24.
void paintTile(QPainter& painter, const QRectF& tile, BlockKind kind);

// Where a double-click puts a kind (the centre of the new block, before the grid snap): left
// for terminals without inputs, right for those with inputs, in the middle for the rest, below
// every block that lies somewhere.
QPointF defaultPosition(BlockKind kind, const Diagram& diagram);
// The diagram point under a window point over the canvas; none elsewhere, and none when the
// zoom is not positive and finite.
std::optional<QPointF> dropPoint(QPointF windowPoint, const QRectF& canvasViewport, QPointF canvasOrigin, double zoom);

}  // namespace library

class LibraryView final : public QWidget {
    Q_OBJECT

public:
    // A drag starts once the pointer has moved this far from the press.
    static constexpr double dragDistance = 3;
    static constexpr double dimmedOpacity = 0.55;
    // How long the change of opacity takes, easing out.
    static constexpr int fadeMilliseconds = 200;

    LibraryView(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);

    // Adds the kind where the window point lies over the canvas, and ends the library drag.
    void drop(BlockKind kind, QPointF windowPoint);
    // Adds the kind at its default position.
    void insert(BlockKind kind);

    QString query() const;
    void setQuery(const QString& query);
    // The sections the list shows now.
    std::vector<library::Section> shownSections() const;

    QLineEdit& searchField() { return *search_; }
    QTreeView& list() { return *list_; }
    // The change of opacity when the simulation starts or ends.
    QVariantAnimation& fade() { return *fade_; }
    // The list's index of a kind's row.
    QModelIndex indexOf(BlockKind kind) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyFilter();
    void followSimulation();
    void showOpacity(double opacity);
    void startDrag(BlockKind kind);
    void add(BlockKind kind, QPointF at);
    std::optional<BlockKind> kindAt(QPoint viewportPoint) const;

    DiagramBinding diagram_;
    EditorModel& editor_;
    QLineEdit* search_ = nullptr;
    QTreeView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    double opacity_ = 1;
    std::optional<BlockKind> pressedKind_;
    QPoint pressPoint_;
};

}  // namespace gatterbau
