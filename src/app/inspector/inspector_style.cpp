/*
 * Supplies the fonts, colours, icons and preconfigured widgets for the inspector's look, plus a
 * label that wraps its text anywhere if it must. The helpers derive fonts and colours from the
 * widget they are given, so they follow its current font and palette at the time of the call.
 * WrappingLabel measures and paints through the same layout function, which keeps the height it
 * asks for equal to the height it draws.
 */
#include "inspector/inspector_style.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fonts/bundled_fonts.hpp"

namespace gatterbau::inspector_style {

// Some themes carry only the symbolic variant of an icon. The result is a null icon when the theme
// has neither.
QIcon icon(const QString& name) {
    QIcon found = QIcon::fromTheme(name);
    if (found.isNull()) found = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
    return found;
}

QPixmap tintedIcon(const QIcon& icon, QSize size, const QColor& colour, qreal devicePixelRatio) {
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    if (pixmap.isNull()) return pixmap;
    QPainter p(&pixmap);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the icon's alpha and replaces its colour. The painter works in
    // device-independent units: a pixmap of 48 × 48 pixels at ratio 2 is filled with a 24 × 24
    // rectangle.
    p.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), colour);
    return pixmap;
}

QColor secondaryText(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void makeSecondary(QWidget* widget) { setTextColour(widget, secondaryText(widget->palette())); }

QFont mono(const QWidget* widget) {
    QFont font = widget->font();
    font.setFamilies({fonts::monoFamily()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// `points` is a difference from the widget's own size: 10 pt with -1 gives 9 pt, never below 6. A
// font set in pixels reports no point size, so the step is converted at 4/3 pixels a point and
// truncated: -2 becomes -2 pixels.
QFont sized(const QWidget* widget, double points, QFont::Weight weight, bool monospaced) {
    QFont font = monospaced ? mono(widget) : widget->font();
    const QFont& base = widget->font();
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, base.pointSizeF() + points));
    else
        font.setPixelSize(std::max(8, base.pixelSize() + static_cast<int>(points * 4 / 3)));
    font.setWeight(weight);
    return font;
}

// QLabel guesses the format by default; as plain text, "<b>" in a name is shown literally.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLineEdit* textField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // QLineEdit cuts text at 32767 characters by default, and an edit would then store the
    // shortened text.
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

QFormLayout* form(QWidget* section) {
    auto* layout = new QFormLayout(section);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return layout;
}

namespace {

// Lays `text` out in lines of at most `width`; returns the height they take.
double layOut(QTextLayout& layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Leading goes between lines only, so the last one is taken off again: three lines of 15 with
    // leading 2 add up to 51 and return 49.
    const double leading = QFontMetricsF(layout.font()).leading();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    return y - leading;
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and a wrapped title would get the
    // height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_), metrics.height()};
}

QSize WrappingLabel::minimumSizeHint() const {
    // A few characters a line; narrower, a title would read one letter a line.
    const QFontMetrics metrics(font());
    // A text shorter than four average characters asks for no more than its own width.
    return {std::min(sizeHint().width(), 4 * metrics.averageCharWidth()), metrics.height()};
}

int WrappingLabel::heightForWidth(int width) const {
    QTextLayout layout(text_, font());
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QTextLayout layout(text_, font());
    layOut(layout, width());
    QPainter painter(this);
    // The text is drawn by hand, so the greyed colour of a disabled widget has to be chosen here.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
}

void WrappingLabel::changeEvent(QEvent* event) {
    // The size hints depend on the font; the parent layout has to be told to ask for them again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace gatterbau::inspector_style
