/*
 * Covers the field editors in two layers: the conversions in `fields`, which get locale, range and
 * unit as arguments and need no widget, and then the widgets themselves. A widget test hands an
 * editor a binding onto a HeldValue, drives it with simulated keys, clicks and signals, and then
 * compares the stored number, the number of writes and what the editor shows. Where the text
 * depends on the locale, the default locale is set before the editor is built. Where focus
 * matters, the editor sits in an active window beside a button that can take the focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>

#include "support/qstring_print.hpp"
#include "widgets/field_editors.hpp"

namespace gatterbau {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The two locales swap the roles of comma and point, so a text with a decimal mark that is good in
// one is refused in the other.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// One stored value that counts the writes made to it.
struct HeldValue {
    double value = 0;
    // Counts calls of the setter, even those that store the same number again, so a needless write
    // shows up where the value alone would not.
    int writes = 0;

    // Both lambdas capture `this`, so the HeldValue must stay at its address and outlive the
    // editor. Assigning a new content to it, as `held = {}` does, is fine because the address
    // stays.
    ValueBinding binding() {
        return {[this] { return value; },
                [this](double v) {
                    value = v;
                    ++writes;
                }};
    }
};

// Sets the default locale for one test and puts the old one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // Members are initialised before the constructor body runs, and a default-constructed QLocale
    // takes the current default. So this holds the old locale by the time setDefault() replaces
    // it.
    QLocale saved_;
};

TEST(FieldConversions, NumberTextHasFixedDigitsTheLocalesMarkAndNoGrouping) {
    struct Case {
        double value;
        int decimals;
        const char* german;
        const char* english;
    };
    // 1234567.891 has room for two group marks but must come out as "1234567,89", because
    // readNumber() refuses grouped text such as "1,000.5" in English. NaN has no digits to show
    // and becomes "?".
    const Case cases[] = {
        {5, 2, "5,00", "5.00"},
        {1234567.891, 2, "1234567,89", "1234567.89"},
        {-3, 1, "-3,0", "-3.0"},
        {42, 0, "42", "42"},
        {kNaN, 2, "?", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fields::numberText(c.value, c.decimals, kGerman), QString::fromUtf8(c.german)) << c.value;
        EXPECT_EQ(fields::numberText(c.value, c.decimals, kEnglish), QString::fromUtf8(c.english)) << c.value;
    }
}

TEST(FieldConversions, TypedNumbersAreReadInTheGivenLocaleOnly) {
    struct Case {
        const char* text;
        std::optional<double> german;
        std::optional<double> english;
    };
    // A group mark is refused, not skipped: "1.000" is no number in German rather than 1000, while
    // English reads it as 1. Blanks around the number and exponents are accepted. "nan" and "inf"
    // are refused although they name doubles, and 1e400 is refused because it is beyond the range
    // of a double.
    const Case cases[] = {
        {"99,99", 99.99, std::nullopt},
        {"99.99", std::nullopt, 99.99},
        {" -3 ", -3.0, -3.0},
        {"150", 150.0, 150.0},
        {"1.000", std::nullopt, 1.0},
        {"1,000.5", std::nullopt, std::nullopt},
        {"2e3", 2000.0, 2000.0},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fields::readNumber(QString::fromUtf8(c.text), kGerman), c.german) << c.text;
        EXPECT_EQ(fields::readNumber(QString::fromUtf8(c.text), kEnglish), c.english) << c.text;
    }
}

TEST(FieldConversions, NumbersAreClampedAndStepOnTheirGrid) {
    EXPECT_EQ(fields::clamped(150, 0, 99.99), 99.99);
    EXPECT_EQ(fields::clamped(-3, 0, 100), 0);
    // NaN fails every comparison, so it needs its own rule: it becomes the lower limit.
    EXPECT_EQ(fields::clamped(kNaN, 0, 100), 0);
    EXPECT_EQ(fields::stepFor(2), 0.01);
    EXPECT_EQ(fields::stepFor(1), 0.1);
    EXPECT_EQ(fields::stepFor(0), 1);
    // The comparison is exact, so the step must land on the very double written as 0.3, with no
    // rounding error left over from adding 0.01.
    EXPECT_EQ(fields::stepped(0.29, +1, 0, 100, 2), 0.3);
    EXPECT_EQ(fields::stepped(100, +1, 0, 100, 2), 100);
    EXPECT_EQ(fields::stepped(0, -1, 0, 100, 0), 0);
    EXPECT_EQ(fields::stepped(7, -1, 0, 100, 0), 6);
    // From far outside the range, a step down lands on the upper limit itself, not one step below
    // it at 99.99.
    EXPECT_EQ(fields::stepped(1e300, -1, 0, 100, 2), 100);
    EXPECT_EQ(fields::stepped(kNaN, +1, 0, 100, 2), 0);
}

TEST(FieldConversions, DurationsPickTheirUnitFromTheStoredSeconds) {
    struct Case {
        double seconds;
        int unit;
        const char* german;
        const char* english;
    };
    // The unit is 0 for seconds, 1 for minutes and 2 for hours. 99 s stays in seconds, while 100 s
    // becomes 100 / 60 = 1.67 min. 5400 s is still 90 min, but 6000 s, being 100 min, becomes 6000
    // / 3600 = 1.67 h. NaN falls back to seconds.
    const Case cases[] = {
        {99, 0, "99,00", "99.00"},
        {100, 1, "1,67", "1.67"},
        {5400, 1, "90,00", "90.00"},
        {6000, 2, "1,67", "1.67"},
        {kNaN, 0, "?", "?"},
    };
    for (const Case& c : cases) {
        const int unit = fields::unitFor(c.seconds);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(fields::durationText(c.seconds, unit, kGerman), QString::fromUtf8(c.german)) << c.seconds;
        EXPECT_EQ(fields::durationText(c.seconds, unit, kEnglish), QString::fromUtf8(c.english)) << c.seconds;
    }
}

// The typed number is multiplied by the seconds in its unit: 2.5 min gives 150 and 1.5 h gives
// 5400. A negative entry is stored as 0, but unreadable text gives no value at all. 1e307 can be
// read, yet times 3600 it exceeds the largest double, so it gives no value either.
TEST(FieldConversions, TypedDurationsAreScaledAndNeverNegative) {
    EXPECT_EQ(fields::readDuration("2,5", 1, kGerman), 150.0);
    EXPECT_EQ(fields::readDuration("2.5", 1, kEnglish), 150.0);
    EXPECT_EQ(fields::readDuration("1,5", 2, kGerman), 5400.0);
    EXPECT_EQ(fields::readDuration("-1", 1, kGerman), 0.0);
    EXPECT_EQ(fields::readDuration("x", 0, kGerman), std::nullopt);
    // A product no document can hold is not stored.
    EXPECT_EQ(fields::readDuration("1e307", 2, kEnglish), std::nullopt);
}

TEST(FieldConversions, ClockMinutesBecomeATimeOfDayOrOff) {
    struct Case {
        double minutes;
        std::optional<QTime> time;
    };
    // Negative and non-finite minutes mean off. The others are taken modulo the 1440 minutes of a
    // day: 390 is 6 * 60 + 30, and 1500 leaves 60, which is 1:00.
    const Case cases[] = {
        {-1, std::nullopt},     {kNaN, std::nullopt},      {kInf, std::nullopt},
        {0, QTime(0, 0)},       {390, QTime(6, 30)},       {1500, QTime(1, 0)},
        {1439, QTime(23, 59)},
    };
    for (const Case& c : cases) EXPECT_EQ(fields::clockTime(c.minutes), c.time) << c.minutes;
    // A huge value still gives some time of the day.
    ASSERT_TRUE(fields::clockTime(1e300).has_value());
    EXPECT_TRUE(fields::clockTime(1e300)->isValid());
    EXPECT_EQ(fields::clockMinutes(QTime(6, 30)), 390);
    // Seconds are dropped, not rounded up, so the result stays at 23 * 60 + 59 = 1439 and does not
    // reach the next day.
    EXPECT_EQ(fields::clockMinutes(QTime(23, 59, 59)), 1439);
}

TEST(FieldConversions, WeekdayMasksFlipOneBitAndKeepTheOthers) {
    // Spells the mask with the lowest bit first, so 31, which has bits 0 to 4 set, reads
    // "1111100".
    const auto days = [](double mask) {
        QString on;
        for (int day = 0; day < 7; ++day) on += fields::dayOn(mask, day) ? '1' : '0';
        return on;
    };
    EXPECT_EQ(days(31), "1111100");
    EXPECT_EQ(days(31.9), "1111100");
    EXPECT_EQ(days(63), "1111110");
    // 128 is bit 7, which belongs to none of the seven days. It shows nothing, yet flippedDay()
    // below has to keep it: 128 with day 0 turned on is 129.
    EXPECT_EQ(days(128), "0000000");
    EXPECT_EQ(fields::flippedDay(31, 5), 63);
    EXPECT_EQ(fields::flippedDay(63, 0), 62);
    EXPECT_EQ(fields::flippedDay(128, 0), 129);
    // Masks no integer holds exactly show every day off; a click starts a fresh mask.
    for (double hostile : {kNaN, kInf, -kInf, 1e300, 9007199254740994.0}) {
        EXPECT_EQ(days(hostile), "0000000") << hostile;
        // With the unusable mask counted as empty, flipping day 2 leaves just 1 << 2 = 4. The last
        // value in the list is 2^53 + 2, past the range in which a double can hold every integer.
        EXPECT_EQ(fields::flippedDay(hostile, 2), 4) << hostile;
    }
}

TEST(FieldConversions, DatesCarryOverAndReadEarlyYearsAs2000) {
    struct Case {
        double value;
        std::optional<QDate> date;
    };
    // The digits read as year, month and day. What is too large carries over: month 13 of 2024 is
    // January 2025, and February 31 runs two days past the 29th of a leap year to March 2. A year
    // before 2000 becomes 2000 while its month and day stay, as 19991231 shows. Zero and negative
    // numbers end at the first day of 2000.
    const Case cases[] = {
        {20240315, QDate(2024, 3, 15)},
        {20240315.9, QDate(2024, 3, 15)},
        {0, QDate(2000, 1, 1)},
        {19991231, QDate(2000, 12, 31)},
        {20241301, QDate(2025, 1, 1)},
        {20240132, QDate(2024, 2, 1)},
        {20240231, QDate(2024, 3, 2)},
        {-20240315, QDate(2000, 1, 1)},
        {kNaN, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fields::dateOf(c.value), c.date) << c.value;
    EXPECT_EQ(fields::dateValue(QDate(2028, 2, 29)), 20280229);
}

// A shown, active window holding an editor above a button that can take the focus from it.
struct FocusWindow {
    QWidget window;
    QPushButton* other = new QPushButton("other");

    // The layout makes `window` the parent of both widgets, and the window deletes them with
    // itself. The editor must therefore come from `new`; a test may still delete it earlier, since
    // a dying child leaves its parent.
    explicit FocusWindow(QWidget* editor) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Activation arrives through the event loop, so tests wait for it before they move the focus.
    // In an inactive window setFocus() would not give the editor the focus in and out events that
    // trigger a commit.
    bool active() { return QTest::qWaitForWindowActive(&window); }
};

class NumberFieldTest : public ::testing::Test {
protected:
    // As a member of the fixture it outlives the editors made in the test body, and it starts at 0
    // with no writes for each test.
    HeldValue held;
};

TEST_F(NumberFieldTest, EnterStoresTheClampedEntryAndShowsItInTheLocale) {
    for (const auto& [locale, shown] : {std::pair{kGerman, "99,99"}, std::pair{kEnglish, "99.99"}}) {
        DefaultLocale scope(locale);
        // Resets the value and the count between the two locales. The editor of the previous round
        // is already gone, since it was local to the loop body.
        held = {};
        NumberField field(held.binding(), 0, 99.99, 2);
        // With everything selected, the typed digits replace the shown text instead of being
        // inserted into it.
        field.lineEdit()->selectAll();
        QTest::keyClicks(field.lineEdit(), "150");
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(held.value, 99.99);
        EXPECT_EQ(held.writes, 1);
        EXPECT_EQ(field.lineEdit()->text(), QString::fromUtf8(shown));
    }
}

TEST_F(NumberFieldTest, UnreadableOrUntouchedTextWritesNothing) {
    DefaultLocale scope(kGerman);
    // Shown with two digits this is "0,13", so an Enter that stored the shown text would be caught
    // as a write of 0.13.
    held.value = 0.126;
    NumberField field(held.binding(), 0, 100, 2);
    EXPECT_EQ(field.lineEdit()->text(), "0,13");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);  // the rounded text is not the value
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "1.5");  // a point is no decimal mark in German
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(held.writes, 0);
    EXPECT_EQ(held.value, 0.126);
    // The refused "1.5" does not stay on screen; the field goes back to the text of the stored
    // value.
    EXPECT_EQ(field.lineEdit()->text(), "0,13");
}

TEST_F(NumberFieldTest, LeavingTheFieldCommitsAndTheStepperMovesByOneStep) {
    DefaultLocale scope(kEnglish);
    held.value = 5;
    auto* field = new NumberField(held.binding(), 0, 100, 2);
    FocusWindow window(field);
    ASSERT_TRUE(window.active());
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), "4");
    held.value = 6;  // a change of this very value from outside (undo) replaces the typed text
    field->refresh();
    EXPECT_EQ(field->lineEdit()->text(), "6.00");
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), "-3");
    // Losing the focus commits like Enter does: -3 is clamped to 0, which is the first write.
    window.other->setFocus();
    EXPECT_EQ(held.value, 0);
    EXPECT_EQ(field->lineEdit()->text(), "0.00");
    // At the lower limit there is nothing to step down to, so the button is disabled.
    EXPECT_FALSE(field->downButton()->isEnabled());
    QTest::mouseClick(field->upButton(), Qt::LeftButton);
    EXPECT_EQ(held.value, 0.01);
    EXPECT_EQ(field->lineEdit()->text(), "0.01");
    // The two writes are the commit of 0 and the step to 0.01. The change to 6 went past the
    // setter, and the typed "4" it replaced was never stored.
    EXPECT_EQ(held.writes, 2);
}

TEST(TimeFieldTest, TheUnitIsChosenOnceAndTypingUsesIt) {
    DefaultLocale scope(kGerman);
    HeldValue held{5400};
    TimeField field(held.binding());
    EXPECT_EQ(field.unit(), 1);
    EXPECT_EQ(field.unitBox()->currentText(), "min");
    EXPECT_EQ(field.lineEdit()->text(), "90,00");
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "200");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    // 200 min * 60 = 12000 s. A unit picked anew from this value could be hours, and the shown
    // number would jump while the user works in minutes.
    EXPECT_EQ(held.value, 12000);
    EXPECT_EQ(field.unit(), 1);  // a large entry does not switch to hours
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "-1");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(held.value, 0);
    EXPECT_EQ(held.writes, 2);
}

TEST(ClockFieldTest, TheSwitchStoresMidnightOrOffAndThePickerMinutes) {
    HeldValue held{-1};
    ClockField field(held.binding());
    // The field itself is not shown, so isVisible() would be false for both parts. isHidden()
    // tells which of the two has been switched off.
    EXPECT_TRUE(field.timeEdit()->isHidden());
    EXPECT_FALSE(field.offLabel()->isHidden());
    EXPECT_EQ(field.offLabel()->text(), "--:--");
    EXPECT_FALSE(field.onSwitch()->isChecked());
    field.onSwitch()->click();
    EXPECT_EQ(held.value, 0);
    EXPECT_FALSE(field.timeEdit()->isHidden());
    EXPECT_EQ(field.timeEdit()->time(), QTime(0, 0));
    // Each section typed changes the picker; only Enter (or leaving it) stores, once.
    field.timeEdit()->setTime(QTime(6, 0));
    field.timeEdit()->setTime(QTime(6, 30));
    // This one write came from the switch, which stored 0 for midnight. The two picker changes
    // above have stored nothing yet.
    EXPECT_EQ(held.writes, 1);
    QTest::keyClick(field.timeEdit(), Qt::Key_Return);
    EXPECT_EQ(held.value, 390);
    field.onSwitch()->click();
    EXPECT_EQ(held.value, -1);
    EXPECT_EQ(held.writes, 3);
}

TEST(ClockFieldTest, ATimeBeyondOneDayShowsItsHourAndIsKeptUntilChanged) {
    HeldValue held{1500};
    ClockField field(held.binding());
    EXPECT_EQ(field.timeEdit()->time(), QTime(1, 0));
    EXPECT_TRUE(field.onSwitch()->isChecked());
    // 1500 shows as 1:00, but Enter without a change must not store the shown time, or 1500 would
    // silently become 60.
    QTest::keyClick(field.timeEdit(), Qt::Key_Return);
    EXPECT_EQ(held.writes, 0);
    EXPECT_EQ(held.value, 1500);
    field.timeEdit()->setTime(QTime(1, 5));
    emit field.timeEdit()->editingFinished();
    // A real change stores the plain time of day, 60 + 5, without the extra 1440 minutes the old
    // value had.
    EXPECT_EQ(held.value, 65);
    field.onSwitch()->click();
    EXPECT_EQ(held.value, -1);
    field.onSwitch()->click();
    // Switching on again starts at midnight and does not bring back the 65 from before.
    EXPECT_EQ(held.value, 0);
    EXPECT_EQ(field.timeEdit()->time(), QTime(0, 0));
}

TEST(ClockFieldTest, LeavingThePickerOrClosingItCommits) {
    HeldValue held{390};
    auto* field = new ClockField(held.binding());
    FocusWindow window(field);
    ASSERT_TRUE(window.active());
    field->timeEdit()->setFocus();
    field->timeEdit()->setTime(QTime(7, 15));
    field->refresh();  // an outside change elsewhere keeps the time being edited
    EXPECT_EQ(field->timeEdit()->time(), QTime(7, 15));
    window.other->setFocus();
    EXPECT_EQ(held.value, 435);
    field->timeEdit()->setFocus();
    field->timeEdit()->setTime(QTime(8, 0));
    // The picker still holds 8:00 uncommitted, so destroying the field has to store it. The setter
    // is valid at this point because `held` is declared first and outlives the field.
    delete field;
    EXPECT_EQ(held.value, 480);
    EXPECT_EQ(held.writes, 2);
}

TEST(DaysPickerTest, ClickingAChipFlipsItsBit) {
    // 31 has the first five bits set. Chip 5 adds 32 and gives 63, and chip 0 then takes away 1
    // and gives 62.
    HeldValue held{31};
    DaysPicker picker(held.binding(), {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"});
    EXPECT_TRUE(picker.chip(4)->isChecked());
    EXPECT_FALSE(picker.chip(5)->isChecked());
    picker.chip(5)->click();
    EXPECT_EQ(held.value, 63);
    EXPECT_TRUE(picker.chip(5)->isChecked());
    picker.chip(0)->click();
    EXPECT_EQ(held.value, 62);
    EXPECT_GE(picker.chip(0)->sizeHint().height(), 22);
}

TEST(DateFieldTest, ChoosingADateStoresItsNumber) {
    HeldValue held{20240315};
    DateField field(held.binding());
    EXPECT_EQ(field.dateEdit()->date(), QDate(2024, 3, 15));
    // Two changes in a row stand for the steps of typing a date. The first is a valid date too,
    // but it must not be stored on the way to the final one.
    field.dateEdit()->setDate(QDate(2028, 2, 1));
    field.dateEdit()->setDate(QDate(2028, 2, 29));
    EXPECT_EQ(held.writes, 0);
    QTest::keyClick(field.dateEdit(), Qt::Key_Return);
    EXPECT_EQ(held.value, 20280229);
    EXPECT_EQ(held.writes, 1);
    // A day picked in the calendar is a finished choice.
    emit field.dateEdit()->calendarWidget()->clicked(QDate(2030, 7, 4));
    EXPECT_EQ(field.dateEdit()->date(), QDate(2030, 7, 4));
    EXPECT_EQ(held.value, 20300704);
    EXPECT_EQ(held.writes, 2);
}

TEST(FieldEditorsTest, ShowingHostileValuesWritesNothing) {
    // All editors get the same value, so a number that is normal for one is odd for another: 1500
    // is more than a day of minutes, and 20241301 has a month 13. Clamping or carrying over may
    // change what is shown, but not what is stored.
    for (double hostile : {kNaN, kInf, -kInf, 1e300, -1e300, 1500.0, 20241301.0, 1e9}) {
        HeldValue held{hostile};
        NumberField number(held.binding(), 0, 100, 2);
        TimeField time(held.binding());
        ClockField clock(held.binding());
        DaysPicker days(held.binding(), {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"});
        DateField date(held.binding());
        number.refresh();
        time.refresh();
        clock.refresh();
        days.refresh();
        date.refresh();
        // Passing through the pickers (Tab, Enter) without changing them writes nothing either.
        emit clock.timeEdit()->editingFinished();
        emit date.dateEdit()->editingFinished();
        EXPECT_EQ(held.writes, 0) << hostile;
        // Without a readable date the picker shows today. 1e9 is named separately because its year
        // part is 100000, and the picker falls back to today for it as well.
        if (!fields::dateOf(hostile) || hostile == 1e9) {
            EXPECT_EQ(date.dateEdit()->date(), QDate::currentDate()) << hostile;
        }
    }
}

}  // namespace
}  // namespace gatterbau
