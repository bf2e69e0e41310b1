#pragma once
// The look the window's widgets share around the canvas (inspector, simulation panel, sheets,
// bars): icons and greys that follow the appearance, sizes and faces, plain labels and forms.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

#include "theme/theme.hpp"

class QAbstractButton;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPalette;

namespace gatterbau::widget_style {

// A colour worked out from the palette a widget inherits.
using Tone = std::function<QColor(const QPalette&)>;

// Runs `apply` now and again after every change of the widget's palette, style or theme: what
// it works out from the palette or the icon set follows a switch of the system appearance in an
// open window. A later call with the same `key` replaces the earlier `apply`.
void follow(QWidget* widget, const char* key, std::function<void()> apply);

// A themed icon by its freedesktop name, or its symbolic variant when the theme has only that,
// from the icon set for the appearance now.
QIcon icon(const QString& name);
// Shows `icon(name)` on a label at `side` pixels, tinted in `tone` when given, and again in the
// new set after a switch of the appearance.
void showIcon(QLabel* label, const QString& name, int side, Tone tone = {});
// Gives a button `icon(name)`, and again in the new set after a switch of the appearance.
void showIcon(QAbstractButton* button, const QString& name);
// `icon` at `size` drawn in one colour: white on a filled button, grey for a hint.
QPixmap tintedIcon(const QIcon& icon, QSize size, const QColor& colour, qreal devicePixelRatio);
// The palette's grey for secondary text: hints, labels, help texts.
QColor secondaryText(const QPalette& palette);
// The widget's text colour, worked out again after every palette change.
void setTextColour(QWidget* widget, Tone tone);
void setTextColour(QWidget* widget, DynColor colour);
// The secondary grey as the widget's text colour, following the palette.
void makeSecondary(QWidget* widget);
// The widget's font in DejaVu Sans Mono, the face the diagram draws with: digits of equal width.
QFont mono(const QWidget* widget);
// The widget's font `points` larger (negative: smaller), in the monospaced face if asked.
QFont sized(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A label showing `text` as plain text, never guessed rich text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A line edit for stored text of any length: the default cap of 32767 characters would cut a
// longer text at the first keystroke.
QLineEdit* textField(QWidget* parent);
// The form of a section: labels on the leading side, and a field goes under its label when the
// two do not fit side by side, so that no row asks for more than the column's width.
QFormLayout* form(QWidget* section);

// Plain text that wraps to its width between words and, where one word alone is wider than a
// line, inside that word: block titles are long German compounds ("Analogwertdifferenzschalter")
// that a QLabel would not break.
class WrappingLabel final : public QWidget {
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
};

}  // namespace gatterbau::widget_style
