/*
 * Tests the control bar of the simulation on two levels. The static functions that format times
 * and turn an amount with a unit into a run request are checked with tables of values. The fixture
 * then puts a real bar on an editor model, clicks its buttons and compares the labels with the
 * simulator's own counters. Most of these tests pause the simulation first, so cycles pass only
 * through explicit steps and runs. One cycle is 10 ms of simulated time, which ties the expected
 * counts to the expected times.
 */
#include "panels/transport_view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <QCalendarWidget>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "panels/clock_editor.hpp"
#include "app/panels/panel_fixture.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"
#include "support/sim_clock.hpp"
#include "theme/theme.hpp"

namespace gatterbau {
namespace {

using testing::at;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const QString kPowerOffTip = QStringLiteral("Netzausfall simulieren (Remanenz wird beachtet)");

TEST(TransportTexts, ElapsedTimeIsCutNotRoundedAndAlwaysDefined) {
    // 59.999 must stay 59,99, as rounding would show a full minute. Hours do not wrap at a day:
    // 360000 s is 100 hours. Negative, infinite, NaN and huge values give dashes instead of a
    // number.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00,00"},           {3725.5, "01:02:05,50"},   {59.999, "00:00:59,99"},
        {360000, "100:00:00,00"},      {0.01, "00:00:00,01"},     {86399.99, "23:59:59,99"},
        {nan, "--:--:--,--"},          {inf, "--:--:--,--"},      {-inf, "--:--:--,--"},
        {1e300, "--:--:--,--"},        {-1, "--:--:--,--"},
    };
    for (const auto& c : cases) EXPECT_EQ(TransportView::elapsed(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TransportTexts, ClockTextUsesTheCalendarsZone) {
    using std::chrono::hours;
    // The offset is applied before the date is split up, so the weekday and day move with it:
    // Sunday 3 March 23:30 plus two hours reads Monday 4 March 01:30. The day has no leading zero,
    // the month has one.
    const struct {
        Date date;
        hours offset;
        const char* text;
    } cases[] = {
        {at(2025, 12, 15, 14, 5, 9), hours(0), "Mo., 15.12., 14:05:09"},
        {at(2024, 3, 3, 23, 30, 0), hours(2), "Mo., 4.03., 01:30:00"},
        {at(2024, 3, 4, 0, 30, 5), hours(-1), "So., 3.03., 23:30:05"},
        {at(2024, 8, 31, 9, 0, 59), hours(0), "Sa., 31.08., 09:00:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransportView::clockText(c.date, *Calendar::fixedOffset(c.offset)), QString::fromUtf8(c.text));
}

TEST(TransportTexts, RunOnRefusesWhatNoOperationTakes) {
    using Plan = std::optional<TransportView::RunOn>;
    using R = TransportView::RunOn;
    // A plan made from a double is a span in seconds, one made from an int64 is a count of cycles,
    // so 1.5 minutes becomes 90.0 and 2.7 cycles becomes 2. The sign is judged before the cut,
    // otherwise -0.5 cycles would pass as 0. 1e307 hours times 3600 exceeds the largest double,
    // and 9.3e18 lies just above the largest int64, about 9.22e18. Unit 4 matches none of the
    // known units.
    const struct {
        double amount;
        int unit;
        Plan plan;
    } cases[] = {
        {10, TransportView::seconds, R(10.0)},
        {1.5, TransportView::minutes, R(90.0)},
        {48, TransportView::hours, R(172800.0)},
        {2.7, TransportView::cycles, R(std::int64_t{2})},
        {0, TransportView::cycles, R(std::int64_t{0})},
        {1e300, TransportView::seconds, R(1e300)},  // representable: the editor caps the cycles
        {-1, TransportView::seconds, std::nullopt},
        {-0.5, TransportView::cycles, std::nullopt},
        {nan, TransportView::seconds, std::nullopt},
        {inf, TransportView::minutes, std::nullopt},
        {nan, TransportView::cycles, std::nullopt},
        {1e307, TransportView::hours, std::nullopt},   // the span overflows
        {1e300, TransportView::cycles, std::nullopt},  // no int64 holds the count
        {9.3e18, TransportView::cycles, std::nullopt},
        {1, 4, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TransportView::runOn(c.amount, c.unit), c.plan) << c.amount << " unit " << c.unit;
}

// A bar on a window's editor model with a small plan, paused so only the test moves time.
class TransportBar : public ::testing::Test {
protected:
    // Breeze, as the program falls back to; the offscreen platform names no theme and no folder.
    static void SetUpTestSuite() {
        // Both settings hold for the whole process, so setting them once for the suite is enough.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("breeze"));
    }

    TransportBar() {
        testing::DiagramBuilder build;
        // The input is added first and is therefore the front block, which the restart test
        // changes. It is wired straight to Q1.
        input_ = build.add(BlockKind::input, 1);
        const Uuid q = build.add(BlockKind::output, 1);
        build.wire(input_, 0, q, 0);
        diagram_ = build.diagram();
    }

    void start() { testing::simulatePaused(editor_, diagram_); }
    // Dereferences the simulator, so it may be called only after a start; before that simCore is
    // null.
    Simulator& sim() { return *editor_.simCore(); }

    // Types an amount in the user's locale, as the field shows it, and picks the unit.
    void runOn(QString amount, int unit) {
        // The tests write amounts with a point. The field reads the user's locale, so the point is
        // swapped for that locale's sign before typing.
        amount.replace(QLatin1Char('.'), QLocale().decimalPoint());
        QLineEdit* field = view_.amountField();
        field->selectAll();
        QTest::keyClicks(field, amount);
        // Return commits the typed amount without running it. The whole helper raises the frame
        // count by one, and that comes from the click at the end.
        QTest::keyClick(field, Qt::Key_Return);
        view_.unitPicker()->setCurrentIndex(unit);
        view_.runButton()->click();
    }

    QString text(QLabel* label) const { return label->text(); }

    Diagram diagram_;
    Uuid input_;
    EditorModel editor_;
    // Declared last because it refers to the editor and reads the diagram through the callback.
    // The callback returns the diagram as it is at the time of the call, so the plan filled in by
    // the constructor body, or changed later by a test, is the one that gets used.
    TransportView view_{editor_, [this]() -> const Diagram& { return diagram_; }};
};

TEST_F(TransportBar, RunsOnByTimeOrCycles) {
    start();
    // With 10 ms per cycle, 10 s are 1000 cycles and half a minute is 3000. 48 hours would be
    // 17280000 cycles, and the cap cuts them to 10000000.
    const struct {
        const char* amount;
        int unit;
        std::int64_t cycles;
    } cases[] = {
        {"10", TransportView::seconds, 1000},
        {"48", TransportView::hours, 10000000},  // capped: the rest of the span is dropped
        {"2.7", TransportView::cycles, 2},
        {"0", TransportView::cycles, 0},
        {"0.5", TransportView::minutes, 3000},
    };
    for (const auto& c : cases) {
        // The cases share one simulator whose counters keep growing, so each case is measured by
        // the difference.
        const std::int64_t before = sim().cycles();
        const double time = sim().time();
        const std::int64_t frame = editor_.frame();
        runOn(QString::fromUtf8(c.amount), c.unit);
        EXPECT_EQ(sim().cycles() - before, c.cycles) << c.amount;
        // The simulator adds up 10 ms steps, which drift by a few microseconds over ten million.
        EXPECT_NEAR(sim().time() - time, static_cast<double>(c.cycles) * 0.01, 1e-4) << c.amount;
        // One redraw per run, however many cycles it took, and also for zero cycles.
        EXPECT_EQ(editor_.frame(), frame + 1) << c.amount;
        EXPECT_EQ(text(view_.cyclesLabel()), QString::fromStdString(std::to_string(sim().cycles())) + QStringLiteral(" Zyklen"));
        EXPECT_EQ(text(view_.elapsedLabel()), TransportView::elapsed(sim().time()));
    }
    EXPECT_EQ(view_.amountField()->text(), QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("5"));
}

TEST_F(TransportBar, RefusedAmountsChangeNothing) {
    start();
    // The order matters: the last row leaves 1e307 in the field, and the check after the loop
    // builds on it.
    const struct {
        const char* amount;
        int unit;
    } cases[] = {{"-1", TransportView::seconds}, {"-0.5", TransportView::cycles},
                 {"1e300", TransportView::cycles}, {"1e307", TransportView::hours}};
    for (const auto& c : cases) {
        const std::int64_t frame = editor_.frame();
        runOn(QString::fromUtf8(c.amount), c.unit);
        EXPECT_EQ(editor_.frame(), frame) << c.amount;
        EXPECT_EQ(sim().cycles(), 0) << c.amount;
        EXPECT_EQ(sim().time(), 0) << c.amount;
    }
    // Text that is no number keeps the amount and shows it again.
    runOn(QStringLiteral("zehn"), TransportView::seconds);
    // The word is dropped and 1e307 stays, now with seconds as the unit. As seconds it is still a
    // finite double, while in hours it overflowed, so this run is accepted and ends at the cap of
    // 10000000 cycles.
    EXPECT_EQ(view_.runAmount(), 1e307);
    EXPECT_EQ(sim().cycles(), 10000000);
}

TEST_F(TransportBar, WithoutSimulatorShowsZeroAndOnlyRedraws) {
    EXPECT_EQ(text(view_.elapsedLabel()), QStringLiteral("00:00:00,00"));
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("0 Zyklen"));
    EXPECT_EQ(view_.clockButton()->text(), QString());
    EXPECT_EQ(view_.powerButton()->toolTip(), kPowerOffTip);
    ASSERT_TRUE(view_.stepButton()->isEnabled());  // a fresh model is not running
    // Without a simulator each of these clicks still causes exactly one redraw, but none of them
    // creates a simulator.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             view_.stepButton(), view_.runButton(), view_.powerButton(), view_.clockEditor()->applyButton()}) {
        const std::int64_t frame = editor_.frame();
        button->click();
        EXPECT_EQ(editor_.frame(), frame + 1) << button->text().toStdString() << button->toolTip().toStdString();
        EXPECT_EQ(editor_.simCore(), nullptr);
    }
    // The power click above must not have flipped the tooltip, as there was nothing to switch off.
    EXPECT_EQ(view_.powerButton()->toolTip(), kPowerOffTip);
    // Restart builds a simulator even without one.
    view_.restartButton()->click();
    EXPECT_NE(editor_.simCore(), nullptr);
}

TEST_F(TransportBar, RunPauseAndSingleCycle) {
    // Starts without the pause that start() adds, so the step button is disabled. No event loop
    // runs before the pause click, so no Qt timer can fire, and the count of exactly 1 below
    // depends on that.
    editor_.startSimulation(diagram_);
    EXPECT_FALSE(view_.stepButton()->isEnabled());
    EXPECT_EQ(view_.runPauseButton()->toolTip(), QStringLiteral("Pause"));
    view_.runPauseButton()->click();
    EXPECT_FALSE(editor_.running());
    EXPECT_TRUE(view_.stepButton()->isEnabled());
    EXPECT_EQ(view_.runPauseButton()->toolTip(), QStringLiteral("Fortsetzen"));

    const std::int64_t frame = editor_.frame();
    view_.stepButton()->click();
    EXPECT_EQ(sim().cycles(), 1);
    EXPECT_EQ(editor_.frame(), frame + 1);
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("1 Zyklen"));
    EXPECT_EQ(text(view_.elapsedLabel()), QStringLiteral("00:00:00,01"));
}

TEST_F(TransportBar, SpeedMenuSetsTheFactor) {
    EXPECT_EQ(view_.speedButton()->text(), QString::fromUtf8("1×"));
    QStringList items;
    for (QAction* action : view_.speedButton()->menu()->actions()) items << action->text();
    EXPECT_EQ(items, QString::fromUtf8("0.1× 0.5× 1× 2× 5× 10× 60× 600×").split(QLatin1Char(' ')));
    // Entry 1 is the second one, 0.5×.
    view_.speedButton()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(editor_.speed(), 0.5);
    EXPECT_EQ(view_.speedButton()->text(), QString::fromUtf8("0.5×"));
}

TEST_F(TransportBar, PowerFailureStopsTheCyclesButNotTheTime) {
    start();
    editor_.stepCycles(5);
    view_.powerButton()->click();
    EXPECT_TRUE(sim().powerOff());
    EXPECT_EQ(view_.powerButton()->toolTip(), QStringLiteral("Netz wieder einschalten"));
    // The unplugged symbol is drawn in the signal colour.
    const QImage icon = view_.powerButton()->icon().pixmap(18).toImage();
    // One fully opaque pixel in the colour is enough. Smoothed edges are partly transparent and
    // are skipped.
    bool signal = false;
    for (int y = 0; y < icon.height() && !signal; ++y)
        for (int x = 0; x < icon.width() && !signal; ++x)
            signal = icon.pixelColor(x, y).alpha() == 255 && icon.pixelColor(x, y).rgb() == QColor(Theme::signal()).rgb();
    EXPECT_TRUE(signal);

    // Five cycles before the failure and ten steps during it make 15 steps of 10 ms, hence 0,15 s,
    // while the cycle counter stays at 5.
    editor_.stepCycles(10);
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("5 Zyklen"));
    EXPECT_EQ(text(view_.elapsedLabel()), QStringLiteral("00:00:00,15"));
    view_.powerButton()->click();
    EXPECT_EQ(view_.powerButton()->toolTip(), kPowerOffTip);
    // Switching the power back on starts the cycle count again from 0.
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("0 Zyklen"));
    editor_.stepCycles(3);
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("3 Zyklen"));
}

TEST_F(TransportBar, RestartWhilePausedKeepsPauseAndClockWithThePlanOfTheClick) {
    start();
    const Date clock = at(2024, 6, 1, 12, 0, 0);
    editor_.setClock(clock);
    // 250 cycles are 2.5 s, so the clock stands 2500 ms past the set time when the restart comes.
    // The restart keeps that clock but puts the elapsed time back to 0.
    editor_.stepCycles(250);
    // The plan changed after the start: the restart simulates the new one.
    diagram_.blocks.front().params["mode"] = 2;  // a switch that starts closed
    view_.restartButton()->click();
    EXPECT_FALSE(editor_.running());
    EXPECT_EQ(sim().time(), 0);
    EXPECT_EQ(sim().clock(), clock + std::chrono::milliseconds(2500));
    // Only the changed plan has I1 closed from the start, so a 1 here proves that the restart
    // fetched the plan at the click.
    EXPECT_EQ(sim().value("I:I1"), 1);
    EXPECT_EQ(text(view_.elapsedLabel()), QStringLiteral("00:00:00,00"));
    EXPECT_EQ(text(view_.cyclesLabel()), QStringLiteral("0 Zyklen"));
}

TEST_F(TransportBar, ClockPopupStartsFromTheSimulatedClockAndStaysOpen) {
    start();
    const Date first = at(2023, 1, 9, 8, 15, 30);
    editor_.setClock(first);
    EXPECT_EQ(view_.clockButton()->text(), TransportView::clockText(first, sim().calendar()));
    editor_.runFor(1);  // the clock text follows the next second
    EXPECT_EQ(view_.clockButton()->text(), TransportView::clockText(first + std::chrono::seconds(1), sim().calendar()));

    view_.clockButton()->click();
    ASSERT_TRUE(view_.showClock());
    ClockEditor* clock = view_.clockEditor();
    EXPECT_EQ(ClockEditor::toDate(clock->date()), first + std::chrono::seconds(1));
    EXPECT_EQ(clock->calendar()->selectedDate(), QDate(2023, 1, 9));

    // Choosing a day and a time, then "Übernehmen": seconds stay those of the clock.
    clock->calendar()->setSelectedDate(QDate(2023, 2, 14));
    clock->timeEdit()->setTime(QTime(21, 40));
    clock->applyButton()->click();
    // The time field was given 21:40 without seconds. The 31 is the starting second 30 plus the
    // one second run above.
    EXPECT_EQ(sim().clock(), ClockEditor::toDate(QDateTime(QDate(2023, 2, 14), QTime(21, 40, 31))));
    EXPECT_TRUE(view_.showClock());

    // Return applies as well, from inside the time field.
    clock->timeEdit()->setFocus();
    clock->timeEdit()->setTime(QTime(6, 5));
    QTest::keyClick(clock->timeEdit(), Qt::Key_Return);
    EXPECT_EQ(sim().clock(), ClockEditor::toDate(QDateTime(QDate(2023, 2, 14), QTime(6, 5, 31))));
    EXPECT_TRUE(view_.showClock());

    // The next opening starts from the clock as it is then, not from the last edit.
    clock->setDate(QDateTime(QDate(2020, 5, 5), QTime(5, 5)));
    // The popup is the editor's parent widget, and showClock follows whether it is open. The edit
    // to 2020 was never applied and must be gone at the next opening.
    view_.clockEditor()->parentWidget()->hide();
    EXPECT_FALSE(view_.showClock());
    editor_.runFor(60);
    view_.clockButton()->click();
    EXPECT_EQ(ClockEditor::toDate(clock->date()), sim().clock());
}

TEST_F(TransportBar, NowThenApplySetsTheRealTime) {
    start();
    editor_.setClock(at(2001, 1, 1, 0, 0, 0));
    view_.clockButton()->click();
    view_.clockEditor()->nowButton()->click();
    EXPECT_EQ(sim().clock(), at(2001, 1, 1, 0, 0, 0));  // "Jetzt" alone sets nothing
    view_.clockEditor()->applyButton()->click();
    // The button and this check read the real time at different moments, so a few seconds of
    // difference are allowed.
    EXPECT_LT(std::chrono::abs(sim().clock() - currentDate()), std::chrono::seconds(5));
}

}  // namespace
}  // namespace gatterbau
