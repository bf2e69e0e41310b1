/*
 * Supplies the panels with common fonts, colours, labels, a sideways scrolling strip, a segmented
 * picker and cached painting. The functions keep no state of their own; widgets they create go to
 * the parent the caller passes. Painted pictures lie in Qt's application-wide pixmap cache, so
 * callers of paintCached have to choose keys that cannot collide. Captions are shortened through
 * forMeasuring and hand their full text to plainToolTip.
 */
#include "panels/panel_style.hpp"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau::panel_style {

// Works on a copy, so the widget keeps its own font until the caller sets the result on it.
QFont font(const QWidget* widget, int pixelSize, QFont::Weight weight, bool monospaced) {
    QFont f = monospaced ? widget_style::mono(widget) : widget->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QColor secondary(const QPalette& palette, double opacity) {
    return withAlpha(widget_style::secondaryText(palette), opacity);
}

QColor tertiary(const QPalette& palette) { return secondary(palette, 0.6); }

QFrame* separator(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line takes the text colour, far too strong on a dark window.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

namespace {

// Turns the wheel's vertical turns into sideways scrolling.
class SidewaysWheel final : public QObject {
public:
    // The filter is a child of the area it scrolls, so the two are destroyed together and area_
    // stays valid for as long as the filter can be called.
    explicit SidewaysWheel(QScrollArea* area) : QObject(area), area_(area) {}

    // Returning true for a wheel event consumes it, so the area does not handle the same turn a
    // second time; other events pass through.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // A real sideways movement wins; the vertical turn counts when there is none.
        const int turn = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = area_->horizontalScrollBar();
        // A usual wheel notch of 120 moves three single steps: with a step of 20, 120 * 20 / 40 =
        // 60. Multiplying before the integer division keeps small touchpad turns from being lost
        // early. setValue holds the result within the bar's range.
        bar->setValue(bar->value() - turn * bar->singleStep() / 40);
        return true;
    }

private:
    QScrollArea* area_;
};

}  // namespace

// The hidden bars still keep range and position, which is what the wheel filter moves. The strip
// comes back without content; the caller sets the widget.
QScrollArea* sidewaysStrip(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    // Wheel events reach the viewport first, so the filter sits there and not on the area.
    area->viewport()->installEventFilter(new SidewaysWheel(area));
    return area;
}

// The group is exclusive, so checking one button releases the others. No button starts checked:
// the caller checks one in the returned list, which has the order of `segments`. Doing so does not
// run `chosen`, as setChecked emits no clicked; a click on the segment already checked does run
// it.
std::vector<QToolButton*> segmentedPicker(QWidget* picker, const QString& accessibleName,
                                          const std::vector<Segment>& segments,
                                          const std::function<void(std::size_t)>& chosen) {
    picker->setAccessibleName(accessibleName);
    auto* row = boxLayout<QHBoxLayout>(picker, 0, 0);
    auto* group = new QButtonGroup(picker);
    std::vector<QToolButton*> buttons;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton(picker);
        button->setText(segments[i].text);
        if (!segments[i].iconName.isEmpty()) {
            widget_style::showIcon(button, segments[i].iconName);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Reachable by Tab, but a mouse click leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        group->addButton(button);
        row->addWidget(button);
        // Captures a copy of `chosen`, because the caller's function may be gone by the time of a
        // click.
        QObject::connect(button, &QToolButton::clicked, picker, [chosen, i] { chosen(i); });
        buttons.push_back(button);
    }
    return buttons;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    QLabel* label = widget_style::plainLabel(text, parent);
    QFont f = caption2(label, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    widget_style::makeSecondary(label);
    return label;
}

QLabel* tileName(const QString& text, QWidget* parent) {
    QLabel* label = widget_style::plainLabel(text, parent);
    label->setFont(caption(label, QFont::DemiBold, true));
    return label;
}

// Counts UTF-16 units and needs a limit of at least 1. With a limit of 10 and the first half of a
// pair at index 9, it keeps 9 units.
QString forMeasuring(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // Never between the two halves of a character beyond the first plane.
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

// A maxWidth of 0 or less shows the text unshortened and without a tooltip.
QLabel* captionLine(const QString& text, widget_style::Tone tone, int maxWidth, QWidget* parent) {
    QLabel* label = widget_style::plainLabel(QString(), parent);
    label->setFont(caption2(label));
    widget_style::setTextColour(label, std::move(tone));
    if (maxWidth > 0) {
        label->setMaximumWidth(maxWidth);
        // Only the beginning is measured, so a very long comment costs little. The ellipsis added
        // after a cut marks the missing rest even if the beginning fits the width, and makes the
        // shown text differ, which brings the tooltip.
        QString measured = forMeasuring(text);
        if (measured.size() < text.size()) measured += QChar(0x2026);
        label->setText(QFontMetrics(label->font()).elidedText(measured, Qt::ElideRight, maxWidth));
        if (label->text() != text) label->setToolTip(plainToolTip(text));
    } else {
        label->setText(text);
    }
    return label;
}

QString wholeNumber(std::int64_t value) { return QString::fromStdString(numberText(value)); }

// Qt renders a tooltip that looks like markup as rich text, so "<b>Pump</b>" would lose its tags.
// Such text is escaped, and pre-wrap keeps its line breaks.
QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// `draw` paints in logical coordinates from 0,0 to `size` and runs on a cache miss alone, so its
// result may depend on nothing the key leaves out. The size is not added to the key either.
void paintCached(QPainter& target, QSize size, const QString& key, const std::function<void(QPainter&)>& draw) {
    // The scale of the device painted on: a screen's pixel ratio, or that of a larger picture.
    const QTransform scale = target.deviceTransform();
    // The hypotenuse gives the scale even under rotation. Rounding to quarters keeps nearly equal
    // scales from each storing a picture: 1.3 becomes 1.25, and anything below 1 becomes 1.
    const qreal ratio = std::max(1.0, std::round(std::hypot(scale.m11(), scale.m12()) * 4) / 4);
    const QString fullKey = key + QLatin1Char('@') + QString::number(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(fullKey, &picture)) {
        // At a ratio of 1.25 a 40 × 40 picture gets 50 × 50 pixels; the pixel ratio set next lets
        // `draw` go on counting in 40 × 40.
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, so it is cleared before drawing.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        draw(painter);
        // Painting must have ended before the pixmap is shared with the cache.
        painter.end();
        QPixmapCache::insert(fullKey, picture);
    }
    target.drawPixmap(0, 0, picture);
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace gatterbau::panel_style
