/*
 * Ties the looks of widgets to events: a callback handed to `follow` runs at once and then on each
 * palette, style or theme change, from an event filter that lives as a child of the widget. The
 * icon and text colour setters are such callbacks, so they look up names and colours anew in each
 * run. The font helpers work out a plain value from the widget's font at the call and do not
 * follow it later. `WrappingLabel` measures and paints through the same `layOut`, so the height it
 * reports to its layout is the height its lines take.
 */
#include "widgets/widget_style.hpp"

#include <QAbstractButton>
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

namespace gatterbau::widget_style {

namespace {

// Runs one widget's `apply` on the changes that can alter what it works out from the palette.
class Follower final : public QObject {
public:
    Follower(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }
    void setApply(std::function<void()> apply) { apply_ = std::move(apply); }
    void run() {
        // Setting a colour inside `apply` sends the next palette change.
        if (running_) return;
        running_ = true;
        apply_();
        running_ = false;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::ThemeChange) run();
        // The event is only watched; returning true would keep it from the widget itself.
        return false;
    }

private:
    std::function<void()> apply_;
    bool running_ = false;
};

}  // namespace

void follow(QWidget* widget, const char* key, std::function<void()> apply) {
    const QString name = QStringLiteral("follow:") + QLatin1String(key);
    // `Follower` declares no Q_OBJECT, so the search can't tell it from another QObject: the cast
    // rests on the "follow:" prefix being used for followers alone. Direct children only, or a
    // nested widget's follower with the same key would be taken over.
    auto* follower = widget->findChild<Follower*>(name, Qt::FindDirectChildrenOnly);
    if (follower == nullptr) {
        follower = new Follower(widget, std::move(apply));
        follower->setObjectName(name);
    } else {
        follower->setApply(std::move(apply));
    }
    follower->run();
}

QIcon icon(const QString& name) {
    Theme::useIconsForAppearance();
    QIcon found = QIcon::fromTheme(name);
    // When the symbolic name is absent too, the result is a null icon.
    if (found.isNull()) found = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
    return found;
}

QPixmap tintedIcon(const QIcon& icon, QSize size, const QColor& colour, qreal devicePixelRatio) {
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    if (pixmap.isNull()) return pixmap;
    QPainter p(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colours, so the shape and its smooth edges
    // survive the fill.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter counts in logical units: at ratio 2 a 16 by 16 icon has 32 by 32 pixels, and a
    // 16 by 16 rectangle covers them.
    p.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), colour);
    return pixmap;
}

QColor secondaryText(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void showIcon(QLabel* label, const QString& name, int side, Tone tone) {
    follow(label, "icon", [label, name, side, tone = std::move(tone)] {
        // Looked up inside the callback, since a captured QIcon would stay with the old set.
        const QIcon found = icon(name);
        label->setPixmap(tone ? tintedIcon(found, QSize(side, side), tone(label->palette()), label->devicePixelRatioF())
                              : found.pixmap(QSize(side, side), label->devicePixelRatioF()));
    });
}

void showIcon(QAbstractButton* button, const QString& name) {
    follow(button, "icon", [button, name] { button->setIcon(icon(name)); });
}

void setTextColour(QWidget* widget, Tone tone) {
    follow(widget, "text", [widget, tone = std::move(tone)] {
        // Only the text colour is the widget's own; every other role stays inherited, so `tone`
        // reads the palette in force.
        QPalette palette = widget->palette();
        // `tone` must not derive its colour from WindowText: from the second run on it would be
        // handed its own earlier result.
        palette.setColor(QPalette::WindowText, tone(palette));
        widget->setPalette(palette);
    });
}

void setTextColour(QWidget* widget, DynColor colour) {
    setTextColour(widget, [colour](const QPalette&) { return colour(); });
}

// Shares the key "text" with `setTextColour`, so whichever is called last wins.
void makeSecondary(QWidget* widget) { setTextColour(widget, secondaryText); }

QFont mono(const QWidget* widget) {
    QFont font = widget->font();
    font.setFamilies({fonts::monoFamily()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont sized(const QWidget* widget, double points, QFont::Weight weight, bool monospaced) {
    QFont font = monospaced ? mono(widget) : widget->font();
    const QFont& base = widget->font();
    // A font set in pixels reports a point size of -1; the offset is then turned into pixels, 3
    // points giving 4. Both ways have a floor: 9 points with an offset of -4 ends at 6, not 5.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, base.pointSizeF() + points));
    else
        font.setPixelSize(std::max(8, base.pixelSize() + static_cast<int>(points * 4 / 3)));
    font.setWeight(weight);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLineEdit* textField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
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
    const double leading = QFontMetricsF(layout.font()).leading();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    // Leading goes between lines, not below the last: three lines of 15 with a leading of 2 take
    // 49.
    return y - leading;
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
    // A text shorter than four average characters asks for just its own width.
    return {std::min(sizeHint().width(), 4 * metrics.averageCharWidth()), metrics.height()};
}

int WrappingLabel::heightForWidth(int width) const {
    QTextLayout layout(text_, font());
    // Rounded up, as a height of 48.2 cut to 48 would clip the last line.
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QTextLayout layout(text_, font());
    layOut(layout, width());
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
}

void WrappingLabel::changeEvent(QEvent* event) {
    // The hints are computed from the font on each call, but the parent layout keeps earlier
    // answers until told to ask again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace gatterbau::widget_style
