#pragma once
// The random source of a simulator. Each simulator owns its own, so no generator is ever shared
// between threads; tests seed it to repeat a run.

#include <cstdint>
#include <random>

namespace gatterbau {

class RandomSource {
public:
    // Seeded from the system's entropy.
    static RandomSource system();
    explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

    // Uniform over the closed range [lo, hi]; lo when the range is empty or not a number.
    double uniform(double lo, double hi);

private:
    std::mt19937_64 engine_;
};

}  // namespace gatterbau
