/*
 * Splits a simulated instant into calendar fields, either in the system's time zone or at a fixed
 * distance from UTC. Both calendars floor the instant to whole seconds, let the C library split it
 * and convert the result in one shared helper. If the library fails, the default fields are
 * returned.
 */
#include "sim/calendar.hpp"

#include <ctime>
#include <type_traits>

#include "util/numeric.hpp"

namespace gatterbau {

namespace {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::microseconds;
using std::chrono::seconds;

// std::tm counts years from 1900 and months, weekdays and days of the year from 0, so tm_year 124
// with tm_mon 0 becomes January 2024.
CalendarFields fromTm(const std::tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
            tm.tm_sec, tm.tm_wday + 1, tm.tm_yday + 1};
}

// Whole seconds since the epoch, floored so that times before 1970 split correctly.
std::time_t epochSeconds(Date date) {
    return static_cast<std::time_t>(floor<seconds>(date.time_since_epoch()).count());
}

class LocalCalendar final : public Calendar {
public:
    CalendarFields fields(Date date) const override {
        const std::time_t t = epochSeconds(date);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return {};
        return fromTm(tm);
    }
};

class FixedOffsetCalendar final : public Calendar {
public:
    explicit FixedOffsetCalendar(seconds offset) : offset_(offset) {}
    CalendarFields fields(Date date) const override {
        // The offset is added first, so that splitting the shifted instant as UTC yields the
        // zone's local time.
        const std::time_t t = epochSeconds(addSaturating(date, duration_cast<microseconds>(offset_)));
        std::tm tm{};
        if (!gmtime_r(&t, &tm)) return {};
        return fromTm(tm);
    }

private:
    seconds offset_;
};

}  // namespace

Date addSaturating(Date date, microseconds by) {
    static_assert(std::is_same_v<microseconds::rep, std::int64_t>);
    return Date(microseconds(addSaturating(date.time_since_epoch().count(), by.count())));
}

std::shared_ptr<const Calendar> Calendar::local() {
    static const auto calendar = std::make_shared<const LocalCalendar>();
    return calendar;
}

std::shared_ptr<const Calendar> Calendar::fixedOffset(seconds offset) {
    return std::make_shared<const FixedOffsetCalendar>(offset);
}

}  // namespace gatterbau
