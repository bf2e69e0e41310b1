#pragma once
// The simulated wall clock and the calendar that splits it into weekday, time of day and date.
// The calendar is passed in, so tests fix the time zone instead of depending on the machine's.

#include <chrono>
#include <cstdint>
#include <memory>

namespace gatterbau {

// A point in time, held exactly: 10 ms cycles never drift, whatever the start date.
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// The system clock's present moment.
inline Date currentDate() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// `date` moved by `by`, saturating at the ends of the representable range.
Date addSaturating(Date date, std::chrono::microseconds by);

struct CalendarFields {
    int year = 1970;
    int month = 1;      // 1...12
    int day = 1;        // 1...31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5;    // 1 Sunday ... 7 Saturday
    int dayOfYear = 1;  // 1...366

    bool operator==(const CalendarFields&) const = default;
};

class Calendar {
public:
    virtual ~Calendar() = default;
    // The local fields of a date; dates beyond what the C library can split give 1 January 1970.
    virtual CalendarFields fields(Date date) const = 0;

    // The system's time zone, read through localtime_r.
    static std::shared_ptr<const Calendar> local();
    // A zone that is always `offset` ahead of UTC, without daylight saving.
    static std::shared_ptr<const Calendar> fixedOffset(std::chrono::seconds offset);
};

}  // namespace gatterbau
