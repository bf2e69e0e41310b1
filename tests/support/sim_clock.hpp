#pragma once
// Wall-clock dates and a calendar that counts its calls, for simulator tests and benchmarks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "sim/calendar.hpp"

namespace gatterbau::testing {

// A wall-clock time; local to whichever calendar splits it.
inline Date at(int year, unsigned month, unsigned day, int hour, int minute, int second = 0, int ms = 0) {
    using namespace std::chrono;
    return Date(sys_days(std::chrono::year(year) / month / day).time_since_epoch() + hours(hour) + minutes(minute) +
                seconds(second) + milliseconds(ms));
}

// Counts how often the calendar splits a date; `inner` does the splitting.
class CountingCalendar final : public Calendar {
public:
    explicit CountingCalendar(std::shared_ptr<const Calendar> inner) : inner_(std::move(inner)) {}

    CalendarFields fields(Date date) const override {
        ++calls;
        return inner_->fields(date);
    }

    mutable std::uint64_t calls = 0;

private:
    std::shared_ptr<const Calendar> inner_;
};

}  // namespace gatterbau::testing
