#pragma once
// The simulation script of `simulieren` with its clock passed in, so tests and benchmarks do not
// depend on the time of day or the machine's time zone.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "sim/calendar.hpp"

namespace gatterbau::mcp {

// The wall-clock minute an "uhr" text names ("2026-10-29T06:00", "2026-10-29 06:00",
// "29.10.2026 06:00") as a moment in `calendar`'s zone; none for any other text and for dates
// that do not exist (30.02., 24:00), which are never rolled over into the next day or month.
std::optional<Date> readClock(std::string_view text, const Calendar& calendar);

// The report of one scripted run; `now` is the start clock when "uhr" names none.
std::string simulate(const Json& args, Date now, std::shared_ptr<const Calendar> calendar);

}  // namespace gatterbau::mcp
