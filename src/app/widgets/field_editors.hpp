#pragma once
// The editors of single parameter values: a number with limits, a duration, a time of day, the
// weekday chips and a calendar date. Each works on one stored double through a binding; showing
// a value never writes it.

#include <QAbstractButton>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;
class QToolButton;

namespace gatterbau {

// Two-way access to one stored parameter value.
struct ValueBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};

// The same for an on/off parameter.
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// For an editor's destructor: text being typed inside `owner` commits now, while the bindings
// still live (losing focus commits it), and nothing its children do while torn down reaches them.
void settleEdits(QWidget* owner);

// The conversions behind the editors, free of widgets.
namespace fields {

// `value` with exactly `decimals` fraction digits (at least 0), the locale's decimal separator
// and no grouping; "?" when the value has no digits (NaN, infinities).
QString numberText(double value, int decimals, const QLocale& locale);
// A typed number in the locale's form; nothing for text that is no finite number (group
// separators included, so "1.000" under German is not a thousand but unreadable).
std::optional<double> readNumber(const QString& text, const QLocale& locale);
// value held in [lower, upper]; NaN gives `lower`.
double clamped(double value, double lower, double upper);
// The stepper's step: 10^-decimals, 1 without decimals.
double stepFor(int decimals);
// One step up (+1) or down (-1) from value, on the step grid, held in [lower, upper].
double stepped(double value, int direction, double lower, double upper, int decimals);

// Duration units: 0 s, 1 min, 2 h.
inline constexpr std::array<const char*, 3> unitNames = {"s", "min", "h"};
double unitFactor(int unit);
// The unit a duration is shown in first: h from 6000 s, min from 100 s, else s.
int unitFor(double seconds);
QString durationText(double seconds, int unit, const QLocale& locale);
// Seconds for a typed entry in `unit`; a negative or not-a-number result gives 0. Nothing for
// unreadable text or a result that no longer is a finite number.
std::optional<double> readDuration(const QString& text, int unit, const QLocale& locale);

// The time of day for stored minutes since midnight, wrapped to one day (1500 -> 01:00);
// nothing (switched off) for negative minutes, NaN and infinity.
std::optional<QTime> clockTime(double minutes);
double clockMinutes(const QTime& time);
// What switching the time on or off stores.
inline constexpr double clockOn = 0;
inline constexpr double clockOff = -1;

// A weekday mask as a whole number (fraction dropped); nothing when no double holds the flipped
// masks exactly (NaN, infinities, beyond 2^53 in size).
std::optional<std::int64_t> dayMask(double mask);
bool dayOn(double mask, int day);
// The mask with bit `day` flipped, other bits kept; an unreadable mask counts as no day.
double flippedDay(double mask, int day);

// The date a stored YYYYMMDD value stands for: years below 2000 read as 2000, month and day
// below 1 as 1, beyond their range carried over (month 13 -> January of the next year); nothing
// when it forms no date.
std::optional<QDate> dateOf(double value);
double dateValue(const QDate& date);

}  // namespace fields

// The number editor: a text field committed on Enter and on leaving it, and a stepper.
class NumberField final : public QWidget {
    Q_OBJECT

public:
    NumberField(ValueBinding value, double lower, double upper, int decimals, QWidget* parent = nullptr);
    ~NumberField() override;

    // Shows the stored value again; text being typed stays unless the value itself changed.
    void refresh();
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

private:
    void commit();
    void step(int direction);
    void store(double value);

    ValueBinding value_;
    double lower_;
    double upper_;
    int decimals_;
    std::optional<double> shown_;
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

// The duration editor: seconds shown in s, min or h; the unit is chosen once, when made.
class TimeField final : public QWidget {
    Q_OBJECT

public:
    explicit TimeField(ValueBinding seconds, QWidget* parent = nullptr);
    ~TimeField() override;

    void refresh();
    // Chooses the unit from the stored seconds again, as when the row is shown anew.
    void chooseUnit();
    int unit() const { return unit_; }
    QLineEdit* lineEdit() const { return edit_; }
    QComboBox* unitBox() const { return units_; }

private:
    void commit();

    ValueBinding seconds_;
    int unit_;
    std::optional<double> shown_;
    QLineEdit* edit_;
    QComboBox* units_;
};

// The time-of-day editor: hours and minutes, or "--:--" while switched off. The picker commits
// on Enter and on leaving it, not once for every section typed.
class ClockField final : public QWidget {
    Q_OBJECT

public:
    explicit ClockField(ValueBinding minutes, QWidget* parent = nullptr);
    ~ClockField() override;

    // Shows the stored value again; a time being edited stays unless the value itself changed.
    void refresh();
    QTimeEdit* timeEdit() const { return time_; }
    QLabel* offLabel() const { return off_; }
    QCheckBox* onSwitch() const { return switch_; }

private:
    void commit();

    ValueBinding minutes_;
    std::optional<double> shown_;
    QTime shownTime_;
    QTimeEdit* time_;
    QLabel* off_;
    QCheckBox* switch_;
};

// One weekday chip.
class DayChip final : public QAbstractButton {
    Q_OBJECT

public:
    DayChip(const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Seven chips over a weekday mask, bit 0 Monday.
class DaysPicker final : public QWidget {
    Q_OBJECT

public:
    DaysPicker(ValueBinding mask, const std::array<QString, 7>& names, QWidget* parent = nullptr);

    void refresh();
    DayChip* chip(int day) const { return chips_.at(static_cast<std::size_t>(day)); }

private:
    ValueBinding mask_;
    std::array<DayChip*, 7> chips_{};
};

// The date editor with a calendar popup; commits on Enter, on leaving it and on a day picked in
// the calendar.
class DateField final : public QWidget {
    Q_OBJECT

public:
    explicit DateField(ValueBinding value, QWidget* parent = nullptr);
    ~DateField() override;

    void refresh();
    QDateEdit* dateEdit() const { return edit_; }

private:
    void commit();

    ValueBinding value_;
    std::optional<double> shown_;
    QDate shownDate_;
    QDateEdit* edit_;
};

}  // namespace gatterbau
