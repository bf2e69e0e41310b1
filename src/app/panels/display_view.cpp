/*
 * Emulates the device's text display: a painted screen with a row of keys below. On each frame
 * signal refresh() reads the simulator into a DisplayContent, which holds either the front
 * message's lines or the clock, and DisplayScreen repaints when that content differs from the
 * last. Cursor keys write 1 and 0 to their addresses through the editor model, and OK acknowledges
 * the front message. The plan has to arrive through setDiagram(), as messages are known to the
 * simulator by id and their blocks are looked up in that copy.
 */
#include "panels/display_view.hpp"

#include <limits>

#include <QDate>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/format.hpp"
#include "panels/panel_style.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace gatterbau {

namespace {

constexpr double kCornerRadius = 6;
constexpr double kBorderWidth = 2;
constexpr int kTextPadding = 8;
constexpr int kLineSpacing = 1;
constexpr int kBadgeInset = 6;
constexpr int kBadgePadding = 4;
// Room around the screen for its shadow (radius 3, one point down).
constexpr int kShadowSide = 3;
// The shadow reaches 3 points out and lies one lower, which leaves 3 - 1 = 2 above the screen and
// 3 + 1 = 4 below.
constexpr int kShadowTop = 2;
constexpr int kShadowBottom = 4;

constexpr double kMinStepPeriod = 0.1;
constexpr std::int64_t kLineTickerHalf = 10;  // steps per half of a line ticker's cycle
constexpr int kLineTickerMode = 2;
constexpr std::string_view kTickerGap = "   ";

// Weekday names by the calendar's numbering, 1 Sunday ... 7 Saturday.
const std::array<QString, 7> kWeekdays = {
    QStringLiteral("Sonntag"),  QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
    QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
};

// The locale's short date pattern with a two-digit day and month and the full year.
QString fullDatePattern(const QLocale& locale) {
    // Goes through the pattern in runs of one character: "M/d/yy" becomes "MM/dd/yyyy". Runs of
    // three or more d stand for weekday names and are copied like separators.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {  // a quoted literal, copied with its quotes
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            // A quote that is never closed takes the rest of the pattern, so the loop still moves
            // on and ends.
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (c == u'y')
            out += QStringLiteral("yyyy");
        else if (c == u'M' || (c == u'd' && run <= 2))  // the month as a number, never its name
            out += QString(2, c);
        else
            out += pattern.mid(i, run);
        i += run;
    }
    return out;
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

// --- DisplayScreen ---

DisplayScreen::DisplayScreen(QWidget* parent) : QWidget(parent) {
    setFixedSize(width + 2 * kShadowSide, height + kShadowTop + kShadowBottom);
    textFont_ = panel_style::caption(this, QFont::Medium, true);
    badgeFont_ = panel_style::font(this, 9, QFont::Bold, true);
    // A default QColor is invalid; this gives the glass a colour to be painted in until the first
    // content arrives.
    content_.backlight = DisplayView::backlight(nullptr);
}

QRectF DisplayScreen::screenRect() { return {kShadowSide, kShadowTop, width, height}; }

void DisplayScreen::setContent(DisplayContent content) {
    if (content == content_) return;
    content_ = std::move(content);
    update();
}

void DisplayScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF screen = screenRect();
    const QColor light = content_.backlight;
    // The lit glass changes only with the backlight, the text on it every frame.
    panel_style::paintCached(painter, size(), QStringLiteral("gatterbau-display-%1").arg(light.rgba()),
                             [&](QPainter& glass) {
        // The cache key names the backlight alone, as everything else drawn in here is constant.
        // Anything that varies and is added here has to join the key.
        glass.setRenderHint(QPainter::Antialiasing);
        // Shadow: three faint rings one point down, together black at 0.15 under the edge.
        glass.setPen(Qt::NoPen);
        // The rings lie on top of each other: the outermost point of the shadow gets one layer of
        // 0.05, the innermost all three, which makes it fade outwards.
        for (int spread = kShadowSide; spread >= 1; --spread) {
            glass.setBrush(QColor::fromRgbF(0, 0, 0, 0.05f));
            const QRectF ring = screen.adjusted(-spread, -spread, spread, spread).translated(0, 1);
            glass.drawRoundedRect(ring, kCornerRadius + spread, kCornerRadius + spread);
        }
        // Backlight as a soft vertical gradient of its colour.
        QLinearGradient gradient(screen.topLeft(), screen.bottomLeft());
        gradient.setColorAt(0, light.lighter(107));
        gradient.setColorAt(1, light.darker(107));
        glass.setBrush(gradient);
        glass.drawRoundedRect(screen, kCornerRadius, kCornerRadius);
        // Border inside the edge.
        const double half = kBorderWidth / 2;
        glass.setBrush(Qt::NoBrush);
        glass.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), kBorderWidth));
        glass.drawRoundedRect(screen.adjusted(half, half, -half, -half), kCornerRadius - half, kCornerRadius - half);
    });
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setClipRect(screen);
    painter.setFont(textFont_);
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.82f));
    const QFontMetricsF text(textFont_);
    // drawText() at a point takes the baseline, not the top, hence the ascent.
    double baseline = screen.top() + kTextPadding + text.ascent();
    for (const QString& line : content_.lines) {
        painter.drawText(QPointF(screen.left() + kTextPadding, baseline), line);
        baseline += text.height() + kLineSpacing;
    }

    if (content_.badge > 0) {
        const QString digits = panel_style::wholeNumber(std::int64_t{content_.badge});
        const QFontMetricsF badge(badgeFont_);
        const double w = badge.horizontalAdvance(digits) + 2 * kBadgePadding;
        const double h = badge.height();
        // Anchored at the right, so a longer number widens the badge to the left.
        const QRectF capsule(screen.right() - kBadgeInset - w, screen.top() + kBadgeInset, w, h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.75f));
        painter.drawRoundedRect(capsule, h / 2, h / 2);
        painter.setFont(badgeFont_);
        painter.setPen(light);
        painter.drawText(capsule, Qt::AlignCenter, digits);
    }
}

// --- HoldKey ---

HoldKey::HoldKey(EditorModel& editor, const QString& symbol, std::string address, QWidget* parent)
    : QWidget(parent), editor_(editor), symbol_(symbol), address_(std::move(address)) {
    setFixedSize(18, 16);
    setFont(panel_style::caption2(this, QFont::DemiBold));
    setToolTip(QStringLiteral("Cursortaste ") + symbol_);
}

void HoldKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panel_style::secondary(palette(), 0.18));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, symbol_);
}

void HoldKey::hold() {
    // Held keys are set once: a value already on stays untouched by further moves.
    const Simulator* sim = editor_.simCore();
    // Without a simulator there is no value to read back, and each press or move is passed on.
    if (sim && sim->value(address_) != 0) return;
    editor_.setInput(address_, 1);
}

void HoldKey::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    hold();
}

void HoldKey::mouseMoveEvent(QMouseEvent* event) {
    // A move carries its held buttons in buttons(), while button() is empty for it. If the input
    // fell back to 0 while the key is down, the next move sets it again.
    if (event->buttons() & Qt::LeftButton) hold();
}

void HoldKey::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press, so the input returns to 0 even when
    // the pointer has left the key.
    editor_.setInput(address_, 0);
}

// --- DisplayView ---

DisplayView::DisplayView(EditorModel& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The screen widget already ends in 4 points of shadow; 4 more give a visible gap of 8.
    column->setSpacing(8 - kShadowBottom);
    screen_ = new DisplayScreen(this);
    column->addWidget(screen_, 0, Qt::AlignHCenter);

    auto* keys = new QHBoxLayout;
    keys->setSpacing(6);
    const auto button = [this](const QString& text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setFont(panel_style::caption2(b, QFont::DemiBold));
        // Without focus on click, the keyboard stays with whatever had it.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    QToolButton* esc = button(QStringLiteral("ESC"));
    esc->setObjectName(QStringLiteral("esc"));
    keys->addWidget(esc, 0, Qt::AlignVCenter);
    for (const char* symbol : {"◄", "▲", "▼", "►"})
        keys->addWidget(new HoldKey(editor_, QString::fromUtf8(symbol), std::string("C:C") + symbol, this), 0,
                        Qt::AlignVCenter);
    QToolButton* ok = button(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    connect(ok, &QToolButton::clicked, this, &DisplayView::acknowledgeShown);
    keys->addWidget(ok, 0, Qt::AlignVCenter);
    column->addLayout(keys);
    column->setAlignment(keys, Qt::AlignHCenter);

    connect(&editor_, &EditorModel::frameChanged, this, &DisplayView::refresh);
    // Fills the screen at once instead of waiting for the first frame signal.
    refresh();
}

void DisplayView::setDiagram(const Diagram& diagram) {
    if (diagram == diagram_) return;
    diagram_ = diagram;
    refresh();
}

void DisplayView::acknowledgeShown() {
    const Simulator* sim = editor_.simCore();
    if (!sim || sim->messages().empty()) return;
    // The front message is also the one refresh() looks up for the screen, so OK acknowledges what
    // is being read.
    editor_.acknowledge(sim->messages().front());
}

std::vector<std::string> DisplayView::lines(std::string_view text, const Block& block, double time) {
    // Splits at line feeds and stops after maxLines. An empty text yields one empty line, and a
    // final line feed yields an empty line after it.
    std::vector<std::string> shown;
    for (std::size_t start = 0; shown.size() < maxLines;) {
        const std::size_t end = text.find('\n', start);
        shown.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    // A mode or a step count that no integer holds is held at the integer limits (NaN: ticker
    // off, step 0), so a hostile document still shows some part of its text.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const std::int64_t mode = truncClamped(block.param("tick"), kMin, kMax, 0);
    if (mode != 0) {
        const double tickT = block.param("tickT");
        // Written so that a NaN, which fails the comparison, also ends at the minimum. The period
        // is thus never zero when the time is divided by it.
        const double period = tickT > kMinStepPeriod ? tickT : kMinStepPeriod;
        // At time 2.5 with a period of 0.5 the ticker stands at step 5.
        const std::int64_t step = truncClamped(time / period, 0, kMax, 0);
        for (std::string& line : shown) {
            const std::size_t count = characterCount(line);
            // Counted in characters, not bytes. Lines that fit stand still while longer ones
            // beside them move.
            if (count <= lineLength) continue;
            if (mode == kLineTickerMode) {
                // Steps 0 to 9 show characters 1 to 16, steps 10 to 19 characters 17 to 32, then
                // it starts over. What lies beyond character 32 does not appear in this mode.
                const bool second = step % (2 * kLineTickerHalf) >= kLineTickerHalf;
                line = std::string(firstCharacters(second ? dropCharacters(line, lineLength) : line, lineLength));
            } else {
                std::string padded = line;
                padded += kTickerGap;
                // A line of 20 characters has a cycle of 23 with its gap, so step 25 starts at
                // offset 2. Two copies in a row hold a full window of 16 from any offset: the last
                // one, 22, still leaves 24 of the 46 characters.
                const std::size_t cycle = count + kTickerGap.size();
                const std::string twice = padded + padded;
                line = std::string(
                    firstCharacters(dropCharacters(twice, static_cast<std::uint64_t>(step) % cycle), lineLength));
            }
        }
    }
    // Cuts the lines no ticker has shortened. The length comes from the first 16 characters'
    // bytes, so a character of several bytes is not split.
    for (std::string& line : shown) line.resize(firstCharacters(line, lineLength).size());
    return shown;
}

QColor DisplayView::backlight(const Simulator* simulator) {
    const QColor green = rgb(0.78, 0.84, 0.70);
    if (!simulator) return green;
    // The order is the priority: with M29 and M25 both on, the screen is red.
    if (simulator->value("M:M29") > 0) return rgb(0.95, 0.55, 0.50);
    if (simulator->value("M:M28") > 0) return rgb(0.98, 0.78, 0.42);
    if (simulator->value("M:M25") > 0) return rgb(0.93, 0.95, 0.96);
    return green;
}

std::array<QString, 3> DisplayView::clockTexts(const CalendarFields& fields, const QLocale& locale) {
    // A weekday outside 1 to 7 becomes Sunday, which keeps the index into kWeekdays within its
    // seven names.
    const int weekday = fields.weekday >= 1 && fields.weekday <= 7 ? fields.weekday : 1;
    // The device shows a 24-hour clock whatever the locale.
    const QString time = QString::fromStdString(Format::clock(fields.hour * 60 + fields.minute));
    const QString date = locale.toString(QDate(fields.year, fields.month, fields.day), fullDatePattern(locale));
    return {kWeekdays[static_cast<std::size_t>(weekday - 1)], time, date};
}

void DisplayView::refresh() {
    const Simulator* sim = editor_.simCore();
    DisplayContent content;
    content.backlight = backlight(sim);
    if (sim) {
        const std::vector<Uuid>& messages = sim->messages();
        // One message needs no badge; the count appears from two on.
        if (messages.size() >= 2) content.badge = static_cast<int>(std::min<std::size_t>(messages.size(), std::numeric_limits<int>::max()));
        // Null also when the message's block is not in the plan held here; the clock is shown
        // then.
        const Block* shown = messages.empty() ? nullptr : diagram_.block(messages.front());
        if (shown) {
            for (const std::string& line : lines(sim->render(*shown), *shown, sim->time()))
                content.lines.push_back(QString::fromStdString(line));
        } else {
            const std::int64_t second = std::chrono::floor<std::chrono::seconds>(sim->clock()).time_since_epoch().count();
            // clockSecond_ starts empty and so differs from any number, which makes the first pass
            // fill the texts. Later frames within the same second reuse them.
            if (clockSecond_ != second) {
                const auto texts = clockTexts(sim->calendar().fields(sim->clock()), QLocale());
                clockLines_ = QStringList(texts.begin(), texts.end());
                clockSecond_ = second;
            }
            content.lines = clockLines_;
        }
    }
    screen_->setContent(std::move(content));
}

}  // namespace gatterbau
