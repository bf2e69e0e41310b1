#pragma once
// What a block keeps between cycles, and one sample of a controller's trend.

#include <cmath>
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

// The most recent samples of a moving average, oldest first, at most `capacity` of them.
// Held in a ring with a running sum, so a cycle neither allocates (once `reserve` has run) nor
// adds up the whole window. Whole numbers are summed exactly, in any order; as soon as the window
// holds another value, the sum is taken afresh, oldest first.
class SampleWindow {
public:
    static constexpr std::size_t capacity = 256;

    std::size_t size() const { return size_; }
    // 0 is the oldest sample.
    double operator[](std::size_t i) const { return ring_[(head_ + i) % capacity]; }

    void reserve() {
        if (ring_.size() != capacity) ring_.assign(capacity, 0.0);
    }

    // Appends x, then drops the oldest samples until at most `limit` (1...capacity) remain.
    void push(double x, std::size_t limit) {
        reserve();
        if (size_ == capacity) dropOldest();
        ring_[(head_ + size_) % capacity] = x;
        ++size_;
        account(x, +1);
        while (size_ > limit) dropOldest();
    }

    double sum() const {
        if (inexact_ == 0) return wholeSum_;
        double sum = 0;
        for (std::size_t i = 0; i < size_; ++i) sum += (*this)[i];
        return sum;
    }

    // Equal when they hold the same samples in the same order.
    bool operator==(const SampleWindow& other) const {
        if (size_ != other.size_) return false;
        for (std::size_t i = 0; i < size_; ++i)
            if ((*this)[i] != other[i]) return false;
        return true;
    }

private:
    // 256 whole numbers of at most 2^43 add up below 2^53, where doubles are exact.
    static bool isWhole(double x) { return std::fabs(x) <= 0x1p43 && x == std::trunc(x); }

    void account(double x, int sign) {
        if (isWhole(x)) wholeSum_ += sign * x;
        else if (sign > 0) ++inexact_;
        else --inexact_;
    }

    void dropOldest() {
        account(ring_[head_], -1);
        head_ = (head_ + 1) % capacity;
        --size_;
    }

    std::vector<double> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    double wholeSum_ = 0;     // of the whole samples
    std::size_t inexact_ = 0;  // samples that are not whole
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
    SampleWindow buf;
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
