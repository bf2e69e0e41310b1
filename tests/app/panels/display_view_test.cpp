/*
 * Checks the message display from two sides: its line, backlight and clock rules as static
 * functions fed from tables, and the whole widget driven through an editor. For the widget,
 * Display builds a plan and hands it to the view, start() simulates the same plan paused, and a
 * test then sets inputs, steps cycles and reads the result from content(). Messages are read after
 * a step, clock and backlight changes without one. Mouse events go to the panel's real buttons.
 */
#include "panels/display_view.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <QDateTime>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/panels/panel_fixture.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"

namespace {

using gatterbau::Block;
using gatterbau::CalendarFields;
using gatterbau::Date;
using gatterbau::Diagram;
using gatterbau::DisplayView;
using gatterbau::HoldKey;
using gatterbau::RandomSource;
using gatterbau::Simulator;
using gatterbau::Uuid;
using gatterbau::testing::DiagramBuilder;
using K = gatterbau::BlockKind;
using Lines = std::vector<std::string>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A local wall-clock time, as the simulator's calendar splits it.
Date localDate(int year, int month, int day, int hour, int minute) {
    // Taken in the machine's own time zone, so a clock text such as 14:05 holds wherever the test
    // runs.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    return Date(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

TEST(DisplayLines, LayoutAndTickers) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyz+-*/";
    const std::string sixteen = "ABCDEFGHIJKLMNOP";
    const std::string seventeen = sixteen + "Q";
    const std::string umlauts = "▲ääääääääääääääää";  // 17 characters, 34 bytes
    // The display holds 6 lines of 16 characters. The step is time / tickT rounded down, with
    // tickT raised to at least 0.1. By character, a longer line is followed by 3 blanks and goes
    // round: 20 characters repeat every 23 steps, so at 1.2 / 0.5, step 2, it starts with C, and
    // at step 20 with the blanks. By line, characters 1 to 16 and 17 to 32 take turns of 10 steps:
    // step 9 still shows the first part, step 10 the second, step 20 the first again.
    const struct {
        const char* name;
        std::string text;
        double tick, tickT, time;
        Lines expected;
    } cases[] = {
        {"eight lines keep six", "1\n2\n3\n4\n5\n6\n7\n8", 0, 0.5, 0, {"1", "2", "3", "4", "5", "6"}},
        {"empty text", "", 0, 0.5, 0, {""}},
        {"trailing line feed", "a\nb\n", 0, 0.5, 0, {"a", "b", ""}},
        {"trailing line feed as seventh", "1\n2\n3\n4\n5\n6\n", 0, 0.5, 0, {"1", "2", "3", "4", "5", "6"}},
        {"no ticker cuts", twenty, 0, 0.5, 7, {sixteen}},
        {"sixteen never move", sixteen + "\n" + seventeen, 1, 0.5, 1.2, {sixteen, "CDEFGHIJKLMNOPQ "}},
        {"character ticker step 2", twenty, 1, 0.5, 1.2, {"CDEFGHIJKLMNOPQR"}},
        {"character ticker step 20", twenty, 1, 0.5, 10.2, {"   ABCDEFGHIJKLM"}},
        {"character ticker step 23", twenty, 1, 0.5, 11.7, {sixteen}},
        {"line ticker step 0", forty, 2, 0.5, 0, {"0123456789abcdef"}},
        {"line ticker step 9", forty, 2, 0.5, 4.99, {"0123456789abcdef"}},
        {"line ticker step 10", forty, 2, 0.5, 5.0, {"ghijklmnopqrstuv"}},
        {"line ticker step 19", forty, 2, 0.5, 9.99, {"ghijklmnopqrstuv"}},
        {"line ticker step 20", forty, 2, 0.5, 10.0, {"0123456789abcdef"}},
        {"line ticker short second half", seventeen, 2, 0.5, 5.0, {"Q"}},
        {"tickT 0 steps by 0.1 s", twenty, 1, 0, 0.25, {"CDEFGHIJKLMNOPQR"}},
        {"tickT 0.05 steps by 0.1 s", twenty, 1, 0.05, 0.25, {"CDEFGHIJKLMNOPQR"}},
        {"tickT NaN steps by 0.1 s", twenty, 1, nan, 0.25, {"CDEFGHIJKLMNOPQR"}},
        {"tick 3 runs by character", twenty, 3, 0.5, 1.2, {"CDEFGHIJKLMNOPQR"}},
        {"tick 1.9 truncates to 1", twenty, 1.9, 0.5, 1.2, {"CDEFGHIJKLMNOPQR"}},
        {"tick 0.9 truncates to 0", twenty, 0.9, 0.5, 1.2, {sixteen}},
        {"characters, not bytes", umlauts, 0, 0.5, 0, {"▲äääääääääääääää"}},
        {"characters tick", umlauts, 1, 0.5, 0.5, {"ääääääääääääääää"}},
        // Values no integer holds: tick NaN is off, infinite tick runs by character, the step
        // of an endless time is held at the largest integer (offset 2 of 23).
        {"tick NaN", twenty, nan, 0.5, 1.2, {sixteen}},
        {"tick infinite", twenty, inf, 0.5, 1.2, {"CDEFGHIJKLMNOPQR"}},
        {"time 1e300", twenty, 1, 0.5, 1e300, {"CDEFGHIJKLMNOPQR"}},
        {"time NaN", twenty, 1, 0.5, nan, {sixteen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block block(K::messageText, 0, 0, 1);
        // Block parameters are doubles, so lines() itself has to turn fractional, NaN and infinite
        // settings into a ticker mode.
        block.params["tick"] = c.tick;
        block.params["tickT"] = c.tickT;
        // The time is passed in, so a ticker's position depends on no earlier call and the cases
        // may stand in any order.
        EXPECT_EQ(DisplayView::lines(c.text, block, c.time), c.expected);
    }
}

TEST(DisplayView, BacklightByFlagsInOrder) {
    const QColor green = QColor::fromRgbF(0.78f, 0.84f, 0.70f);
    const QColor white = QColor::fromRgbF(0.93f, 0.95f, 0.96f);
    const QColor amber = QColor::fromRgbF(0.98f, 0.78f, 0.42f);
    const QColor red = QColor::fromRgbF(0.95f, 0.55f, 0.50f);
    EXPECT_EQ(DisplayView::backlight(nullptr), green);
    // Later flags outrank earlier ones: M29 gives red, else M28 amber, else M25 white, else green.
    // Neither -1 nor NaN counts as set.
    const struct {
        double m25, m28, m29;
        QColor expected;
    } cases[] = {
        {0, 0, 0, green}, {1, 0, 0, white}, {0, 1, 0, amber}, {1, 1, 0, amber},
        {1, 1, 1, red},   {0, 0, 1, red},   {-1, 0, 0, green}, {0, nan, 0, green},
    };
    // One simulator serves the whole table, so each case writes all three flags; otherwise it
    // would inherit values from the case before. The plan is empty, as the flags need no blocks of
    // their own.
    Simulator sim(Diagram{}, Date{}, RandomSource(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m25 << c.m28 << c.m29);
        sim.set("M:M25", c.m25);
        sim.set("M:M28", c.m28);
        sim.set("M:M29", c.m29);
        EXPECT_EQ(DisplayView::backlight(&sim), c.expected);
    }
}

TEST(DisplayView, ClockTexts) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    // The last two fields are the weekday, counted from 1 for Sunday, and the day of the year: 15
    // December 2026 is a Tuesday, 3, and day 334 + 15 = 349. The locale shapes the date only; the
    // weekday stays German even for the American one.
    const struct {
        CalendarFields fields;
        QLocale locale;
        std::array<QString, 3> expected;
    } cases[] = {
        {{2026, 12, 15, 14, 5, 0, 3, 349}, german, {"Dienstag", "14:05", "15.12.2026"}},
        {{2026, 3, 5, 9, 7, 59, 5, 64}, german, {"Donnerstag", "09:07", "05.03.2026"}},
        {{2026, 3, 1, 0, 0, 0, 1, 60}, german, {"Sonntag", "00:00", "01.03.2026"}},
        {{2026, 12, 15, 14, 5, 0, 3, 349}, american, {"Dienstag", "14:05", "12/15/2026"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected[2].toStdString());
        EXPECT_EQ(DisplayView::clockTexts(c.fields, c.locale), c.expected);
    }
}

// A plan with message texts B001... on I1 (those asking for acknowledgement), and the panel
// simulating it, paused so that only the test moves it.
struct Display : gatterbau::testing::PanelSection<DisplayView> {
    // All messages hang on I1, so a single input raises them together.
    explicit Display(int messages, bool ackReq = false) {
        const Uuid input = b.add(K::input, 1);
        for (int i = 1; i <= messages; ++i) {
            const Uuid id = b.add(K::messageText, i);
            // last() is the block just added, so its text and parameters must be set before the
            // next add().
            b.last().text = "Meldung " + std::to_string(i) + "\nZeile 2";
            // The higher number is shown first: of three messages B001 gets 2, B002 gets 1 and
            // B003 gets 0.
            b.last().params["prio"] = messages - i;  // B001 first
            b.last().params["ackReq"] = ackReq ? 1 : 0;
            b.wire(input, 0, id, 0);
        }
        // The view has the plan from here on, but until start() there is no simulation and the
        // screen stays empty.
        view->setDiagram(b.diagram());
    }
    void start() { gatterbau::testing::simulatePaused(editor, b.diagram()); }
    const gatterbau::DisplayContent& content() const { return view->screen().content(); }
    QToolButton* button(const char* name) const { return view->findChild<QToolButton*>(name); }

    DiagramBuilder b;
};

TEST(DisplayView, ShowsClockWithoutMessageAndNothingWithoutSimulator) {
    Display d(1);
    EXPECT_EQ(d.content().lines, QStringList());
    EXPECT_EQ(d.content().badge, 0);
    EXPECT_EQ(d.content().backlight, DisplayView::backlight(nullptr));

    d.start();
    d.editor.setClock(localDate(2026, 12, 15, 14, 5));
    ASSERT_EQ(d.content().lines.size(), 3);
    EXPECT_EQ(d.content().lines[0], "Dienstag");
    EXPECT_EQ(d.content().lines[1], "14:05");
    // Only the year is checked, since the form of the date depends on the locale.
    EXPECT_TRUE(d.content().lines[2].contains("2026"));
    d.editor.setClock(localDate(2027, 1, 4, 8, 30));
    EXPECT_EQ(d.content().lines[0], "Montag");
    EXPECT_EQ(d.content().lines[1], "08:30");

    // No cycle is stepped: setting the flag is enough to refresh the backlight.
    d.editor.setInput("M:M28", 1);
    EXPECT_EQ(d.content().backlight, QColor::fromRgbF(0.98f, 0.78f, 0.42f));
    d.editor.stopSimulation();
    EXPECT_EQ(d.content().lines, QStringList());
    EXPECT_EQ(d.content().backlight, DisplayView::backlight(nullptr));
}

TEST(DisplayView, ShowsTheFirstMessageWithABadgeFromTwoOn) {
    // A single message gives 0, meaning no badge; from two on the badge is the number of messages.
    const struct {
        int messages;
        int badge;
    } cases[] = {{1, 0}, {2, 2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages);
        Display d(c.messages);
        d.start();
        d.editor.setInput("I:I1", 1);
        d.editor.stepCycles(1);
        EXPECT_EQ(d.content().lines, (QStringList{"Meldung 1", "Zeile 2"}));
        EXPECT_EQ(d.content().badge, c.badge);
    }

    // A message whose block the window's plan no longer holds shows the clock.
    Display d(1);
    d.start();
    d.editor.setInput("I:I1", 1);
    d.editor.stepCycles(1);
    Diagram without = d.b.diagram();
    // Takes the message text, the block added last, out of the view's plan only. The simulation
    // still runs the old plan with its message raised, so the view finds no block for it and falls
    // back to the three clock lines.
    without.blocks.pop_back();
    d.view->setDiagram(without);
    EXPECT_EQ(d.content().lines.size(), 3);
}

TEST(DisplayView, OkAcknowledgesOnlyOnceEnHasFallen) {
    Display d(1, true);
    d.start();
    d.editor.setInput("I:I1", 1);
    d.editor.stepCycles(1);
    QTest::mouseClick(d.button("ok"), Qt::LeftButton);
    EXPECT_EQ(d.content().lines.first(), "Meldung 1");

    d.editor.setInput("I:I1", 0);
    d.editor.stepCycles(1);
    EXPECT_EQ(d.content().lines.first(), "Meldung 1");  // waits for its acknowledgement
    QTest::mouseClick(d.button("ok"), Qt::LeftButton);
    // The click takes effect without a further cycle, in the simulation and on the screen.
    EXPECT_TRUE(d.editor.simCore()->messages().empty());
    EXPECT_EQ(d.content().lines.size(), 3);  // the clock again
}

TEST(DisplayView, CursorKeysHoldTheirValueUntilReleaseAndEscDoesNothing) {
    // The plan has no cursor key block; the keys belong to the panel itself.
    Display d(0);
    d.start();
    const auto keys = d.view->findChildren<HoldKey*>();
    const char* symbols[] = {"◄", "▲", "▼", "►"};
    // Guards the loop below, which pairs keys and symbols by index.
    ASSERT_EQ(static_cast<std::size_t>(keys.size()), std::size(symbols));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i]->address(), std::string("C:C") + symbols[i]);
        EXPECT_EQ(keys[i]->toolTip(), QStringLiteral("Cursortaste ") + QString::fromUtf8(symbols[i]));
    }

    HoldKey* up = keys[1];
    QTest::mousePress(up, Qt::LeftButton);
    EXPECT_EQ(d.editor.simCore()->value("C:C▲"), 1);
    QTest::mouseMove(up, QPoint(30, 30));  // dragged off the key: still held
    d.editor.stepCycles(3);
    EXPECT_EQ(d.editor.simCore()->value("C:C▲"), 1);
    // The release arrives outside the key's area and still has to reset the input, or it would
    // stay at 1.
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(d.editor.simCore()->value("C:C▲"), 0);
    EXPECT_EQ(d.editor.simCore()->value("C:C◄"), 0);

    // Equal frames before and after show that the Esc click causes no update in the editor.
    const auto frame = d.editor.frame();
    QTest::mouseClick(d.button("esc"), Qt::LeftButton);
    EXPECT_EQ(d.editor.frame(), frame);
}

}  // namespace

