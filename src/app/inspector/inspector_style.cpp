#include "inspector/inspector_style.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <limits>

#include "fonts/bundled_fonts.hpp"

namespace gatterbau::inspector_style {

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

}  // namespace gatterbau::inspector_style
