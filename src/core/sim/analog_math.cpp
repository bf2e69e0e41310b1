#include "sim/analog_math.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gatterbau::AnalogMath {

namespace {

// Works through copies it may change: `values` holds one more than `ops` and `prios`.
Result reduce(std::span<double> values, std::span<std::int64_t> ops, std::span<std::int64_t> prios) {
    for (std::size_t left = ops.size(); left > 0; --left) {
        // max_element finds the leftmost of the highest priorities: equal ones run left to right.
        const auto highest = std::max_element(prios.begin(), prios.begin() + left);
        const auto j = static_cast<std::size_t>(highest - prios.begin());
        const double a = values[j];
        const double b = values[j + 1];
        double r = 0;
        switch (ops[j]) {
            case 0: r = a + b; break;
            case 1: r = a - b; break;
            case 2: r = a * b; break;
            default:
                if (b == 0) return {32767, kDivisionByZero};
                r = a / b;
        }
        values[j] = r;
        std::shift_left(values.begin() + j + 1, values.begin() + left + 1, 1);
        std::shift_left(ops.begin() + j, ops.begin() + left, 1);
        std::shift_left(prios.begin() + j, prios.begin() + left, 1);
    }
    return toRange(values[0]);
}

}  // namespace

Result toRange(double x) {
    // In double throughout: x may be infinite or not a number. Infinity minus infinity is an
    // overflow at the upper limit, not a value reported as fine.
    const double r = std::round(x);
    if (!(r <= 32767)) return {32767, kOverflow};
    if (r < -32768) return {-32768, kOverflow};
    return {r, kNone};
}

Result evaluate(std::span<const double> values, std::span<const std::int64_t> ops,
                std::span<const std::int64_t> prios) {
    if (values.empty()) return {0, kNone};
    const std::size_t count = std::min({ops.size(), prios.size(), values.size() - 1});
    constexpr std::size_t kInline = 3;
    if (count <= kInline) {
        std::array<double, kInline + 1> v{};
        std::array<std::int64_t, kInline> o{};
        std::array<std::int64_t, kInline> p{};
        std::copy_n(values.begin(), count + 1, v.begin());
        std::copy_n(ops.begin(), count, o.begin());
        std::copy_n(prios.begin(), count, p.begin());
        return reduce(std::span(v).first(count + 1), std::span(o).first(count), std::span(p).first(count));
    }
    std::vector<double> v(values.begin(), values.begin() + count + 1);
    std::vector<std::int64_t> o(ops.begin(), ops.begin() + count);
    std::vector<std::int64_t> p(prios.begin(), prios.begin() + count);
    return reduce(v, o, p);
}

}  // namespace gatterbau::AnalogMath
