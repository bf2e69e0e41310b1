/*
 * Turns a number into display text by rounding, truncating or scaling it and then joining padded
 * or comma-formatted pieces. The functions keep no state and don't call each other.
 */
#include "model/format.hpp"

#include <algorithm>
#include <cmath>

#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::Format {

namespace {

constexpr const char* kUnknown = "?";

}  // namespace

std::string clock(double minutes) {
    const auto n = roundToInt64(minutes);
    if (!n) return kUnknown;
    // The remainder takes the sign of the dividend: -30 stays -30 and becomes 1410, shown as
    // 23:30.
    std::int64_t r = *n % 1440;
    if (r < 0) r += 1440;
    return paddedText(r / 60, 2) + ":" + paddedText(r % 60, 2);
}

std::string time(double seconds) {
    if (!std::isfinite(seconds)) return kUnknown;
    if (seconds < 100) return commaFixedText(seconds, 2) + " s";
    // Fractions are dropped here, so 125.9 seconds read "2:05 min".
    const auto n = truncToInt64(seconds);
    if (!n) return kUnknown;
    if (seconds < 6000) return numberText(*n / 60) + ":" + paddedText(*n % 60, 2) + " min";
    return numberText(*n / 3600) + ":" + paddedText(*n % 3600 / 60, 2) + " h";
}

std::string num(double value, std::int64_t decimals) {
    if (decimals < 1) {
        const auto n = roundToInt64(value);
        return n ? numberText(*n) : kUnknown;
    }
    const int shown = static_cast<int>(std::min<std::int64_t>(decimals, 20));
    return commaFixedText(value / std::pow(10.0, static_cast<double>(decimals)), shown);
}

}  // namespace gatterbau::Format
