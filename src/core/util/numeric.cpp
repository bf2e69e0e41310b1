#include "util/numeric.hpp"

namespace gatterbau {

namespace {

// 2^63 is exactly representable; every double below it in magnitude fits an int64.
constexpr double kTwo63 = 9223372036854775808.0;

bool fits(double whole) { return whole >= -kTwo63 && whole < kTwo63; }

}  // namespace

std::optional<std::int64_t> truncToInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    if (!fits(whole)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> roundToInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::round(value);  // halves away from zero
    if (!fits(whole)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> exactInt64(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value || !fits(value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace gatterbau
