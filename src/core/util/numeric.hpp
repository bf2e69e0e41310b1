#pragma once
// The one place where a Double becomes an integer. Documents can hold NaN, infinities and
// 1e300; a raw cast of those is undefined behaviour, so every conversion is checked here.
// Integer sums that may overflow saturate here as well.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace gatterbau {

// The integer toward zero, or nullopt when the value is not finite or out of range.
std::optional<std::int64_t> truncToInt64(double value);

// Rounded to nearest, halves away from zero (2.5 -> 3, -2.5 -> -3); nullopt as above.
std::optional<std::int64_t> roundToInt64(double value);

// The value itself when it is a whole number that an int64 holds exactly, else nullopt.
std::optional<std::int64_t> exactInt64(double value);

namespace detail {
// A whole number held in [lo, hi]; the comparisons run in double, so nothing out of range is cast.
inline std::int64_t clampWhole(double whole, std::int64_t lo, std::int64_t hi) {
    if (whole <= static_cast<double>(lo)) return lo;
    if (whole >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(whole);
}
}  // namespace detail

// Like truncToInt64/roundToInt64, but clamped into [lo, hi]; NaN gives `fallback`. Inline: the
// simulator calls them for every whole-number parameter in every cycle.
inline std::int64_t truncClamped(double value, std::int64_t lo, std::int64_t hi, std::int64_t fallback = 0) {
    if (std::isnan(value)) return fallback;
    return detail::clampWhole(std::trunc(value), lo, hi);
}
inline std::int64_t roundClamped(double value, std::int64_t lo, std::int64_t hi, std::int64_t fallback = 0) {
    if (std::isnan(value)) return fallback;
    return detail::clampWhole(std::round(value), lo, hi);
}

// a + b, held at the int64 limits instead of overflowing.
inline std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace gatterbau
