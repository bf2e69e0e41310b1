#pragma once
// Locale-free number text. Qt switches the C library to the user's locale, where printf-style
// formatting would write "1,0"; std::to_chars and std::from_chars never look at the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gatterbau {

// Shortest text that reads back to the same value; whole numbers without a fraction.
std::string numberText(double value);
std::string numberText(std::int64_t value);
// The value cut toward zero, or "?" when no integer holds it (NaN, infinities, 1e300): such
// values reach a document only by other means, but still need a text.
std::string wholeText(double value);
// Zero-filled to at least `width` characters, the sign included, as printf "%0*d" does
// ("-07" for -7 with 3).
std::string paddedText(std::int64_t value, int width);
// Fixed number of digits after the point ("3.50" for 3.5 with 2); "?" for NaN and infinities,
// which have no digits to show.
std::string fixedText(double value, int decimals);
// The same with the German decimal comma ("3,50").
std::string commaFixedText(double value, int decimals);

// The whole text must be a number; nullopt otherwise.
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace gatterbau
