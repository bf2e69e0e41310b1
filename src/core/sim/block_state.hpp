#pragma once
// What a block keeps between cycles, and one sample of a controller's trend.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gatterbau {

// A short list of bits, at most eight: one per input of a block (no kind has more than seven).
// Held inline so that a cycle never allocates for it.
class BitList {
public:
    static constexpr std::size_t capacity = 8;

    BitList() = default;
    // `count` bits taken from the low end of `bits`.
    BitList(std::size_t count, std::uint8_t bits)
        : size_(static_cast<std::uint8_t>(count)), bits_(count >= 8 ? bits : bits & ((1u << count) - 1)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool operator[](std::size_t i) const { return (bits_ >> i) & 1u; }
    std::uint8_t bits() const { return bits_; }

    bool operator==(const BitList&) const = default;

private:
    std::uint8_t size_ = 0;
    std::uint8_t bits_ = 0;
};

// The state of one block between cycles. Every field starts at zero, false or empty; what a
// field means depends on the kind.
struct BlockState {
    double t = 0;          // time accumulator, seconds
    double t2 = 0;         // second time accumulator
    bool q = false;        // remembered output
    bool on = false;       // an active flag
    std::int64_t phase = 0;
    std::int64_t n = 0;
    double v = 0;
    double v2 = 0;
    double v3 = 0;
    BitList prev;          // the inputs read as digital in the previous evaluation
    bool prevFlag = false;
    std::vector<double> buf;
    std::int64_t err = 0;  // 0 none, 1 division by zero, 2 overflow

    bool operator==(const BlockState&) const = default;
};

struct TrendPoint {
    double time = 0;  // simulated seconds
    double pv = 0;    // process value
    double sp = 0;    // set point
    double aq = 0;    // controller output

    bool operator==(const TrendPoint&) const = default;
};

}  // namespace gatterbau
