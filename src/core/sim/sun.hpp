#pragma once
// Sunrise and sunset from the NOAA approximation of the sun's position, for the astronomical
// clock.

namespace gatterbau::Sun {

struct Times {
    double rise = 0;  // minutes of the local day; not wrapped into 0...1440
    double set = 0;

    bool operator==(const Times&) const = default;
};

// Day 1 is 1 January; latitude and longitude in degrees; `tz` the zone's offset in hours.
// Polar night gives (1440, 1440), midnight sun (0, 1440).
Times times(int dayOfYear, double lat, double lon, double tz);

}  // namespace gatterbau::Sun
