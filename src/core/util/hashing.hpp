#pragma once
// Hash helpers for the value records: equal values must hash equally.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace gatterbau {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Two 64-bit words mixed into one hash: keys that differ in a single bit still spread.
inline std::size_t hashWords(std::uint64_t high, std::uint64_t low) {
    std::uint64_t x = high ^ (low * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL);
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 29;
    return static_cast<std::size_t>(x);
}

// 0 and -0 compare equal, so they must hash alike.
inline std::size_t hashDouble(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

}  // namespace gatterbau
