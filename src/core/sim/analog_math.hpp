#pragma once
// The arithmetic of the analogMath block: a chain of values and operations evaluated by
// priority, with the device's error codes instead of failures.

#include <cstdint>
#include <span>

namespace gatterbau::AnalogMath {

// Error codes.
inline constexpr std::int64_t kNone = 0;
inline constexpr std::int64_t kDivisionByZero = 1;
inline constexpr std::int64_t kOverflow = 2;

struct Result {
    double value = 0;
    std::int64_t code = kNone;

    bool operator==(const Result&) const = default;
};

// x rounded (halves away from zero) into -32768...32767; beyond it the nearer limit and
// kOverflow. Not a number counts as above the range.
Result toRange(double x);

// values[0] ops[0] values[1] ops[1] ... : the leftmost operation of the highest priority first,
// until one value is left, which goes through `toRange`. Operations: 0 +, 1 -, 2 *, any other
// division; dividing by 0 stops at once with (32767, kDivisionByZero). Intermediate results are
// not limited. Expects one value more than operations and a priority per operation; surplus
// entries are ignored. Chains of up to three operations do not allocate.
Result evaluate(std::span<const double> values, std::span<const std::int64_t> ops,
                std::span<const std::int64_t> prios);

}  // namespace gatterbau::AnalogMath
