/*
 * Builds the transport column and keeps it in step with the editor model. Clicks call the editor
 * and leave the bar's state alone; the editor's signals then bring the new state back through
 * refresh(), refreshRunning() and the speed label. The shown... members remember what is on
 * screen, so a frame without a visible change costs little more than comparisons, and paintIcons()
 * clears two of them to force a redraw in new colours. The amount and unit fields feed runAmount_
 * and runUnit_, from which runOn() makes a plan for runOnNow() to execute. The text helpers and
 * runOn() are static and depend on their arguments alone.
 */
#include "panels/transport_view.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/format.hpp"
#include "panels/clock_editor.hpp"
#include "panels/panel_style.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "widgets/field_editors.hpp"
#include "widgets/widget_style.hpp"
#include "widgets/live_text.hpp"

namespace gatterbau {

namespace {

constexpr int kMargin = 14;
constexpr int kSpacing = 10;
constexpr int kButtonSpacing = 6;
constexpr int kTimeSpacing = 2;
constexpr int kRunSpacing = 4;
constexpr int kAmountWidth = 52;
constexpr int kButtonHeight = 28;
constexpr QSize kRunPauseIcon{22, 18};
constexpr QSize kIcon{18, 18};
// Amounts are shown with as few decimals as read back the same, at most these.
constexpr int kMaxAmountDecimals = 6;

// The time units are the duration fields' own, in their order; cycles follow them.
static_assert(fields::unitNames.size() == static_cast<std::size_t>(TransportView::cycles));

// Icon names for the bar's symbols.
const QString kPlay = QStringLiteral("media-playback-start");
const QString kPause = QStringLiteral("media-playback-pause");
const QString kStep = QStringLiteral("media-skip-forward");
const QString kRestart = QStringLiteral("view-refresh");
const QString kPlugged = QStringLiteral("network-connect");
const QString kUnplugged = QStringLiteral("network-disconnect");
const QString kClock = QStringLiteral("clock");

const QString kPauseTip = QStringLiteral("Pause");
const QString kResumeTip = QStringLiteral("Fortsetzen");
const QString kPowerOnTip = QStringLiteral("Netz wieder einschalten");
const QString kPowerOffTip = QStringLiteral("Netzausfall simulieren (Remanenz wird beachtet)");

QToolButton* barButton(const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setIconSize(kIcon);
    button->setFixedHeight(kButtonHeight);
    button->setMinimumWidth(kButtonHeight + 4);
    // Reachable with the Tab key, while a mouse click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The symbol in `colour`, and greyed in the palette's disabled text colour: Qt's own greying
// of a pale symbol on a dark ground hardly differs from the enabled one.
QIcon tinted(const QString& name, QSize size, const QColor& colour, const QWidget* on) {
    const QIcon source = widget_style::icon(name);
    // The pixmaps are drawn for the pixel ratio of the widget that will show them, so they have to
    // be made anew rather than stretched for another ratio.
    const qreal ratio = on->devicePixelRatioF();
    QIcon icon(widget_style::tintedIcon(source, size, colour, ratio));
    icon.addPixmap(widget_style::tintedIcon(source, size, on->palette().color(QPalette::Disabled, QPalette::ButtonText), ratio),
                   QIcon::Disabled);
    return icon;
}

std::string two(std::int64_t value) { return paddedText(value, 2); }

QString amountText(double amount) {
    // Tries 0, 1, 2 and so on decimals until the text reads back as exactly the same number. For
    // 2.5 no decimals fail and one decimal succeeds; 0.1234567 never matches within the limit and
    // is shown with six decimals. The test uses the locale-free text, and only the final text
    // follows the user's locale.
    int decimals = 0;
    while (decimals < kMaxAmountDecimals && parseDouble(fixedText(amount, decimals)) != amount) ++decimals;
    return fields::numberText(amount, decimals, QLocale());
}

}  // namespace

TransportView::TransportView(EditorModel& editor, std::function<const Diagram&()> diagram, QWidget* parent)
    : QWidget(parent), editor_(editor), diagram_(std::move(diagram)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    column->addLayout(buildButtonRow());

    auto* time = new QVBoxLayout;
    time->setSpacing(kTimeSpacing);
    timeCaption_ = panel_style::captionLine(QStringLiteral("Simulationszeit"), widget_style::secondaryText, 0, this);
    time->addWidget(timeCaption_);
    elapsed_ = widget_style::plainLabel(QString(), this);
    elapsed_->setFont(panel_style::figure(elapsed_));
    time->addWidget(elapsed_);
    cycles_ = panel_style::captionLine(QString(), widget_style::secondaryText, 0, this);
    time->addWidget(cycles_);
    // Both change with every frame: filled with the panel's ground, they repaint alone, not the
    // panel beneath them.
    for (QLabel* live : {elapsed_, cycles_}) {
        live->setAutoFillBackground(true);
        live->setBackgroundRole(QPalette::Window);
    }
    column->addLayout(time);

    column->addWidget(buildClock(), 0, Qt::AlignLeft);
    column->addWidget(buildRunRow());
    column->addStretch(1);

    // Connected after the widgets exist, since these slots write to them without checking for
    // null.
    connect(&editor_, &EditorModel::frameChanged, this, &TransportView::refresh);
    connect(&editor_, &EditorModel::runningChanged, this, &TransportView::refreshRunning);
    connect(&editor_, &EditorModel::speedChanged, this,
            [this] { speed_->setText(speedLabel(editor_.speed())); });
    speed_->setText(speedLabel(editor_.speed()));
    // Run and power buttons get their first icon here: their shown state is still empty, so
    // refreshRunning() and refreshPower() cannot return early. refresh() then fills the time,
    // cycle and clock texts, which were created empty.
    paintIcons();
    refresh();
}

QHBoxLayout* TransportView::buildButtonRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(kButtonSpacing);

    // Created without a tip, because refreshRunning() sets tip and icon together according to the
    // running state.
    runPause_ = barButton(QString(), this);
    runPause_->setIconSize(kRunPauseIcon);
    connect(runPause_, &QToolButton::clicked, this, [this] { editor_.setRunning(!editor_.running()); });
    step_ = barButton(QStringLiteral("Einen Zyklus (10 ms) ausführen"), this);
    connect(step_, &QToolButton::clicked, this, [this] { editor_.stepCycles(1); });
    restart_ = barButton(QString::fromUtf8("Simulation neu starten (wie Programm übertragen)"), this);
    connect(restart_, &QToolButton::clicked, this, [this] { editor_.resetSimulation(diagram_()); });
    power_ = barButton(kPowerOffTip, this);
    connect(power_, &QToolButton::clicked, this, [this] { editor_.togglePower(); });
    for (QToolButton* button : {runPause_, step_, restart_, power_}) row->addWidget(button);
    row->addStretch(1);

    speed_ = new QToolButton(this);
    speed_->setToolTip(QStringLiteral("Simulationsgeschwindigkeit"));
    speed_->setAutoRaise(true);
    // The button has no action of its own: a click opens the menu at once, and the menu's actions
    // set the speed.
    speed_->setPopupMode(QToolButton::InstantPopup);
    speed_->setFixedHeight(kButtonHeight);
    speed_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(speed_);
    // Each action captures its factor by value, as the loop variable is gone by the time the
    // action is triggered. The button's text is not set here; it follows speedChanged, so a speed
    // set elsewhere shows as well.
    for (const double factor : speeds)
        connect(menu->addAction(speedLabel(factor)), &QAction::triggered, this,
                [this, factor] { editor_.setSpeed(factor); });
    speed_->setMenu(menu);
    row->addWidget(speed_);
    return row;
}

QToolButton* TransportView::buildClock() {
    clock_ = new QToolButton(this);
    clock_->setToolTip(QString::fromUtf8("Uhrzeit der LOGO! ändern (für Schaltuhren)"));
    clock_->setAutoRaise(true);
    clock_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    clock_->setIconSize(QSize(panel_style::calloutSize + 2, panel_style::calloutSize + 2));
    clock_->setFont(panel_style::callout(clock_));
    connect(clock_, &QToolButton::clicked, this, &TransportView::openClock);

    // Made once and kept hidden until openClock() places and shows it. As a Qt::Popup it is a
    // window of its own that can reach beyond the panel, and it closes when the user clicks
    // outside it.
    clockPopup_ = new QFrame(this, Qt::Popup);
    clockPopup_->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(clockPopup_);
    clockEditor_ = new ClockEditor(editor_, clockPopup_);
    box->addWidget(clockEditor_);
    return clock_;
}

QWidget* TransportView::buildRunRow() {
    auto* container = new QWidget(this);
    container->setToolTip(QStringLiteral("Simulation um eine feste Zeit oder Zyklenzahl weiterlaufen lassen"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRunSpacing);
    const QFont small = panel_style::caption(container);

    amount_ = new QLineEdit(amountText(runAmount_), container);
    amount_->setFont(small);
    amount_->setFixedWidth(kAmountWidth);
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // editingFinished comes on Return and when the field loses focus, not on each keystroke. Until
    // then runOnNow() still works with the previous runAmount_, as it never reads the field's
    // text.
    connect(amount_, &QLineEdit::editingFinished, this, &TransportView::commitAmount);
    row->addWidget(amount_);

    unit_ = new QComboBox(container);
    unit_->setFont(small);
    // The item's index is stored directly as the unit, so the order here must match the Unit enum:
    // the time units at 0 to 2, then the cycles at 3.
    for (const char* unit : fields::unitNames) unit_->addItem(QString::fromUtf8(unit));
    unit_->addItem(QStringLiteral("Zyklen"));
    unit_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    unit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected after the items are added, so filling the box does not call it. The box then
    // stands at index 0, which equals the initial runUnit_, seconds.
    connect(unit_, &QComboBox::currentIndexChanged, this, [this](int index) { runUnit_ = index; });
    row->addWidget(unit_);

    run_ = new QPushButton(QString::fromUtf8("Ausführen"), container);
    run_->setFont(small);
    run_->setAutoDefault(false);
    connect(run_, &QPushButton::clicked, this, &TransportView::runOnNow);
    row->addWidget(run_);
    row->addStretch(1);
    return container;
}

// --- Texts ---

QString TransportView::elapsed(double seconds) {
    const std::optional<std::int64_t> whole = truncToInt64(seconds);
    // The sign needs its own test: -0.5 truncates to 0, a valid whole number, and would otherwise
    // pass as a time.
    if (!whole || seconds < 0) return QStringLiteral("--:--:--,--");
    const std::int64_t s = *whole;
    // Cut off, never rounded: 59.999 s is still second 59.
    const std::int64_t hundredths = truncClamped(std::fmod(seconds * 100, 100), 0, 99);
    // For 3725.5 s: 3725 / 3600 is 1 hour, the remainder 125 / 60 gives 2 minutes, 3725 % 60 gives
    // 5 seconds, and 372550 modulo 100 gives 50 hundredths, so the text is "01:02:05,50".
    const std::string text = two(s / 3600) + ':' + two(s % 3600 / 60) + ':' + two(s % 60) + ',' + two(hundredths);
    return QString::fromStdString(text);
}

QString TransportView::clockText(Date date, const Calendar& calendar) {
    const CalendarFields f = calendar.fields(date);
    // The calendar counts from Sunday (1), the day names from Monday; a stray weekday reads as Sunday.
    const int weekday = f.weekday >= 1 && f.weekday <= 7 ? f.weekday : 1;
    // Adding 5 modulo 7 turns the count from Sunday into one from Monday: Monday, 2, becomes 0 and
    // Sunday, 1, becomes 6, the last name.
    const std::string_view day = Format::dayNames[static_cast<std::size_t>((weekday + 5) % 7)];
    const std::string text = std::string(day) + "., " + numberText(std::int64_t{f.day}) + '.' +
                             two(f.month) + "., " + two(f.hour) + ':' + two(f.minute) + ':' + two(f.second);
    return QString::fromStdString(text);
}

QString TransportView::speedLabel(double factor) {
    // Below 1 the whole part would be 0 for every factor, hence the decimal. From 1 upwards the
    // fraction is dropped, so a new menu factor of 1.5 would read "1×".
    const std::string number = factor < 1 ? fixedText(factor, 1) : wholeText(factor);
    return QString::fromStdString(number) + QChar(0x00D7);
}

std::optional<TransportView::RunOn> TransportView::runOn(double amount, int unit) {
    // isfinite() also turns away NaN, which the comparison with 0 would let through. The unit is
    // checked before unitFactor() is called with it.
    if (!std::isfinite(amount) || amount < 0 || unit < 0 || unit > cycles) return std::nullopt;
    if (unit == cycles) {
        // A fraction of a cycle is dropped: 2.9 gives 2 cycles, and 0.5 gives a valid plan of 0
        // cycles.
        const std::optional<std::int64_t> count = truncToInt64(amount);
        if (!count) return std::nullopt;
        return RunOn(*count);
    }
    // The span is in simulated seconds: 1.5 minutes become 90.
    const double span = amount * fields::unitFactor(unit);
    // A finite amount can still overflow here, for example 1e308 hours, so the product is tested
    // again.
    if (!std::isfinite(span)) return std::nullopt;
    return RunOn(span);
}

// --- Refreshing ---

void TransportView::refresh() {
    // There may be no simulator; the bar then shows zero time, zero cycles, an empty clock and the
    // power as on.
    const Simulator* sim = editor_.simCore();
    setLiveText(elapsed_, elapsed(sim ? sim->time() : 0));

    const std::int64_t count = sim ? sim->cycles() : 0;
    // The empty optional differs from every count, so the first refresh sets the text even when
    // the count is 0.
    if (shownCycles_ != count) {
        shownCycles_ = count;
        setLiveText(cycles_, panel_style::wholeNumber(count) + QStringLiteral(" Zyklen"));
    }

    // The clock text changes once a second; splitting the date costs a zone lookup.
    if (!sim) {
        // Clears the text once: on the first refresh, when no second is stored yet, or after a
        // simulator has gone. The -1 stored below marks the clock as already blank, so later
        // frames without a simulator skip this.
        if (shownClockOf_ || !shownClockSecond_) {
            clock_->setText(QString());
            holdSize(clock_);
        }
        shownClockOf_ = nullptr;
        shownClockSecond_ = -1;
    } else {
        // Rounds towards the past, also before the epoch: half a second before it counts as second
        // -1, not 0. Each stored number therefore stands for exactly one displayed second.
        const std::int64_t second =
            std::chrono::floor<std::chrono::seconds>(sim->clock().time_since_epoch()).count();
        // The simulator is compared too, because another one may stand at the same second but
        // split it with a different calendar.
        if (shownClockOf_ != sim || shownClockSecond_ != second) {
            shownClockOf_ = sim;
            shownClockSecond_ = second;
            clock_->setText(clockText(sim->clock(), sim->calendar()));
            holdSize(clock_);
        }
    }

    refreshPower(sim && sim->powerOff());
}

void TransportView::refreshRunning() {
    const bool running = editor_.running();
    // Called by the signal and by paintIcons(); it draws only when the state differs from the one
    // shown or when paintIcons() has cleared it.
    if (shownRunning_ == running) return;
    shownRunning_ = running;
    runPause_->setIcon(tinted(running ? kPause : kPlay, kRunPauseIcon, palette().color(QPalette::ButtonText), this));
    runPause_->setToolTip(running ? kPauseTip : kResumeTip);
    // Single steps are offered only while the simulation is paused.
    step_->setEnabled(!running);
}

void TransportView::refreshPower(bool off) {
    if (shownPowerOff_ == off) return;
    shownPowerOff_ = off;
    // The lost mains supply stands out in the theme's signal colour; otherwise the symbol takes
    // the same ink as its neighbours.
    const QColor colour = off ? QColor(Theme::signal()) : palette().color(QPalette::ButtonText);
    power_->setIcon(tinted(off ? kUnplugged : kPlugged, kIcon, colour, this));
    power_->setToolTip(off ? kPowerOnTip : kPowerOffTip);
}

void TransportView::paintIcons() {
    const QColor ink = palette().color(QPalette::ButtonText);
    step_->setIcon(tinted(kStep, kIcon, ink, this));
    restart_->setIcon(tinted(kRestart, kIcon, ink, this));
    clock_->setIcon(tinted(kClock, clock_->iconSize(), ink, this));
    // The state icons are drawn again on their next refresh.
    shownRunning_.reset();
    // An empty optional equals neither true nor false, so the two calls below get past their early
    // return and draw with the new palette even though the state is unchanged.
    shownPowerOff_.reset();
    refreshRunning();
    const Simulator* sim = editor_.simCore();
    refreshPower(sim && sim->powerOff());
}

void TransportView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Texts held at their size take the size of a new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        for (QWidget* held : {static_cast<QWidget*>(elapsed_), static_cast<QWidget*>(cycles_), static_cast<QWidget*>(clock_)})
            holdSize(held);
    // The icons are pixmaps with the ink already in them and do not follow a new palette by
    // themselves.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) paintIcons();
}

// --- Actions ---

bool TransportView::showClock() const { return clockPopup_->isVisible(); }

void TransportView::openClock() {
    // The hidden popup must take its final size first, as the position below is worked out from
    // it.
    clockPopup_->adjustSize();
    // Under the button; above it when the screen ends first, as the panel sits at the window's
    // bottom. Kept on the screen sideways too.
    const QSize size = clockPopup_->size();
    const QPoint below = clock_->mapToGlobal(QPoint(0, clock_->height()));
    QPoint at = below;
    if (const QScreen* screen = clock_->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::bottom() is the last row inside, hence the + 1. On a screen of rows 0 to 1079, a
        // popup 200 high that starts at 1000 would end at 1200, past 1080; with the button's top
        // at 970 it moves up to 770. The max() keeps its top on the screen if there is too little
        // room above.
        if (below.y() + size.height() > room.bottom() + 1)
            at.setY(std::max(room.top(), clock_->mapToGlobal(QPoint(0, 0)).y() - size.height()));
        // std::clamp needs its upper bound to be no less than the lower one. The inner max()
        // ensures that for a popup wider than the screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    }
    clockPopup_->move(at);
    clockPopup_->show();
}

void TransportView::commitAmount() {
    // Text that cannot be read as a number leaves runAmount_ as it was, and the next line puts
    // that amount back into the field. A negative number is not refused here but in runOn().
    if (const auto typed = fields::readNumber(amount_->text(), QLocale())) runAmount_ = *typed;
    amount_->setText(amountText(runAmount_));
}

void TransportView::runOnNow() {
    const std::optional<RunOn> plan = runOn(runAmount_, runUnit_);
    // An amount that cannot be run is dropped without a message.
    if (!plan) return;
    // The type held by the variant decides: an integer is a number of cycles, a double a span in
    // seconds. Both fit a number, so mixing them up would compile.
    if (const auto* count = std::get_if<std::int64_t>(&*plan))
        editor_.stepCycles(*count);
    else
        editor_.runFor(std::get<double>(*plan));
}

}  // namespace gatterbau
