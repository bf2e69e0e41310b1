/*
 * Shows the outputs and flags of a plan as a row of tiles and fills them with the simulator's
 * values. setDiagram reduces the plan to two lists of what the tiles display, and rebuild makes
 * new widgets when those lists differ from the ones on show. refresh then reads the simulator by
 * address, both on the editor model's frameChanged and at the end of rebuild. The widget vectors
 * share their indices with the two lists, so lists and widgets have to change together. The lamp
 * and figure widgets compare a new value with the one they hold and skip the repaint when nothing
 * visible differs.
 */
#include "panels/outputs_view.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "export/terminal_list.hpp"
#include "model/format.hpp"
#include "paint/paint_style.hpp"
#include "panels/panel_style.hpp"
#include "pictograms/pictograms.hpp"
#include "theme/theme.hpp"
#include "widgets/field_editors.hpp"

namespace gatterbau {

namespace {

// Pixels between number and bar. The constructor's fixed height and paintEvent both count on it;
// if they disagreed, the bar would be cut off or float.
constexpr int kFigureBarGap = 4;
constexpr int kCaptionWidth = 70;

// Goes through the diagram once, so the order of `kinds` has no influence on the order of the
// result.
std::vector<Block> ofKinds(const Diagram& diagram, std::initializer_list<BlockKind> kinds) {
    std::vector<Block> picked;
    for (const Block& block : diagram.blocks)
        if (std::find(kinds.begin(), kinds.end(), block.kind) != kinds.end()) picked.push_back(block);
    return unique(picked);
}

}  // namespace

// --- OutputLamp ---

OutputLamp::OutputLamp(int glyphSize, QWidget* parent) : QWidget(parent), glyphSize_(glyphSize) {
    setFixedSize(frameSize, frameSize);
}

// refresh calls this for each lamp on every frame, so an unchanged state has to leave before
// update().
void OutputLamp::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void OutputLamp::paintEvent(QPaintEvent*) {
    // A lit lamp's glow is a costly gradient, and dozens of flags may blink every frame.
    QPainter target(this);
    const Appearance appearance = Theme::current();
    // The key must name whatever the drawing depends on, or a picture of another state would come
    // out of the cache. A lit lamp of size 22 in the dark appearance gets
    // "gatterbau-output-lamp-22-1-1"; paintCached appends the scale itself.
    const QString key = QStringLiteral("gatterbau-output-lamp-%1-%2-%3")
                            .arg(glyphSize_)
                            .arg(on_ ? 1 : 0)
                            .arg(appearance == Appearance::dark ? 1 : 0);
    panel_style::paintCached(target, QSize(frameSize, frameSize), key, [&](QPainter& painter) {
        // Centres the glyph in the frame: size 30 leaves 5 on each side, size 22 leaves 9.
        const double inset = (frameSize - glyphSize_) / 2.0;
        drawLampGlyph(painter, QRectF(inset, inset, glyphSize_, glyphSize_), on_, appearance);
    });
}

// --- AnalogFigure ---

AnalogFigure::AnalogFigure(QWidget* parent) : QWidget(parent), text_(text(0)) {
    // The font is set before anything is measured, because the height, the first width and the
    // later widths in setValue are all taken from font().
    setFont(panel_style::figure(this));
    const QFontMetrics metrics(font());
    setFixedHeight(metrics.height() + kFigureBarGap + barHeight);
    width_ = std::max(barWidth, metrics.horizontalAdvance(text_));
    setFixedWidth(width_);
}

QString AnalogFigure::text(double value) { return QString::fromStdString(Format::num(value, 0)); }

double AnalogFigure::fraction(double value) { return fields::clamped(value, 0, fullScale) / fullScale; }

// Number and bar are compared separately, since one can change without the other. From 1200 to
// 1300 the text changes while the bar stays full; from 250 to 250.3 the text stays and the bar
// moves a little.
void AnalogFigure::setValue(double value) {
    QString shown = text(value);
    const double filled = fraction(value);
    if (shown == text_ && filled == fraction_) return;
    if (shown != text_) {
        // A monospaced figure changes width only with its number of characters.
        const int width = std::max(barWidth, QFontMetrics(font()).horizontalAdvance(shown));
        // A new fixed width makes the surrounding layout run again, so it is set just when the
        // width really differs, not for each new number.
        if (width != width_) {
            width_ = width;
            setFixedWidth(width_);
        }
        text_ = std::move(shown);
    }
    fraction_ = filled;
    update();
}

QSize AnalogFigure::sizeHint() const { return {width_, height()}; }

void AnalogFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Theme::analog();
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(tint);
    // The point given to drawText lies on the baseline; moving it down by the ascent puts the top
    // of the line at the widget's top edge.
    painter.drawText(QPointF(0, metrics.ascent()), text_);

    // A thin rounded track with the filled part over it, as a tinted progress bar looks.
    const QRectF track(0, metrics.height() + kFigureBarGap, barWidth, barHeight);
    const double radius = barHeight / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel_style::secondary(palette(), 0.2));
    painter.drawRoundedRect(track, radius, radius);
    // The fill is a plain rectangle cut by the track's outline: its left end follows the rounding
    // and its right edge stays straight, even when it is narrower than the radius. A fraction of
    // 0.5 fills 45 of the 90 pixels.
    if (fraction_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        painter.setClipPath(clip);
        painter.setBrush(tint);
        painter.drawRect(QRectF(track.left(), track.top(), track.width() * fraction_, track.height()));
    }
}

// --- OutputsView ---

OutputsView::OutputsView(EditorModel& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(panel_style::sectionTitle(QStringLiteral("AUSGÄNGE & MERKER"), this), 0, Qt::AlignLeft);
    setVisible(false);  // nothing to show until a plan with outputs arrives
    // A frame that arrives before the first setDiagram is harmless to refresh, as both widget
    // vectors are still empty.
    connect(&editor_, &EditorModel::frameChanged, this, &OutputsView::refresh);
}

int OutputsView::lampSize(BlockKind kind) { return kind == BlockKind::flag ? 22 : 30; }

void OutputsView::setDiagram(const Diagram& diagram) {
    // Value tiles show no comment, so it takes no part in their comparison.
    const auto shown = [](const std::vector<Block>& blocks, bool captioned) {
        std::vector<Shown> list;
        list.reserve(blocks.size());
        for (const Block& block : blocks) {
            std::string caption;
            if (captioned) caption = !block.comment.empty() ? block.comment
                                     : block.kind == BlockKind::flag ? "Merker"
                                                                      : "Ausgang";
            // A block without an address is listed with an empty one and still gets its tile,
            // which keeps the indices in step.
            list.push_back({block.kind, block.address().value_or(std::string()), block.label(), std::move(caption)});
        }
        return list;
    };
    auto digital = shown(ofKinds(diagram, {BlockKind::output, BlockKind::flag, BlockKind::netOutput}), true);
    auto analog =
        shown(ofKinds(diagram, {BlockKind::analogOutput, BlockKind::analogFlag, BlockKind::netAnalogOutput}), false);
    // The test of row_ lets the first call through even for a plan without outputs, whose empty
    // lists would equal the initial ones.
    if (row_ && digital == digital_ && analog == analog_) return;
    digital_ = std::move(digital);
    analog_ = std::move(analog);
    rebuild();
}

// Deleting the row also deletes the lamps and figures inside it, so the vectors that point to them
// are emptied before anything can use them again. On the first call row_ is null and the delete
// does nothing.
void OutputsView::rebuild() {
    delete row_;
    row_ = nullptr;
    lamps_.clear();
    figures_.clear();

    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const Shown& shown : digital_) {
        auto* tile = new QWidget(row_);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* lamp = new OutputLamp(lampSize(shown.kind), tile);
        column->addWidget(lamp, 0, Qt::AlignHCenter);
        column->addWidget(panel_style::tileName(QString::fromStdString(shown.label), tile), 0, Qt::AlignHCenter);
        // A comment may hold line breaks; the tile gives it one line.
        column->addWidget(panel_style::captionLine(paint::oneLine(shown.caption),
                                                   widget_style::secondaryText, kCaptionWidth, tile),
                          0, Qt::AlignHCenter);
        row->addWidget(tile, 0, Qt::AlignTop);
        // Pushed in the order of digital_, which is how refresh finds a lamp's address by its
        // index.
        lamps_.push_back(lamp);
    }
    for (const Shown& shown : analog_) {
        auto* tile = new QWidget(row_);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(panel_style::tileName(QString::fromStdString(shown.label), tile), 0, Qt::AlignLeft);
        auto* figure = new AnalogFigure(tile);
        column->addWidget(figure, 0, Qt::AlignLeft);
        row->addWidget(tile, 0, Qt::AlignTop);
        figures_.push_back(figure);
    }
    // The cast relies on the constructor having installed a QVBoxLayout; QLayout itself offers no
    // addWidget with stretch and alignment.
    static_cast<QVBoxLayout*>(layout())->addWidget(row_, 0, Qt::AlignLeft);
    // Without tiles the whole section goes, its title included.
    setVisible(!digital_.empty() || !analog_.empty());
    // New lamps start dark and new figures at 0; reading the simulator here spares them waiting
    // for the next frame.
    refresh();
}

// With no simulator the lamps go dark and the figures return to 0. A lamp is lit by a value above
// 0.
void OutputsView::refresh() {
    const Simulator* sim = editor_.simCore();
    for (std::size_t i = 0; i < lamps_.size(); ++i) lamps_[i]->setOn(sim && sim->value(digital_[i].address) > 0);
    for (std::size_t i = 0; i < figures_.size(); ++i) figures_[i]->setValue(sim ? sim->value(analog_[i].address) : 0);
}

}  // namespace gatterbau
