/*
 * Turns numbers into text and back through std::to_chars and std::from_chars, which ignore the
 * locale, so the decimal sign is a point until commaFixedText swaps it. The formatters build on
 * one another, and the parsers take the whole text or give nothing.
 */
#include "util/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "util/numeric.hpp"

namespace gatterbau {

// Gives the shortest text that reads back as the same double, so 0.1 stays "0.1".
std::string numberText(double value) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

std::string numberText(std::int64_t value) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

std::string wholeText(double value) {
    const auto whole = truncToInt64(value);
    return whole ? numberText(*whole) : "?";
}

std::string paddedText(std::int64_t value, int width) {
    std::string digits = numberText(value);
    // Zeros go behind the minus sign, which counts towards the width: -5 at width 4 becomes
    // "-005".
    const std::size_t sign = value < 0 ? 1 : 0;
    if (width > 0 && digits.size() < static_cast<std::size_t>(width))
        digits.insert(sign, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string fixedText(double value, int decimals) {
    if (!std::isfinite(value)) return "?";
    // The largest double has 309 digits before the point, leaving room for about 200 decimals;
    // beyond that to_chars fails and the shortest form is returned.
    std::array<char, 512> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return numberText(value);
    return std::string(buffer.data(), end);
}

std::string commaFixedText(double value, int decimals) {
    std::string text = fixedText(value, decimals);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') {
        text.remove_prefix(1);
        // std::from_chars takes no plus sign, hence its removal; without this test "+-5" would
        // then read as -5.
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "12abc", is refused like a value out of range.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1.5" stops at the point and is refused, not cut to 1.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace gatterbau
