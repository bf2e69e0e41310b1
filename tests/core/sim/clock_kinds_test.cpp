/*
 * Runs the weekly timer, the yearly timer and the astro clock from chosen start times and compares
 * their output cycle by cycle. A block without wired inputs is put into a simulator with a start
 * date and a calendar, so time alone drives it. A cycle lasts 10 ms and the first one runs at the
 * start time itself, which is why many rows begin 20 ms or one second before the event they look
 * at. Tables either check the first cycle, which shows the state a block starts in, or whole spans
 * of cycles, which show the moment it switches.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/simulator.hpp"
#include "sim/sun.hpp"
#include "support/diagram_builder.hpp"
#include "support/sim_clock.hpp"

namespace gatterbau {
namespace {

using namespace std::chrono;
using testing::at;
using testing::CountingCalendar;
using testing::DiagramBuilder;
using testing::out;
using testing::runTrace;
using testing::Span;
using K = BlockKind;
using Params = std::map<std::string, double>;

// One clock-driven block B1, started at `start`; by default in a zone without daylight saving.
class ClockBlock {
public:
    // Parameters have to be written right after the block is added, because `last()` refers to the
    // newest block. Those not named in `params` keep the defaults of the kind, and several rows
    // rely on these defaults.
    ClockBlock(K kind, const Params& params, Date start,
               std::shared_ptr<const Calendar> calendar = Calendar::fixedOffset({})) {
        DiagramBuilder builder;
        id_ = builder.add(kind, 1);
        for (const auto& [key, value] : params) builder.last().params[key] = value;
        sim_.emplace(builder.diagram(), start, RandomSource(1), std::move(calendar));
    }

    const Uuid& id() const { return id_; }
    Simulator& sim() { return *sim_; }
    // Runs one cycle and returns the output of that same cycle, so the first call shows the block
    // at its start time.
    double step() {
        sim_->step();
        return out(*sim_, id_);
    }
    const BlockState& state() const { return *sim_->state(id_); }

private:
    Uuid id_;
    // Optional because the simulator can only be built once the constructor has finished the
    // diagram.
    std::optional<Simulator> sim_;
};

// A block started at `start`, and its expected output by cycle.
struct TraceRow {
    const char* name;
    Params params;
    Date start;
    // Cycles between or after the spans are not checked, and the last span decides how long the
    // row runs.
    std::vector<Span> expected;
};

// Gives every row a fresh block, so no state carries over from one row to the next; only the
// calendar is shared. The list of input changes is empty because these blocks have no wired
// inputs.
void runRows(K kind, const std::vector<TraceRow>& rows,
             const std::shared_ptr<const Calendar>& calendar = Calendar::fixedOffset({})) {
    for (const TraceRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClockBlock block(kind, row.params, row.start, calendar);
        runTrace(block.sim(), block.id(), {}, row.expected);
    }
}

// The machine's zone for the lifetime of the object, restored afterwards.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        // The value is copied into a string because the pointer from `getenv` may become invalid
        // with the `setenv` that follows. `tzset` then makes the C library read the new zone.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        // An unset variable and an empty one mean different things to the C library, so a variable
        // that did not exist before is removed and not set to an empty text.
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> old_;
};

// In pulse mode the output is on for a single cycle at an on event, and an off event gives
// nothing.
const Params kPulse = {{"pulse", 1}};

// Entries of `more` replace those of the same name in `params`, which is taken by value so that
// the shared constants stay unchanged.
Params with(Params params, const Params& more) {
    for (const auto& [key, value] : more) params[key] = value;
    return params;
}

// 2026-01-03 is a Saturday, 2026-01-05 a Monday.
TEST(ClockKinds, WeeklyTimerStartsInTheStateOfTheLatestEvent) {
    // Bit 0 of a day mask is Monday and bit 6 Sunday, so 127 is the whole week. Times are minutes
    // after midnight, 600 being 10:00, and -1 matches no minute, so this cam has no off event and
    // stays on overnight.
    const Params allDays = {{"d1", 127}, {"on1", 600}, {"off1", -1}};
    const struct {
        const char* name;
        // Rows with an empty map use the defaults: on at 06:00 and off at 22:00, Monday to Friday.
        Params params;
        Date start;
        double output;
    } cases[] = {
        {"Saturday 10:00: Friday 22:00 was off", {}, at(2026, 1, 3, 10, 0), 0},
        {"Monday 07:00: Monday 06:00 was on", {}, at(2026, 1, 5, 7, 0), 1},
        {"Monday 06:00 exactly: the current minute counts", {}, at(2026, 1, 5, 6, 0), 1},
        {"Monday 05:59", {}, at(2026, 1, 5, 5, 59, 59), 0},
        {"every day on at 10:00, seen at 09:59 the next day", allDays, at(2026, 1, 6, 9, 59), 1},
        {"cam 3 off at the minute cam 1 switches on", with(allDays, {{"d3", 127}, {"off3", 600}}),
         at(2026, 1, 6, 10, 0), 0},
        {"cam 3 on at the minute cam 1 switches off", {{"d1", 127}, {"on1", -1}, {"off1", 600}, {"d3", 127}, {"on3", 600}},
         at(2026, 1, 6, 10, 0), 1},
        {"on = off within one cam", with(allDays, {{"off1", 600}}), at(2026, 1, 6, 10, 0), 0},
        {"a mask beyond any weekday keeps its low bits", {{"d1", 0x1p50 + 31}}, at(2026, 1, 5, 7, 0), 1},
        {"no day set", {{"d1", 0}}, at(2026, 1, 5, 7, 0), 0},
        {"bits above Sunday do not count", {{"d1", 128}}, at(2026, 1, 5, 7, 0), 0},
        {"a bit above Sunday beside Monday", {{"d1", 129}}, at(2026, 1, 5, 7, 0), 1},
        {"pulse mode gives no pulse for a replayed event", kPulse, at(2026, 1, 5, 6, 0, 30), 0},
        {"times from a broken document never match", {{"on1", std::nan("")}, {"off1", 1e300}},
         at(2026, 1, 5, 7, 0), 0},
    };
    // A single cycle is enough, since the block has to find the latest past event at once and not
    // wait for the next one. When several events share a minute, the rows fix the order: a higher
    // cam overrides a lower one, and off beats on within one cam.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockBlock block(K::weeklyTimer, c.params, c.start);
        EXPECT_EQ(block.step(), c.output);
    }
}

TEST(ClockKinds, WeeklyTimerSwitchesInTheFirstCycleOfAMinute) {
    // At 10 ms per cycle, a start at 05:59:59 puts cycle 100 at 05:59:59.99 and cycle 101 at
    // 06:00:00.00. A start at 59.98 seconds leaves two cycles before the minute, so the event
    // falls in cycle 3. One minute is 6000 cycles, hence 23:59 in cycle 3 and midnight in cycle
    // 6003 in the last row.
    runRows(K::weeklyTimer, {
        {"on at Monday 06:00", {}, at(2026, 1, 5, 5, 59, 59), {{1, 100, 0}, {101, 200, 1}}},
        {"off at Monday 22:00", {}, at(2026, 1, 5, 21, 59, 59), {{1, 100, 1}, {101, 200, 0}}},
        {"pulse at 06:00 for one cycle", kPulse, at(2026, 1, 5, 5, 59, 59, 980), {{1, 2, 0}, {3, 3, 1}, {4, 300, 0}}},
        {"no pulse at 22:00", kPulse, at(2026, 1, 5, 21, 59, 59, 980), {{1, 300, 0}}},
        {"pulse across midnight", {{"d1", 2}, {"on1", 0}, {"off1", -1}, {"pulse", 1}}, at(2026, 1, 5, 23, 59, 59, 980),
         {{1, 2, 0}, {3, 3, 1}, {4, 10, 0}}},
        {"pulse across the week's end", {{"d1", 1}, {"on1", 0}, {"off1", -1}, {"pulse", 1}},
         at(2026, 1, 4, 23, 59, 59, 980), {{1, 2, 0}, {3, 3, 1}, {4, 10, 0}}},
        {"off Sunday 23:59, on again Monday 00:00",
         {{"d1", 64}, {"on1", -1}, {"off1", 1439}, {"d2", 1}, {"on2", 0}, {"off2", -1}},
         at(2026, 1, 4, 23, 58, 59, 980), {{1, 2, 1}, {3, 6002, 0}, {6003, 6010, 1}}},
    });
}

TEST(ClockKinds, WeeklyTimerTakesTheStateOfANewClockTime) {
    ClockBlock block(K::weeklyTimer, {}, at(2026, 1, 6, 8, 0));  // Tuesday
    EXPECT_EQ(block.step(), 1);
    block.sim().setClock(at(2026, 1, 5, 5, 0));  // back to Monday 05:00: Friday 22:00 was off
    EXPECT_EQ(block.step(), 0);
    // A jump forward also replays the latest event, here Wednesday 06:00, although the clock never
    // passed through that minute.
    block.sim().setClock(at(2026, 1, 7, 12, 0));
    EXPECT_EQ(block.step(), 1);
    // A power failure keeps the state, and the restart replays it at the new time.
    block.sim().setPower(false);
    block.sim().setClock(at(2026, 1, 7, 23, 0));
    // The output without power is left unchecked. What counts is that Wednesday 22:00 has become
    // the latest event by the time the power returns, so the block must come back off although it
    // was on before.
    block.step();
    block.sim().setPower(true);
    EXPECT_EQ(block.step(), 0);
}

// Europe/Berlin: on 2026-03-29 the clock goes from 02:00 to 03:00 (01:00 UTC); on 2026-10-25
// from 03:00 back to 02:00 (01:00 UTC).
TEST(ClockKinds, WeeklyTimerLosesNoEventAndRepeatsNoneWhenDaylightSavingChanges) {
    // Declared before the calendar and kept until the end of the test, because the local calendar
    // has to see this zone while the rows run.
    ScopedZone berlin("Europe/Berlin");
    const auto local = Calendar::local();
    // Start times are in UTC, so 01:00 has to read as 03:00 in March and as 02:00 in October.
    // Without zone data all the spans below would fail for a reason unrelated to the timer, so the
    // test stops here.
    ASSERT_EQ(local->fields(at(2026, 3, 29, 1, 0)).hour, 3) << "time zone data for Europe/Berlin is missing";
    ASSERT_EQ(local->fields(at(2026, 10, 25, 1, 0)).hour, 2);

    // Sunday only; 150 is 02:30, inside the hour that is skipped in spring and repeated in autumn,
    // and 1320 is 22:00.
    const Params sunday0230 = {{"d1", 64}, {"on1", 150}, {"off1", 1320}};
    // The off time 165 is 02:45, so both events lie in the repeated hour and a replay would show
    // as a second on period.
    const Params sunday0230to0245 = {{"d1", 64}, {"on1", 150}, {"off1", 165}};
    // The autumn rows start 20 ms before 02:30 summer time. The second 02:30 comes 60 minutes
    // later, in cycle 3 + 60 * 6000 = 360003, so spans up to 62 * 6000 = 372000 run past it and
    // would catch a repeated event. In spring the events skipped between 02:00 and 03:00 are made
    // up for in the first cycle of 03:00.
    runRows(K::weeklyTimer, {
        {"spring: on at 02:30, which never comes, so at 03:00", sunday0230, at(2026, 3, 29, 0, 59, 59, 980),
         {{1, 2, 0}, {3, 200, 1}}},
        {"spring, pulse mode: the pulse comes at 03:00", with(sunday0230, kPulse), at(2026, 3, 29, 0, 59, 59, 980),
         {{1, 2, 0}, {3, 3, 1}, {4, 200, 0}}},
        {"autumn, pulse mode: one pulse, not a second in the repeated hour", with(sunday0230, kPulse),
         at(2026, 10, 25, 0, 29, 59, 980), {{1, 2, 0}, {3, 3, 1}, {4, 62 * 6000, 0}}},
        {"autumn: 02:30 to 02:45 is on once", sunday0230to0245, at(2026, 10, 25, 0, 29, 59, 980),
         {{1, 2, 0}, {3, 15 * 6000 + 2, 1}, {15 * 6000 + 3, 62 * 6000, 0}}},
        // From 00:30 UTC, minute t is cycle 3 + 6000 t: 02:59 summer time is t 29, 02:59 winter
        // time t 89, 03:00 winter time t 90.
        {"spring: off at 02:30, inside the gap", {{"d1", 64}, {"on1", 60}, {"off1", 150}},
         at(2026, 3, 29, 0, 59, 59, 980), {{1, 2, 1}, {3, 200, 0}}},
        {"autumn: on at 02:59 once, off at 03:00 after the repeated hour", {{"d1", 64}, {"on1", 179}, {"off1", 180}},
         at(2026, 10, 25, 0, 29, 59, 980), {{1, 174002, 0}, {174003, 540002, 1}, {540003, 540100, 0}}},
        {"autumn, pulse mode: 02:59 once, 03:00 once",
         {{"d1", 64}, {"on1", 179}, {"d2", 64}, {"on2", 180}, {"pulse", 1}}, at(2026, 10, 25, 0, 29, 59, 980),
         {{1, 174002, 0}, {174003, 174003, 1}, {174004, 540002, 0}, {540003, 540003, 1}, {540004, 540100, 0}}},
    }, local);
}

TEST(ClockKinds, YearlyTimerIsOnFromTheOnDateUntilTheOffDate) {
    // Dates are stored as the number yyyymmdd. The on date belongs to the period and the off date
    // does not: 30 December 2099 is still on, 31 December is off.
    const Params plain = {{"onD", 20260101}, {"offD", 20991231}};
    const Params yearly = {{"onD", 20261224}, {"offD", 20270107}, {"yearly", 1}};
    // With monthly, the day numbers bound a period in each month between the two dates: on from
    // the 10th to the 14th, off from the 15th.
    const Params monthly = {{"onD", 20260110}, {"offD", 20261215}, {"monthly", 1}};
    // Here the on day is later than the off day, so the period runs over the end of the month: on
    // from the 25th and up to the 4th. 3 and 26 February are on, 10 February is off.
    const Params monthlyWrap = {{"onD", 20260125}, {"offD", 20261205}, {"monthly", 1}};
    const Params both = {{"onD", 20260110}, {"offD", 20271215}, {"monthly", 1}, {"yearly", 1}};
    // Converting infinity, NaN or a huge double to an integer is undefined in C++, so the rows
    // with such dates pin down a definite output.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Params params;
        Date date;
        double output;
    } cases[] = {
        {plain, at(2025, 12, 31, 23, 59), 0},
        {plain, at(2026, 1, 1, 0, 0), 1},
        {plain, at(2099, 12, 30, 23, 59), 1},
        {plain, at(2099, 12, 31, 0, 0), 0},
        {yearly, at(2026, 12, 23, 23, 59), 0},
        {yearly, at(2026, 12, 24, 0, 0), 1},
        {yearly, at(2027, 1, 6, 12, 0), 1},
        {yearly, at(2027, 1, 7, 0, 0), 0},
        {yearly, at(2026, 1, 5, 12, 0), 0},    // after the year's end needs a year after 2026
        {yearly, at(2027, 12, 28, 12, 0), 0},  // before the year's end needs a year before 2027
        {monthly, at(2026, 1, 9, 12, 0), 0},
        {monthly, at(2026, 1, 10, 0, 0), 1},
        {monthly, at(2026, 3, 14, 23, 59), 1},
        {monthly, at(2026, 3, 15, 0, 0), 0},
        {monthly, at(2026, 12, 14, 12, 0), 1},
        {monthly, at(2027, 1, 12, 12, 0), 0},
        {monthly, at(2025, 12, 12, 12, 0), 0},
        {{{"onD", 20260310}, {"offD", 20261215}, {"monthly", 1}}, at(2026, 2, 12, 12, 0), 0},  // before the on month
        {monthlyWrap, at(2026, 12, 26, 12, 0), 0},  // after the off date
        {monthlyWrap, at(2026, 2, 3, 12, 0), 1},
        {monthlyWrap, at(2026, 2, 10, 12, 0), 0},
        {monthlyWrap, at(2026, 2, 26, 12, 0), 1},
        {both, at(2027, 12, 12, 12, 0), 1},  // yearly lifts the off date's day, not its year
        {both, at(2028, 1, 12, 12, 0), 0},
        {{{"onD", inf}, {"offD", -inf}}, at(2026, 6, 1, 0, 0), 0},
        {{{"onD", std::nan("")}, {"offD", std::nan("")}, {"monthly", 1}}, at(2026, 6, 1, 0, 0), 0},
        {{{"onD", 20260101}, {"offD", 1e300}}, at(2026, 6, 1, 0, 0), 1},  // an off date beyond all years
        {{{"onD", 20261224}, {"offD", 1e13 + 107}, {"yearly", 1}}, at(2027, 1, 5, 12, 0), 1},  // off on 1 July
    };
    for (const auto& c : cases) {
        // These rows have no name, so the parameters and the date in microseconds identify a
        // failing one.
        SCOPED_TRACE(::testing::PrintToString(c.params) + " " + std::to_string(c.date.time_since_epoch().count()));
        ClockBlock block(K::yearlyTimer, c.params, c.date);
        EXPECT_EQ(block.step(), c.output);
    }
}

TEST(ClockKinds, YearlyTimerPulsesInTheFirstCycleOfTheDay) {
    // Unlike the weekly timer, which gives no pulse for an event it replays, this one pulses in
    // its first cycle on a matching day, even when it starts at noon.
    runRows(K::yearlyTimer, {
        {"at midnight", {{"onD", 20260105}, {"pulse", 1}}, at(2026, 1, 4, 23, 59, 59, 980),
         {{1, 2, 0}, {3, 3, 1}, {4, 100, 0}}},
        {"starting on the day", {{"onD", 20260105}, {"pulse", 1}}, at(2026, 1, 5, 12, 0), {{1, 1, 1}, {2, 100, 0}}},
        {"monthly", {{"onD", 20260105}, {"pulse", 1}, {"monthly", 1}}, at(2026, 2, 5, 12, 0), {{1, 1, 1}, {2, 10, 0}}},
        {"yearly", {{"onD", 20250105}, {"pulse", 1}, {"yearly", 1}}, at(2026, 1, 5, 12, 0), {{1, 1, 1}, {2, 10, 0}}},
        {"yearly, not before its year", {{"onD", 20270105}, {"pulse", 1}, {"yearly", 1}}, at(2026, 1, 5, 12, 0),
         {{1, 10, 0}}},
    });
}

TEST(ClockKinds, YearlyTimerPulsesAgainAfterADayWithoutMatch) {
    // The start is 10 ms before midnight, so the first cycle still belongs to 5 January and the
    // second to the 6th. That second cycle gives the block a day without a match before the clock
    // jumps to the next matching one.
    ClockBlock block(K::yearlyTimer, {{"onD", 20260105}, {"pulse", 1}, {"monthly", 1}}, at(2026, 1, 5, 23, 59, 59, 990));
    EXPECT_EQ(block.step(), 1);
    EXPECT_EQ(block.step(), 0);  // 6 January
    block.sim().setClock(at(2026, 2, 5, 12, 0));
    EXPECT_EQ(block.step(), 1);
}

// The pulse setting follows a block reference; the dates of the on period are read as stored.
TEST(ClockKinds, YearlyTimerFollowsReferencesOnlyWhereItReadsThroughThem) {
    DiagramBuilder builder;
    builder.add(K::upDownCounter, 2);  // its count, the Start value, is what a reference reads
    builder.last().params = {{"Start", 20270101}};
    const Uuid pulsed = builder.add(K::yearlyTimer, 1);
    builder.last().params = {{"onD", 20260101}};
    builder.last().refs = {{"pulse", 2}};
    // Both timers have the same on date, so their outputs differ only through the parameter that
    // carries the reference. The number 2 names the counter block.
    const Uuid plain = builder.add(K::yearlyTimer, 3);
    builder.last().params = {{"onD", 20260101}};
    builder.last().refs = {{"onD", 2}};
    Simulator sim(builder.diagram(), at(2026, 6, 1, 12, 0), RandomSource(1), Calendar::fixedOffset({}));
    sim.step();
    sim.step();
    EXPECT_EQ(out(sim, pulsed), 0);  // pulse mode, and 1 January has passed
    EXPECT_EQ(out(sim, plain), 1);   // on since 2026-01-01, not 2027-01-01
}

TEST(ClockKinds, TheCalendarSplitsTheClockOncePerSecond) {
    // Counts the calls that reach the wrapped calendar.
    const auto calendar = std::make_shared<CountingCalendar>(Calendar::fixedOffset({}));
    DiagramBuilder builder;
    for (K kind : {K::weeklyTimer, K::yearlyTimer, K::astroClock}) builder.add(kind, 1);
    Simulator sim(builder.diagram(), at(2026, 1, 5, 12, 0, 0, 500), RandomSource(1), calendar);
    // The 1000 cycles touch the seconds 0 to 10 of the minute, eleven in all, because the clock
    // starts in the middle of a second. A split for each of the three blocks would give 33 calls,
    // and one per cycle 1000.
    sim.advance(10, 1000);
    EXPECT_EQ(calendar->calls, 11u);  // 12:00:00.5 ... 12:00:10.49
}

TEST(ClockKinds, SunTimesAtMidsummerAndInPolarDayAndNight) {
    // Rise and set are minutes after midnight in the zone `tz`, so 222.6 is 03:42.6. Without a
    // sunrise or sunset the values are exact: 0 to 1440 covers the whole day, and 1440 to 1440 is
    // an empty period, which keeps the output off.
    const struct {
        int day;
        double lat;
        double tz;
        Sun::Times expected;
        double tolerance;
    } cases[] = {
        {172, 52.52, 1, {222.6, 1232.9}, 0.05},  // Berlin at midsummer: 03:42.6 and 20:32.9
        {172, 52.52, 2, {282.6, 1292.9}, 0.05},  // an hour later with daylight saving
        {172, 80, 1, {0, 1440}, 0},              // midnight sun
        {1, 80, 1, {1440, 1440}, 0},             // polar night
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const Sun::Times times = Sun::times(c.day, c.lat, 13.4, c.tz);
        EXPECT_NEAR(times.rise, c.expected.rise, c.tolerance);
        EXPECT_NEAR(times.set, c.expected.set, c.tolerance);
    }
}

// 2026-06-21 is day 172; sunrise in Berlin at 03:42:35.1 (UTC+1), sunset at 20:32:52.3. The
// clock's own zone plays no part: the block's "tz" says which zone the times are in.
TEST(ClockKinds, AstroClockIsOnFromSunriseToSunset) {
    // Sunrise at 35.1 seconds would fall in cycle 11, yet the output changes in cycle 101, at
    // second 36, because the time is compared in whole seconds. The sunset row behaves the same
    // way.
    runRows(K::astroClock, {
        {"sunrise", {}, at(2026, 6, 21, 3, 42, 35), {{1, 100, 0}, {101, 200, 1}}},
        {"sunset", {}, at(2026, 6, 21, 20, 32, 52), {{1, 100, 1}, {101, 200, 0}}},
        {"daylight saving: an hour later", {{"dst", 1}}, at(2026, 6, 21, 4, 42, 35), {{1, 100, 0}, {101, 200, 1}}},
        {"sunrise offset by a minute", {{"offR", 1}}, at(2026, 6, 21, 3, 43, 35), {{1, 100, 0}, {101, 200, 1}}},
        {"sunset offset by a minute", {{"offS", 1}}, at(2026, 6, 21, 20, 33, 52), {{1, 100, 1}, {101, 200, 0}}},
        {"midnight sun: on from 00:00", {{"lat", 80}}, at(2026, 6, 21, 0, 0), {{1, 100, 1}}},
        {"polar night: off at noon", {{"lat", 80}}, at(2026, 1, 1, 12, 0), {{1, 100, 0}}},
        {"no latitude: off", {{"lat", std::nan("")}}, at(2026, 6, 21, 12, 0), {{1, 100, 0}}},
    });
    // The rows above show only the output. After a cycle, `v` holds the sunrise and `v2` the
    // sunset in minutes: 222.585 is 03:42:35.1.
    ClockBlock berlin(K::astroClock, {}, at(2026, 6, 21, 12, 0));
    berlin.step();
    EXPECT_NEAR(berlin.state().v, 222.585, 0.001);
    EXPECT_NEAR(berlin.state().v2, 1232.872, 0.001);
}

}  // namespace
}  // namespace gatterbau
