/*
 * Checks how a calendar splits a date into fields, how clock arithmetic behaves at the ends of the
 * date range, and how the seeded random source draws.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "sim/calendar.hpp"
#include "sim/random_source.hpp"
#include "support/sim_clock.hpp"

namespace gatterbau {
namespace {

using namespace std::chrono;
using testing::at;

TEST(Calendar, FixedOffsetSplitsTheDateInItsZone) {
    struct Case {
        Date date;
        seconds offset;
        CalendarFields fields;
    };
    // The last two fields are the weekday, counted from Sunday as 1, and the day of the year,
    // counted from 1: Thursday gives 5, and 29 October gives 273 + 29 = 302.
    const Case cases[] = {
        {at(2026, 10, 29, 5, 5), hours(1), {2026, 10, 29, 6, 5, 0, 5, 302}},       // Thursday
        {at(2026, 12, 31, 23, 30), hours(13), {2027, 1, 1, 12, 30, 0, 6, 1}},      // a day and year ahead
        {at(2024, 2, 29, 0, 0), hours(-1), {2024, 2, 28, 23, 0, 0, 4, 59}},
        {Date(microseconds(-1)), seconds(0), {1969, 12, 31, 23, 59, 59, 4, 365}},  // floored, not cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.time_since_epoch().count());
        EXPECT_EQ(Calendar::fixedOffset(c.offset)->fields(c.date), c.fields);
    }
}

TEST(Calendar, MovingTheClockSaturatesAtTheEnds) {
    // One step of 10 ms is 10000 microseconds, far more than the single microsecond left before
    // either end, so plain addition would overflow a signed integer.
    const auto max = std::numeric_limits<microseconds::rep>::max();
    const auto min = std::numeric_limits<microseconds::rep>::min();
    EXPECT_EQ(addSaturating(Date(microseconds(max - 1)), milliseconds(10)).time_since_epoch().count(), max);
    EXPECT_EQ(addSaturating(Date(microseconds(min + 1)), -milliseconds(10)).time_since_epoch().count(), min);
    EXPECT_EQ(addSaturating(Date{}, milliseconds(10)).time_since_epoch(), milliseconds(10));
    // Far beyond what the C library splits: a defined answer, no failure.
    Calendar::fixedOffset(hours(1))->fields(Date(microseconds(max)));
    Calendar::local()->fields(Date(microseconds(min)));
}

TEST(RandomSource, DrawsFromTheClosedRangeAndRepeatsWithItsSeed) {
    RandomSource a(42);
    RandomSource b(42);
    for (int i = 0; i < 1000; ++i) {
        const double x = a.uniform(0, 3);
        EXPECT_EQ(x, b.uniform(0, 3));
        EXPECT_TRUE(x >= 0 && x <= 3) << x;
    }
    const double inf = std::numeric_limits<double>::infinity();
    // An empty, reversed or NaN range yields the lower bound. The infinite range is checked only
    // for not being negative, a comparison that NaN would pass as well.
    EXPECT_EQ(a.uniform(5, 5), 5);
    EXPECT_EQ(a.uniform(5, 1), 5);
    EXPECT_EQ(a.uniform(0, std::nan("")), 0);
    EXPECT_FALSE(a.uniform(0, inf) < 0);
}

}  // namespace
}  // namespace gatterbau
