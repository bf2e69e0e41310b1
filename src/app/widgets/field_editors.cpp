/*
 * Edits numbers, durations, clock times, weekday masks and dates that are all stored as doubles
 * behind a ValueBinding. The pure functions in fields convert between the stored double and what
 * is shown or typed; the widgets below add the controls. Each widget's refresh reads the binding
 * and updates the controls, and a user action writes through the binding and then refreshes, so
 * the stored value decides what is seen. The members shown_, shownTime_ and shownDate_ remember
 * what was last displayed, which lets refresh spare an edit in progress and lets commit skip an
 * untouched one. Editors with pending input call settleEdits in their destructor.
 */
#include "widgets/field_editors.hpp"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <tuple>

#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

// Clearing the focus makes the focused editor emit editingFinished, so pending input is still
// committed. Blocking the children's signals must come second, or that commit would be lost; it
// keeps their later destruction from calling back into the owner.
void settleEdits(QWidget* owner) {
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == owner || owner->isAncestorOf(focused)))
        focused->clearFocus();
    for (QWidget* child : owner->findChildren<QWidget*>()) child->blockSignals(true);
}

namespace fields {

namespace {

// Catalogue counts are small; a stray count from elsewhere must not ask for a huge text.
int fractionDigits(int decimals) { return std::clamp(decimals, 0, 20); }

// Two doubles that show the same stored value (NaN equals NaN here).
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Formats with a point first and then swaps in the locale's signs, so -2.5 reads "-2,5" with
// German marks, plus any padding zeros. Only a leading minus is replaced.
QString numberText(double value, int decimals, const QLocale& locale) {
    QString text = QString::fromStdString(fixedText(value, fractionDigits(decimals)));
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    if (text.startsWith(QLatin1Char('-'))) text.replace(0, 1, locale.negativeSign());
    return text;
}

// Rewrites the text in plain notation, symbol by symbol, before parsing. With German marks "1,5"
// becomes "1.5", while "1.500" is refused rather than guessed to be 1.5 or 1500.
std::optional<double> readNumber(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    const QString exponent = locale.exponential();
    std::string plain;
    plain.reserve(static_cast<std::size_t>(trimmed.size()));
    for (qsizetype i = 0; i < trimmed.size();) {
        const QChar c = trimmed.at(i);
        const QStringView rest = QStringView(trimmed).mid(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += static_cast<char>(c.unicode());
            ++i;
        } else if (rest.startsWith(point)) {
            plain += '.';
            i += point.size();
        } else if (rest.startsWith(minus) || c == QLatin1Char('-')) {
            plain += '-';
            // The locale's sign may be longer than one character, so the index moves by its
            // length; a plain ASCII minus is accepted in every locale.
            i += rest.startsWith(minus) ? minus.size() : 1;
        } else if (rest.startsWith(plus) || c == QLatin1Char('+')) {
            plain += '+';
            i += rest.startsWith(plus) ? plus.size() : 1;
        } else if (rest.startsWith(exponent, Qt::CaseInsensitive)) {
            plain += 'e';
            i += exponent.size();
        } else {
            return std::nullopt;  // group separators, the other decimal mark, letters
        }
    }
    const auto value = parseDouble(plain);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// NaN would slip through the comparisons, so it is mapped to lower explicitly. Expects lower <=
// upper; NumberField raises its upper bound to ensure that.
double clamped(double value, double lower, double upper) {
    if (std::isnan(value)) return lower;
    return std::min(std::max(value, lower), upper);
}

// One unit of the last shown digit: 2 decimals give 0.01, none give 1.
double stepFor(int decimals) {
    const int digits = fractionDigits(decimals);
    return digits >= 1 ? std::pow(10.0, -digits) : 1.0;
}

double stepped(double value, int direction, double lower, double upper, int decimals) {
    if (std::isnan(value)) return lower;
    double next = value + direction * stepFor(decimals);
    // Back onto the grid, so that 0.1 + 0.2 shows and stores as 0.3.
    const double scale = std::pow(10.0, fractionDigits(decimals));
    // An off-grid value lands on the grid as well: 0.34 with one decimal steps up to 0.44, scales
    // to 4.4, rounds to 4 and becomes 0.4. Rounding is skipped where scaling overflows, since
    // infinity could not be scaled back.
    if (std::isfinite(next * scale)) next = std::round(next * scale) / scale;
    return clamped(next, lower, upper);
}

// Units are the indexes of the combo box in TimeField: 1 is minutes, 2 is hours, and anything else
// counts as seconds.
double unitFactor(int unit) {
    switch (unit) {
    case 1: return 60;
    case 2: return 3600;
    default: return 1;
    }
}

// Changes to the larger unit once the smaller would reach 100: 99 s stays in seconds, 100 s shows
// as 1.67 min, and 6000 s, which is 100 min, shows as 1.67 h. NaN fails both comparisons and stays
// in seconds.
int unitFor(double seconds) {
    if (seconds >= 6000) return 2;
    if (seconds >= 100) return 1;
    return 0;
}

QString durationText(double seconds, int unit, const QLocale& locale) {
    return numberText(seconds / unitFactor(unit), 2, locale);
}

// Unreadable text and a product that overflows give nothing, so the caller keeps the old value. A
// negative entry is read as 0.
std::optional<double> readDuration(const QString& text, int unit, const QLocale& locale) {
    const auto typed = readNumber(text, locale);
    if (!typed) return std::nullopt;
    const double seconds = *typed * unitFactor(unit);
    if (std::isinf(seconds)) return std::nullopt;  // a document cannot hold it
    if (std::isnan(seconds) || seconds <= 0) return 0.0;
    return seconds;
}

std::optional<QTime> clockTime(double minutes) {
    // Written as a negated comparison so that NaN is caught together with negative values.
    // ClockField shows the empty result as switched off.
    if (!(minutes >= 0) || std::isinf(minutes)) return std::nullopt;
    const double ofDay = std::fmod(minutes, 1440.0);
    // Times past midnight wrap: 1500 leaves 60 minutes, or 01:00. The upper limit is the last
    // millisecond of the day, so a remainder just under 1440 cannot round up to 24:00, which QTime
    // does not have.
    const auto msecs = truncClamped(ofDay * 60000.0, 0, 86'399'999);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

// Seconds are dropped, so 90.5 minutes, shown from 01:30:30, would come back as 90.
double clockMinutes(const QTime& time) { return time.hour() * 60.0 + time.minute(); }

std::optional<std::int64_t> dayMask(double mask) {
    const auto whole = truncToInt64(mask);
    // From 2^53 on a double can no longer hold every whole number, so flipping a low bit could be
    // lost; such masks are treated as unreadable.
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    if (!whole || *whole >= exact || *whole <= -exact) return std::nullopt;
    return whole;
}

// Bit number day stands for that day: mask 5 has days 0 and 2 on. An unreadable mask shows every
// day as off.
bool dayOn(double mask, int day) {
    const auto whole = dayMask(mask);
    return whole && ((*whole >> day) & 1) != 0;
}

// Flipping day 1 in mask 5 gives 7, flipping day 0 gives 4; the other bits stay. An unreadable
// mask counts as 0, so the result then holds just the flipped day.
double flippedDay(double mask, int day) {
    return static_cast<double>(dayMask(mask).value_or(0) ^ (std::int64_t{1} << day));
}

std::optional<QDate> dateOf(double value) {
    const auto whole = truncToInt64(value);
    if (!whole) return std::nullopt;
    const std::int64_t v = *whole;
    // The digits are year, month, day: 20240315 is 15 March 2024. Below 20,000,000 the year is
    // taken as 2000, so 315 is 15 March 2000.
    const std::int64_t year = v >= 20'000'000 ? v / 10'000 : 2000;
    const std::int64_t month = std::max<std::int64_t>((v / 100) % 100, 1);
    const std::int64_t day = std::max<std::int64_t>(v % 100, 1);
    if (year > INT_MAX) return std::nullopt;
    // Months and days past their range carry over, as the Gregorian calendar counts on.
    QDate date(static_cast<int>(year), 1, 1);
    if (!date.isValid()) return std::nullopt;
    // Counting starts at 1 January, so 20241332 goes 12 months on to 1 January 2025 and then 31
    // days on to 1 February 2025.
    date = date.addMonths(static_cast<int>(month - 1)).addDays(day - 1);
    if (!date.isValid()) return std::nullopt;
    return date;
}

double dateValue(const QDate& date) { return date.year() * 10000.0 + date.month() * 100.0 + date.day(); }

}  // namespace fields

namespace {

QHBoxLayout* rowLayout(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

QLineEdit* valueEdit(int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

// What an editor shows follows the stored value, except while the user edits a value that has
// not changed under him since it was shown.
bool keepEditing(const QWidget* editor, const std::optional<double>& shown, double value) {
    // An empty shown value means nothing is being kept, so resetting it forces the next refresh to
    // update the editor even while it has the focus.
    return editor->hasFocus() && shown && fields::sameValue(*shown, value);
}

bool keepTyping(const QLineEdit* edit, const std::optional<double>& shown, double value) {
    return edit->isModified() && keepEditing(edit, shown, value);
}

// A value equal to the stored one (NaN included) is not written again.
void storeChanged(const ValueBinding& binding, double value) {
    if (!fields::sameValue(value, binding.get())) binding.set(value);
}

}  // namespace

// NumberField

NumberField::NumberField(ValueBinding value, double lower, double upper, int decimals, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(std::max(lower, upper)),
      decimals_(decimals), edit_(valueEdit(80, this)), up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    auto* layout = rowLayout(this);
    layout->addWidget(edit_);
    auto* stepper = new QVBoxLayout;
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    for (auto [button, arrow, tip] : {std::tuple{up_, Qt::UpArrow, "Erhöhen"},
                                      std::tuple{down_, Qt::DownArrow, "Verringern"}}) {
        button->setArrowType(arrow);
        // Holding the button down repeats clicked, and each repeat is a full step that is stored.
        button->setAutoRepeat(true);
        button->setFixedSize(18, 12);
        button->setToolTip(QString::fromUtf8(tip));
        stepper->addWidget(button);
    }
    layout->addLayout(stepper);
    // Emitted on Enter and again when the focus leaves, so commit must do no harm when it runs
    // twice.
    connect(edit_, &QLineEdit::editingFinished, this, &NumberField::commit);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    refresh();
}

// Has to happen in this body: the child widgets are deleted later, in the base class, when value_
// and the other members are already gone.
NumberField::~NumberField() { settleEdits(this); }

void NumberField::refresh() {
    const double value = value_.get();
    if (!keepTyping(edit_, shown_, value)) edit_->setText(fields::numberText(value, decimals_, QLocale()));
    shown_ = value;
    // The negated comparisons leave both buttons enabled for NaN, and a step from there goes to
    // the lower bound.
    up_->setEnabled(!(value >= upper_));
    down_->setEnabled(!(value <= lower_));
}

void NumberField::commit() {
    // Enter on an untouched text must not store the rounded text of the stored value.
    if (edit_->isModified()) {
        if (const auto typed = fields::readNumber(edit_->text(), QLocale()))
            return store(fields::clamped(*typed, lower_, upper_));
    }
    // Cleared before refresh, because keepTyping would otherwise leave the unreadable text
    // standing while the editor has the focus.
    edit_->setModified(false);
    refresh();
}

void NumberField::step(int direction) {
    // Counts from the stored value, not from the rounded text in the editor.
    store(fields::stepped(value_.get(), direction, lower_, upper_, decimals_));
}

void NumberField::store(double value) {
    storeChanged(value_, value);
    edit_->setModified(false);
    refresh();
}

// TimeField

TimeField::TimeField(ValueBinding seconds, QWidget* parent)
    : QWidget(parent), seconds_(std::move(seconds)), unit_(0),
      edit_(valueEdit(70, this)), units_(new QComboBox(this)) {
    auto* layout = rowLayout(this);
    layout->addWidget(edit_);
    for (const char* name : fields::unitNames) units_->addItem(QString::fromUtf8(name));
    units_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(units_);
    connect(edit_, &QLineEdit::editingFinished, this, &TimeField::commit);
    // Choosing a unit changes the display and not the stored seconds: 90 s turns into 1.5 min. The
    // activated signal comes from the user's choice alone, so setCurrentIndex in chooseUnit does
    // not end up here.
    connect(units_, &QComboBox::activated, this, [this](int unit) {
        unit_ = std::clamp(unit, 0, 2);
        edit_->setModified(false);
        refresh();
    });
    chooseUnit();
}

TimeField::~TimeField() { settleEdits(this); }

// The unit is picked from the value here and not in refresh, so it does not jump while the user
// works in the unit he chose.
void TimeField::chooseUnit() {
    unit_ = fields::unitFor(seconds_.get());
    units_->setCurrentIndex(unit_);
    edit_->setModified(false);
    refresh();
}

void TimeField::refresh() {
    const double seconds = seconds_.get();
    if (!keepTyping(edit_, shown_, seconds))
        edit_->setText(fields::durationText(seconds, unit_, QLocale()));
    shown_ = seconds;
}

void TimeField::commit() {
    if (edit_->isModified()) {
        const auto typed = fields::readDuration(edit_->text(), unit_, QLocale());
        // Text that cannot be read stores nothing, and the refresh below brings the stored
        // duration back.
        if (typed) storeChanged(seconds_, *typed);
    }
    edit_->setModified(false);
    refresh();
}

// ClockField

ClockField::ClockField(ValueBinding minutes, QWidget* parent)
    : QWidget(parent), minutes_(std::move(minutes)), time_(new QTimeEdit(this)),
      off_(widget_style::plainLabel(QStringLiteral("--:--"), this)),
      switch_(new QCheckBox(this)) {
    auto* layout = rowLayout(this);
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(time_);
    off_->setFont(widget_style::mono(off_));
    widget_style::makeSecondary(off_);
    layout->addWidget(off_);
    switch_->setToolTip(QStringLiteral("Ein/Aus"));
    layout->addWidget(switch_);
    connect(time_, &QTimeEdit::editingFinished, this, &ClockField::commit);
    // Uses clicked, which setChecked does not emit, so refresh cannot write a value back through
    // this handler.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
        storeChanged(minutes_, on ? fields::clockOn : fields::clockOff);
        refresh();
    });
    refresh();
}

ClockField::~ClockField() { settleEdits(this); }

void ClockField::refresh() {
    const double minutes = minutes_.get();
    const auto time = fields::clockTime(minutes);
    const QSignalBlocker blockSwitch(switch_);
    if (!keepEditing(time_, shown_, minutes)) {
        if (time && time_->time() != *time) time_->setTime(*time);
        // Read back from the editor, not taken from the value, so that commit compares like with
        // like; while the clock is off this is the time the hidden editor still holds.
        shownTime_ = time_->time();
    }
    shown_ = minutes;
    time_->setVisible(time.has_value());
    off_->setVisible(!time);
    switch_->setChecked(time.has_value());
}

void ClockField::commit() {
    // Only a time the user changed is stored: a picker that shows 01:00 for 1500 must not store
    // 60 back when merely left.
    if (time_->time() != shownTime_) storeChanged(minutes_, fields::clockMinutes(time_->time()));
    // Forgetting the shown value makes refresh reload the editor although it may still have the
    // focus.
    shown_.reset();
    refresh();
}

// DaysPicker

DayChip::DayChip(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setText(name);
    setCheckable(true);
    // Reached with Tab but not focused by a click, so clicking a day does not draw the focus
    // outline.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont caption = font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    setFont(caption);
}

QSize DayChip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 12, std::max(22, metrics.height() + 8)};
}

QSize DayChip::minimumSizeHint() const { return {QFontMetrics(font()).horizontalAdvance(text()) + 4, sizeHint().height()}; }

void DayChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the outline, one pixel wide, lies wholly inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& colours = palette();
    const QColor fill =
        isChecked() ? colours.color(QPalette::Highlight) : withAlpha(widget_style::secondaryText(colours), 0.12);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1));
        painter.drawPath(shape);
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : colours.color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

DaysPicker::DaysPicker(ValueBinding mask, const std::array<QString, 7>& names, QWidget* parent)
    : QWidget(parent), mask_(std::move(mask)) {
    auto* layout = rowLayout(this);
    for (int day = 0; day < 7; ++day) {
        auto* chip = new DayChip(names.at(static_cast<std::size_t>(day)), this);
        chips_.at(static_cast<std::size_t>(day)) = chip;
        layout->addWidget(chip, 1);
        connect(chip, &DayChip::clicked, this, [this, day] {
            // Reads the mask at the moment of the click, so changes made elsewhere to the other
            // days are kept. The value is stored at once and nothing stays pending.
            mask_.set(fields::flippedDay(mask_.get(), day));
            refresh();
        });
    }
    refresh();
}

void DaysPicker::refresh() {
    const double mask = mask_.get();
    for (int day = 0; day < 7; ++day) {
        DayChip* chip = chips_.at(static_cast<std::size_t>(day));
        // Overrides the check state that the click itself toggled, so a chip shows the stored bit
        // even if the binding did not take the new mask.
        chip->setChecked(fields::dayOn(mask, day));
        chip->update();
    }
}

// DateField

DateField::DateField(ValueBinding value, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), edit_(new QDateEdit(this)) {
    auto* layout = rowLayout(this);
    // Needed before calendarWidget below, which returns a calendar only when the popup is enabled.
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Set before the first refresh, which compares the stored date with these limits.
    edit_->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    layout->addWidget(edit_);
    connect(edit_, &QDateEdit::editingFinished, this, &DateField::commit);
    // The edit has taken the picked day already: its own connections to the calendar came first.
    QCalendarWidget* calendar = edit_->calendarWidget();
    connect(calendar, &QCalendarWidget::clicked, this, &DateField::commit);
    connect(calendar, &QCalendarWidget::activated, this, &DateField::commit);
    refresh();
}

DateField::~DateField() { settleEdits(this); }

void DateField::refresh() {
    const double value = value_.get();
    if (!keepEditing(edit_, shown_, value)) {
        auto date = fields::dateOf(value);
        // A date the editor cannot show is shown as today, and nothing is written for it.
        if (!date || *date < edit_->minimumDate() || *date > edit_->maximumDate()) date = QDate::currentDate();
        if (edit_->date() != *date) edit_->setDate(*date);
        // Remembers today as shown when it stands in for an undisplayable date, so that commit
        // sees no change and leaves the stored value alone.
        shownDate_ = edit_->date();
    }
    shown_ = value;
}

void DateField::commit() {
    // Picking a day in the calendar and leaving the editor can both lead here; after the first
    // store, refresh has updated shownDate_, so the second finds no difference.
    if (edit_->date() != shownDate_) storeChanged(value_, fields::dateValue(edit_->date()));
    shown_.reset();
    refresh();
}

}  // namespace gatterbau
