#include "widgets/live_text.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace gatterbau {

namespace {

constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
// The height a label measures a text in: far more than any live text takes.
constexpr int kTallEnough = 2000;

}  // namespace

void holdSize(QWidget* widget) {
    const QSize hint = widget->sizeHint();
    if (widget->minimumSize() != hint || widget->maximumSize() != hint) widget->setFixedSize(hint);
}

namespace {

// Whether two texts differ in digits only, each in the same place.
bool sameButDigits(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i].isDigit() && b[i].isDigit())) return false;
    return true;
}

// Whether the font's digits 0 to 9 share one advance, as in the fonts we carry; kept per font,
// as every frame asks.
bool evenDigits(const QFont& font) {
    static QHash<QFont, bool> known;
    if (const auto found = known.constFind(font); found != known.constEnd()) return *found;
    const QFontMetricsF fm(font);
    const double zero = fm.horizontalAdvance(QLatin1Char('0'));
    bool even = true;
    for (char digit = '1'; digit <= '9'; ++digit) even = even && fm.horizontalAdvance(QLatin1Char(digit)) == zero;
    known.insert(font, even);
    return even;
}

}  // namespace

void setLiveText(QLabel* label, const QString& text) {
    const QString old = label->text();
    if (old == text) return;
    label->setText(text);
    // A count going on: the held size fits, and measuring the text again is spared.
    const bool held = label->minimumSize() == label->maximumSize();
    if (!held || !sameButDigits(old, text) || !evenDigits(label->font())) holdSize(label);
}

WrappedLiveText::WrappedLiveText(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    measure();
}

void WrappedLiveText::setText(const QString& text) {
    if (text == text_) return;
    const int height = heightForWidth(width());
    const QSize hint = hint_;
    const QSize minimumHint = minimumHint_;
    text_ = text;
    measure();
    if (hint_ != hint || minimumHint_ != minimumHint || heightForWidth(width()) != height) updateGeometry();
    update();
}

// As QLabel measures plain text that wraps: at 80 average characters, then at half or a quarter
// of that while the text stays short and narrow.
QSize WrappedLiveText::sizeForWidth(int width) const {
    const QFontMetrics fm = fontMetrics();
    const int flags = kFlags & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const bool tryWidth = width < 0;
    if (tryWidth) width = std::min(fm.averageCharWidth() * 80, maximumSize().width());
    width = std::max(width, minimumWidth());
    QRect box = fm.boundingRect(0, 0, width, kTallEnough, flags, text_);
    if (tryWidth && box.height() < 4 * fm.lineSpacing() && box.width() > width / 2)
        box = fm.boundingRect(0, 0, width / 2, kTallEnough, flags, text_);
    if (tryWidth && box.height() < 2 * fm.lineSpacing() && box.width() > width / 4)
        box = fm.boundingRect(0, 0, width / 4, kTallEnough, flags, text_);
    const QMargins margins = contentsMargins();
    return (box.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom())).expandedTo(minimumSize());
}

void WrappedLiveText::measure() {
    hint_ = sizeForWidth(-1);
    minimumHint_ = QSize(sizeForWidth(0).width(), std::min(sizeForWidth(QWIDGETSIZE_MAX).height(), hint_.height()));
}

QSize WrappedLiveText::sizeHint() const { return hint_; }

QSize WrappedLiveText::minimumSizeHint() const { return minimumHint_; }

int WrappedLiveText::heightForWidth(int width) const { return sizeForWidth(width).height(); }

void WrappedLiveText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int direction = layoutDirection() == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft;
    style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), QFlag(kFlags)) | direction,
                          palette(), isEnabled(), text_, foregroundRole());
}

void WrappedLiveText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        updateGeometry();
    }
}

}  // namespace gatterbau
