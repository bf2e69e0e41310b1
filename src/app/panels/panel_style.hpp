#pragma once
// Looks the simulation panel and the truth-table sheet share: text sizes (one point is one
// pixel), the grey of secondary and tertiary texts and fills, section titles and tile captions.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "widgets/widget_style.hpp"

class QFrame;
class QIcon;
class QLabel;
class QScrollArea;
class QToolButton;
class QPainter;
class QPalette;
class QWidget;

namespace gatterbau::panel_style {

// Text sizes in pixels, in the widget's face or DejaVu Sans Mono.
inline constexpr int caption2Size = 10;
inline constexpr int captionSize = 11;
inline constexpr int calloutSize = 12;
inline constexpr int headlineSize = 13;
inline constexpr int title2Size = 17;
// The big numbers: simulated time, analog values.
inline constexpr int figureSize = 20;

QFont font(const QWidget* widget, int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
inline QFont caption2(const QWidget* w, QFont::Weight weight = QFont::Normal, bool mono = false) {
    return font(w, caption2Size, weight, mono);
}
inline QFont caption(const QWidget* w, QFont::Weight weight = QFont::Normal, bool mono = false) {
    return font(w, captionSize, weight, mono);
}
inline QFont callout(const QWidget* w, QFont::Weight weight = QFont::Normal, bool mono = false) {
    return font(w, calloutSize, weight, mono);
}
inline QFont figure(const QWidget* w) { return font(w, figureSize, QFont::Medium, true); }

// The grey of secondary texts; with an opacity, the same grey for fills and outlines.
QColor secondary(const QPalette& palette, double opacity = 1);
// Fainter than secondary: captions that only name a default.
QColor tertiary(const QPalette& palette);

// A one-pixel separator line in the palette's mid tone, between the panels and their parts.
QFrame* separator(Qt::Orientation orientation, QWidget* parent);

// A row or column of `widget` with the same margin on every side and `spacing`.
template <class Layout>
Layout* boxLayout(QWidget* widget, int margin, int spacing) {
    auto* layout = new Layout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

// A frameless strip that scrolls sideways without showing scroll bars; the wheel's vertical
// turns scroll it sideways too. Its content is resized to fill it.
QScrollArea* sidewaysStrip(QWidget* parent);

// One segment of a segmented picker: its text and, optionally, an icon beside it.
struct Segment {
    QString text;
    QString iconName;
};
// Fills `picker` with a row of checkable buttons of which one is checked at a time, named
// `accessibleName` for assistive tools; a click calls `chosen` with the segment's index. The
// caller checks the segment shown.
std::vector<QToolButton*> segmentedPicker(QWidget* picker, const QString& accessibleName,
                                          const std::vector<Segment>& segments,
                                          const std::function<void(std::size_t)>& chosen);

// A section's capitals ("EINGÄNGE"): caption-2, semibold, secondary, tracked by 0.6.
QLabel* sectionTitle(const QString& text, QWidget* parent);
// A tile's name (I3, Q1, AM2): caption, monospaced, semibold.
QLabel* tileName(const QString& text, QWidget* parent);
// The start of a document text that is worth laying out in a small place: measuring a comment
// of megabytes would stall every rebuild, and a few dozen characters fit at most. Whether it
// was cut is `cut.size() < text.size()`.
QString forMeasuring(const QString& text, qsizetype limit = 256);

// One line of caption-2 text in `tone`, plain text, cut with an ellipsis beyond `maxWidth`
// (no limit when 0).
QLabel* captionLine(const QString& text, widget_style::Tone tone, int maxWidth, QWidget* parent);

// A count as plain decimal digits, whatever the locale ("1234", never "1.234").
QString wholeNumber(std::int64_t value);

// A tooltip that shows `text` as it is: Qt would take a comment such as "<b>x" for rich text.
QString plainToolTip(const QString& text);

// Draws a picture of `size` at (0, 0) that `draw` paints, made once per `key` and pixel ratio
// and then copied: the panel repaints dozens of tiles a frame, and each antialiased fill of Qt's
// raster engine costs a hand-over to its thread pool. The key must name everything the picture
// depends on (state, appearance, palette colours).
void paintCached(QPainter& target, QSize size, const QString& key, const std::function<void(QPainter&)>& draw);

// Sets a label's text only when it changed: the panel refreshes 60 times a second, and an
// unchanged setText still costs a layout pass.
void setTextIfChanged(QLabel* label, const QString& text);

}  // namespace gatterbau::panel_style
