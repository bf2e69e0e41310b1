/*
 * Shows the block kinds of the catalog as a searchable list grouped by category, and puts a kind
 * into the diagram by double click or by dragging. Free functions decide what the filter lets
 * through, how a row looks and where a block goes; the view wires them to a tree model whose child
 * rows carry the index of their kind. Filtering hides rows and leaves the model as it was built.
 * While the editor simulates, the view is disabled and dimmed, and inserting, dragging and
 * dropping each check that state again. A drag ends by clearing the preview held in the editor,
 * whatever its outcome.
 */
#include "library/library_view.hpp"

#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "library/drag_ghost.hpp"
#include "model/geo.hpp"
#include "paint/paint_style.hpp"
#include "pictograms/pictograms.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace gatterbau {

namespace library {

namespace {

// The texts the filter looks at, converted once: typing must not rebuild sixty strings.
struct FilterTexts {
    std::array<QString, kBlockKindCount> titles;
    std::array<QString, kBlockKindCount> prefixes;
};

// Builds the table on the first call and hands out the same one afterwards. Both arrays are
// addressed by index(kind), not by the order of the loop.
const FilterTexts& filterTexts() {
    static const FilterTexts texts = [] {
        FilterTexts t;
        for (BlockKind kind : allBlockKinds()) {
            const KindInfo& row = info(kind);
            t.titles[index(kind)] = QString::fromStdString(row.title);
            // A kind without a prefix gets an empty string, which contains no query that has text,
            // so such a kind is found by its title alone.
            t.prefixes[index(kind)] = QString::fromStdString(row.prefix.value_or(std::string()));
        }
        return t;
    }();
    return texts;
}

}  // namespace

QString sectionTitle(Category category) {
    switch (category) {
    case Category::connectors: return QStringLiteral("Konstanten & Klemmen");
    case Category::basic: return QStringLiteral("Grundfunktionen");
    case Category::timers: return QStringLiteral("Zeiten");
    case Category::counters: return QStringLiteral("Zähler");
    case Category::analog: return QStringLiteral("Analog");
    case Category::misc: return QStringLiteral("Sonstiges");
    }
    return {};
}

// An empty query lets every kind through. Otherwise the query must occur as it stands, ignoring
// case, somewhere in the title or the prefix; it is not trimmed, so a trailing blank counts as
// part of the search.
bool passes(BlockKind kind, const QString& query) {
    if (query.isEmpty()) return true;
    const FilterTexts& texts = filterTexts();
    return texts.titles[index(kind)].contains(query, Qt::CaseInsensitive) ||
           texts.prefixes[index(kind)].contains(query, Qt::CaseInsensitive);
}

// Sections follow the order of allCategories and kinds that of allBlockKinds; a category without a
// match is left out. LibraryView::applyFilter uses the same test from passes on its rows, so a
// change of the matching rule belongs there.
std::vector<Section> filterKinds(const QString& query) {
    std::vector<Section> sections;
    for (Category category : allCategories()) {
        Section section{category, {}};
        for (BlockKind kind : allBlockKinds())
            if (info(kind).category == category && passes(kind, query)) section.kinds.push_back(kind);
        if (!section.kinds.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

// The range of numbers a kind can take, shown under its title: a prefix "X" with maxNumber 8 gives
// "X1 … X8". It is empty when the kind has no prefix or no numbers, and the row delegate then
// centres the title alone.
QString subtitle(BlockKind kind) {
    const KindInfo& row = info(kind);
    if (!row.prefix || row.maxNumber < 1) return {};
    // These two kinds do not count as prefix plus 1, 2, 3, so their texts are fixed. The check
    // above still comes first.
    if (kind == BlockKind::cursorKey) return QStringLiteral("C▲ C► C▼ C◄");
    if (kind == BlockKind::shiftBit) return QStringLiteral("S1.1 … S4.8");
    const std::string& prefix = *row.prefix;
    return QString::fromStdString(prefix + "1 … " + prefix + numberText(std::int64_t{row.maxNumber}));
}

int symbolPixelSize(std::string_view symbol) { return characterCount(symbol) <= 2 ? 11 : 9; }

// Among connectors the absence of inputs decides: one without inputs takes the connectorIn colour,
// one with inputs connectorOut. defaultPosition splits the kinds by the same test.
QColor tileColour(BlockKind kind) {
    const KindInfo& row = info(kind);
    if (!row.isConnector()) return Theme::body();
    return row.inputs.empty() ? Theme::connectorIn() : Theme::connectorOut();
}

QString tooltip(BlockKind kind) {
    // A tooltip guesses rich text: the help goes in escaped, inside a paragraph that keeps its
    // line breaks.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + QString::fromStdString(info(kind).help).toHtmlEscaped() +
           QStringLiteral("</p>");
}

void paintTile(QPainter& p, const QRectF& tile, BlockKind kind) {
    const KindInfo& row = info(kind);
    const QColor ink = Theme::ink();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, 5, 5);
    p.fillPath(shape, tileColour(kind));
    // The border lies inside the tile.
    const double border = 0.8;
    QPainterPath inner;
    // A stroke is centred on its path, so the path is moved in by half the border, 0.4, and the
    // stroke covers 0 to 0.8 inside the edge. The radius shrinks to 4.6 for the same reason, which
    // keeps the stroke's outer edge on the fill's radius of 5.
    inner.addRoundedRect(tile.adjusted(border / 2, border / 2, -border / 2, -border / 2), 5 - border / 2, 5 - border / 2);
    p.strokePath(inner, QPen(withAlpha(ink, 0.35), border));
    if (row.isConnector()) {
        const int size = symbolPixelSize(row.symbol);
        p.setFont(paint::font(paint::Face::mono, size, QFont::Bold));
        p.setPen(ink);
        p.drawText(tile, Qt::AlignCenter, QString::fromStdString(row.symbol));
    } else {
        const QSizeF glyph(24, 15);
        drawBlockGlyph(p, QRectF(tile.center() - QPointF(glyph.width() / 2, glyph.height() / 2), glyph), kind, ink);
    }
    p.restore();
}

// Where a block goes that is inserted without a pointer position: a fixed column by the kind's
// role, 80 for connectors without inputs, 560 for those with inputs, 300 for the rest, and 48
// below the lowest block. If that block ends at y 200, the new one starts at 248.
QPointF defaultPosition(BlockKind kind, const Diagram& diagram) {
    const KindInfo& row = info(kind);
    const double x = !row.isConnector() ? 300 : row.inputs.empty() ? 80 : 560;
    if (diagram.blocks.empty()) return {x, 120};
    // Blocks that lie nowhere (not finite) are below nothing; with only such blocks the
    // bottom edge of an empty plan counts.
    double maxY = -std::numeric_limits<double>::infinity();
    for (const Block& block : diagram.blocks) {
        const double bottom = Geo::frame(block).maxY();
        if (std::isfinite(bottom) && bottom > maxY) maxY = bottom;
    }
    // Reached with infinity only if no block had a finite bottom edge; y then becomes 40 + 48 =
    // 88, not the 120 of a diagram without blocks.
    if (!std::isfinite(maxY)) maxY = 40;
    return {x, maxY + 48};
}

// Tests the viewport in window coordinates before converting, so a point beside the canvas never
// becomes a diagram point. With origin (100, 100) and zoom 2, window point (500, 300) gives (200,
// 100). The result is not snapped here.
std::optional<QPointF> dropPoint(QPointF windowPoint, const QRectF& canvasViewport, QPointF canvasOrigin, double zoom) {
    if (!overCanvas(canvasViewport, windowPoint)) return std::nullopt;
    return diagramPoint(windowPoint, canvasOrigin, zoom);
}

}  // namespace library

namespace {

// Holds index(kind) as an int on kind rows. Section headers leave it unset, and that is how the
// two sorts of row are told apart.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kRowHeight = 32;
constexpr int kHeaderHeight = 28;
constexpr double kLeftPadding = 8;
constexpr QSizeF kTileSize{34, 24};
constexpr double kTileGap = 10;

// None for a header, an invalid index or a number outside the catalog. The lookup relies on
// allBlockKinds listing the kinds in the order of index(kind).
std::optional<BlockKind> kindOf(const QModelIndex& index) {
    const QVariant value = index.data(kKindRole);
    if (!value.isValid()) return std::nullopt;
    const int i = value.toInt();
    if (i < 0 || i >= static_cast<int>(kBlockKindCount)) return std::nullopt;
    return allBlockKinds()[static_cast<std::size_t>(i)];
}

// Draws section headers and kind rows; the list has no other decoration.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The two heights differ, which is why build switches uniform row heights off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), kindOf(index) ? kRowHeight : kHeaderHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRectF r = option.rect;
        // Dimming while simulating is the palette's opacity alone, not the disabled colours.
        const QColor text = option.palette.color(QPalette::Active, QPalette::Text);
        const std::optional<BlockKind> kind = kindOf(index);
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        if (!kind) {
            p->setFont(paint::font(paint::Face::sans, 11, QFont::Bold));
            p->setPen(withAlpha(text, 0.55));
            p->drawText(r.adjusted(kLeftPadding, 0, -kLeftPadding, -4), Qt::AlignLeft | Qt::AlignBottom,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        if (option.state & QStyle::State_MouseOver) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(option.palette.color(QPalette::Highlight), 0.12));
            p->drawRoundedRect(r.adjusted(4, 1, -4, -1), 5, 5);
        }
        // The tile is centred in the row's height: 24 in a row of 32 leaves 4 above and below.
        const QRectF tile(QPointF(r.left() + kLeftPadding, r.center().y() - kTileSize.height() / 2), kTileSize);
        library::paintTile(*p, tile, *kind);

        const double left = tile.right() + kTileGap;
        // The text starts 8 + 34 + 10 = 52 from the row's left edge and stops 4 before its right
        // edge, so a row 200 wide leaves 144. A row narrower than that would give a negative
        // width, hence the lower bound of 0.
        const QRectF textArea(left, r.top(), std::max(0.0, r.right() - left - 4), r.height());
        const QString title = QString::fromStdString(info(*kind).title);
        const QString sub = library::subtitle(*kind);
        const QFont& titleFont = paint::font(paint::Face::sans, 12);
        const QFontMetricsF& titleMetrics = paint::metrics(paint::Face::sans, 12);
        const QFontMetricsF& subMetrics = paint::metrics(paint::Face::mono, 10);
        const double spacing = 1;
        // Title and subtitle are centred as one block; without a subtitle neither its height nor
        // the spacing counts.
        const double height = titleMetrics.height() + (sub.isEmpty() ? 0 : spacing + subMetrics.height());
        const double top = r.center().y() - height / 2;
        p->setFont(titleFont);
        p->setPen(text);
        p->drawText(QRectF(left, top, textArea.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(title, Qt::ElideRight, textArea.width()));
        if (!sub.isEmpty()) {
            p->setFont(paint::font(paint::Face::mono, 10));
            p->setPen(withAlpha(text, 0.55));
            p->drawText(QRectF(left, top + titleMetrics.height() + spacing, textArea.width(), subMetrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(sub, Qt::ElideRight, textArea.width()));
        }
        p->restore();
    }
};

}  // namespace

LibraryView::LibraryView(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)), editor_(editor) {
    // Must come first: followSimulation below goes through showOpacity, which needs the search
    // field and the list. The fade must exist by then too, since followSimulation stops it.
    build();
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMilliseconds);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { showOpacity(value.toDouble()); });
    connect(&editor_, &EditorModel::simulatingChanged, this, [this] { followSimulation(); });
    followSimulation();
}

void LibraryView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 0, 0);
    layout->setSpacing(6);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Bausteine suchen"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    model_ = new QStandardItemModel(this);
    // Every category gets a top-level row, even one without kinds, in the order of allCategories.
    // shownSections turns the row number back into the category and depends on that order.
    for (Category category : allCategories()) {
        auto* section = new QStandardItem(library::sectionTitle(category));
        // Enabled is the only flag, so rows can be neither selected, edited nor dragged by the
        // view itself; eventFilter starts the drags.
        section->setFlags(Qt::ItemIsEnabled);
        for (BlockKind kind : allBlockKinds()) {
            if (info(kind).category != category) continue;
            auto* row = new QStandardItem(QString::fromStdString(info(kind).title));
            row->setFlags(Qt::ItemIsEnabled);
            row->setData(static_cast<int>(index(kind)), kKindRole);
            row->setData(library::tooltip(kind), Qt::ToolTipRole);
            section->appendRow(row);
        }
        model_->appendRow(section);
    }

    list_ = new QTreeView(this);
    list_->setModel(model_);
    // The view does not take ownership of a delegate, so the list is made its parent.
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setExpandsOnDoubleClick(false);
    list_->setIndentation(0);
    list_->setUniformRowHeights(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    // A sidebar: the list lies on the window's colour, not on a white field.
    list_->viewport()->setBackgroundRole(QPalette::Window);
    list_->setMouseTracking(true);
    list_->setDragEnabled(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has to follow the filling of the model, as only sections that exist are expanded. The user
    // cannot fold or unfold them, because expanding is switched off above.
    list_->expandAll();
    // A scroll area receives its mouse events on the viewport, so the filter sits there and not on
    // the list.
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);
    connect(list_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const std::optional<BlockKind> kind = kindOf(index)) insert(*kind);
    });
}

QString LibraryView::query() const { return search_->text(); }

// Goes through the search field, whose textChanged signal runs applyFilter when the text really
// changes.
void LibraryView::setQuery(const QString& query) { search_->setText(query); }

void LibraryView::applyFilter() {
    const QString query = this->query();
    const QModelIndex root;
    for (int s = 0; s < model_->rowCount(); ++s) {
        const QModelIndex section = model_->index(s, 0);
        bool any = false;
        for (int r = 0; r < model_->rowCount(section); ++r) {
            // The dereference relies on build having given each child row a valid kind.
            const bool visible = library::passes(*kindOf(model_->index(r, 0, section)), query);
            any = any || visible;
            // Hidden equal to visible means the row is in the wrong state: hidden though it
            // matches, or shown though it does not. Only those rows are touched, which spares the
            // list needless layout work while typing.
            if (list_->isRowHidden(r, section) == visible) list_->setRowHidden(r, section, !visible);
        }
        // The same test for the header, which stays as long as one of its rows matches.
        if (list_->isRowHidden(s, root) == any) list_->setRowHidden(s, root, !any);
    }
}

// Reads what the list really hides instead of running the filter again, so the result reflects the
// rows on display.
std::vector<library::Section> LibraryView::shownSections() const {
    std::vector<library::Section> sections;
    const QModelIndex root;
    for (int s = 0; s < model_->rowCount(); ++s) {
        if (list_->isRowHidden(s, root)) continue;
        const QModelIndex section = model_->index(s, 0);
        library::Section shown{allCategories()[static_cast<std::size_t>(s)], {}};
        for (int r = 0; r < model_->rowCount(section); ++r)
            if (!list_->isRowHidden(r, section)) shown.kinds.push_back(*kindOf(model_->index(r, 0, section)));
        sections.push_back(std::move(shown));
    }
    return sections;
}

// Searches the model, so it also finds rows the filter has hidden. An invalid index means the kind
// has no row.
QModelIndex LibraryView::indexOf(BlockKind kind) const {
    for (int s = 0; s < model_->rowCount(); ++s) {
        const QModelIndex section = model_->index(s, 0);
        for (int r = 0; r < model_->rowCount(section); ++r) {
            const QModelIndex row = model_->index(r, 0, section);
            if (kindOf(row) == kind) return row;
        }
    }
    return {};
}

// Called once by the constructor and then on each change of the simulation state.
void LibraryView::followSimulation() {
    const bool simulating = editor_.simulating();
    setEnabled(!simulating);
    // A press made before the change must not turn into a drag after it.
    pressedKind_.reset();
    const double target = simulating ? dimmedOpacity : 1.0;
    // A fade still running would go on writing its own values over the new target.
    fade_->stop();
    if (!isVisible()) {
        showOpacity(target);  // nobody watches: no fade
        return;
    }
    // Starts from the opacity now on display, so a change in the middle of a fade turns round
    // without a jump.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(target);
    fade_->start();
}

void LibraryView::showOpacity(double opacity) {
    opacity_ = opacity;
    // One effect on the whole palette would not reach the rows: Qt repaints the list's opaque
    // viewport by itself, past an ancestor's effect. So each part that paints gets its own; rows
    // added, filtered or restyled later are painted through it too. At full opacity the parts
    // go without, so scrolling while editing keeps its fast path.
    QWidget* const parts[] = {search_, list_->viewport(), list_->verticalScrollBar()};
    for (QWidget* part : parts) {
        if (opacity >= 1) {
            // Qt deletes the effect that is replaced, so nothing is left to free, and the next
            // dimming creates a new one.
            part->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
        // An effect from the previous step of the fade is reused; a new one is made only when the
        // part has none. setGraphicsEffect takes ownership of it.
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(part);
            part->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

// --- Adding kinds ---

void LibraryView::add(BlockKind kind, QPointF at) {
    // The editor works on a local diagram, and the binding receives the finished result in a
    // single set.
    Diagram diagram = diagram_.get();
    editor_.add(kind, at, diagram);
    diagram_.set(std::move(diagram));
}

// The position is worked out from the present diagram, so blocks inserted one after another land
// below each other and not on the same spot.
void LibraryView::insert(BlockKind kind) {
    if (editor_.simulating()) return;
    add(kind, library::defaultPosition(kind, diagram_.get()));
}

// Adds nothing when simulating, when the point is off the canvas or when the zoom is unusable. The
// preview is cleared in each of these cases as well.
void LibraryView::drop(BlockKind kind, QPointF windowPoint) {
    if (!editor_.simulating())
        if (const auto at = library::dropPoint(windowPoint, editor_.canvasViewport, editor_.canvasOrigin, editor_.zoom()))
            add(kind, *at);
    editor_.setLibraryDrag(std::nullopt);
}

// --- Dragging ---

std::optional<BlockKind> LibraryView::kindAt(QPoint viewportPoint) const {
    return kindOf(list_->indexAt(viewportPoint));
}

// Watches the viewport for a left press on a kind row followed by enough movement. Events are
// passed on as usual, except for the move that started a drag.
bool LibraryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !editor_.simulating()) {
            // A press on a header or on empty space stores no kind, so moving from there starts
            // nothing.
            pressedKind_ = kindAt(mouse->position().toPoint());
            pressPoint_ = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is measured in a straight line from the press: 3 across and 4 down count as
        // 5.
        if (pressedKind_ && (mouse->buttons() & Qt::LeftButton) &&
            QLineF(pressPoint_, mouse->position()).length() >= dragDistance) {
            const BlockKind kind = *pressedKind_;
            // Cleared before startDrag, which blocks until the drag is over; a move handled
            // meanwhile or afterwards cannot start a second one.
            pressedKind_.reset();
            startDrag(kind);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: pressedKind_.reset(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryView::startDrag(BlockKind kind) {
    if (editor_.simulating()) return;
    // Created on the heap with this view as parent, since Qt disposes of the drag object itself
    // once the drag is done.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, so the unique_ptr has to let go of it.
    drag->setMimeData(library::kindMimeData(kind).release());
    // The floating picture is the pointer itself while no view takes the kind (a cursor
    // picture is centred on the pointer); over the canvas the pointer turns into the copy
    // arrow and the canvas shows the block snapped where it would land. A drag picture would
    // stay on top of that preview and hide it.
    drag->setDragCursor(library::ghostPixmap(kind, devicePixelRatioF()), Qt::IgnoreAction);
    // Returns only when the drag has ended, which is what makes the clean-up below run at the
    // right time.
    drag->exec(Qt::CopyAction);
    // However the drag ended (dropped anywhere, cancelled), the canvas preview goes.
    editor_.setLibraryDrag(std::nullopt);
}

}  // namespace gatterbau
