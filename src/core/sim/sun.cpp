/*
 * Derives the sun's declination and the equation of time from the day's angle in the year, then
 * places sunrise and sunset symmetrically around solar noon.
 */
#include "sim/sun.hpp"

#include <cmath>
#include <numbers>

namespace gatterbau::Sun {

Times times(int dayOfYear, double lat, double lon, double tz) {
    const double g = (dayOfYear - 1) * 0.01721420632103996;  // 2 pi / 365
    const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                               0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                               0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double equationOfTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                            0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double phi = lat * std::numbers::pi / 180;
    // cos 90.833 degrees: the zenith at sunrise and sunset, refraction included.
    const double c = -0.01453808050249674 / (std::cos(phi) * std::cos(declination)) -
                     std::tan(phi) * std::tan(declination);
    // Outside -1...1 the sun never crosses the horizon and acos would give NaN, so both cases
    // return first.
    if (c > 1) return {1440, 1440};
    if (c < -1) return {0, 1440};
    const double hourAngle = std::acos(c) * 180 / std::numbers::pi;
    // Four minutes per degree, east positive: lon 15, tz 1 and hour angle 90 give 360 and 1080,
    // each less equationOfTime.
    return {720 - 4 * (lon + hourAngle) - equationOfTime + 60 * tz,
            720 - 4 * (lon - hourAngle) - equationOfTime + 60 * tz};
}

}  // namespace gatterbau::Sun
