#include "sim/random_source.hpp"

namespace gatterbau {

RandomSource RandomSource::system() {
    std::random_device device;
    const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return RandomSource(seed);
}

double RandomSource::uniform(double lo, double hi) {
    if (!(hi > lo)) return lo;
    // 53 random bits over 2^53 - 1 reach both 0 and 1, so both ends of the range can come out.
    constexpr double scale = 1.0 / 9007199254740991.0;
    const double unit = static_cast<double>(engine_() >> 11) * scale;
    const double value = lo + (hi - lo) * unit;
    return value > hi ? hi : value;
}

}  // namespace gatterbau
