#pragma once
// The short German texts of clock times, durations and scaled numbers, with a decimal comma.
// Values that no integer holds (NaN, infinities, 1e300 where a whole number is needed) give "?".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gatterbau::Format {

// Weekdays from Monday, bit 0 of a weekday mask first.
inline constexpr std::array<std::string_view, 7> dayNames = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// Minutes since midnight as "HH:MM", rounded and wrapped to one day in both directions.
std::string clock(double minutes);
// A duration: "3,00 s" below 100 s, "2:05 min" below 6000 s, "24:00 h" from there.
std::string time(double seconds);
// A raw analog value with `decimals` implied decimal places ("12,34" for 1234 with 2).
// The value is scaled by all of them, but at most 20 are written, so a stray decimals count
// from a document cannot ask for a huge text.
std::string num(double value, std::int64_t decimals);

}  // namespace gatterbau::Format
