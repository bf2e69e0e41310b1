// Weekly timer, yearly timer and astronomical clock: they follow the simulated wall clock in the
// simulator's calendar rather than counting cycles.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/run.hpp"
#include "sim/sun.hpp"

namespace gatterbau {

using sim::Key;

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kMinutesPerWeek = 7 * kMinutesPerDay;

std::int64_t weekMinute(std::int64_t minute) {
    return ((minute % kMinutesPerWeek) + kMinutesPerWeek) % kMinutesPerWeek;
}

// One cam of a weekly timer: weekday mask (bit 0 Monday ... bit 6 Sunday), on and off minute of
// the day, -1 when unset.
struct Cam {
    std::int64_t days = 0;
    std::int64_t on = -1;
    std::int64_t off = -1;
};
using Cams = std::array<Cam, 3>;

// The switching event at one minute of the week. Later cams override earlier ones; within a cam
// off wins over an equal on time.
std::optional<bool> weeklyEvent(const Cams& cams, std::int64_t day, std::int64_t minute) {
    std::optional<bool> result;
    for (const Cam& cam : cams) {
        if (((cam.days >> day) & 1) == 0) continue;
        if (cam.off == minute) result = false;
        else if (cam.on == minute) result = true;
    }
    return result;
}

// The state at minute of the week `at`: that of the most recent event, looking back at most one
// week and counting `at` itself. Only minutes named by a cam can hold an event, so instead of
// walking the week minute by minute it takes the nearest of those.
bool weeklyReplay(const Cams& cams, std::int64_t at) {
    std::optional<std::int64_t> nearest;  // minutes back from `at`
    for (const Cam& cam : cams)
        for (std::int64_t day = 0; day < 7; ++day) {
            if (((cam.days >> day) & 1) == 0) continue;
            for (std::int64_t minute : {cam.on, cam.off}) {
                if (minute < 0 || minute >= kMinutesPerDay) continue;
                const std::int64_t back = weekMinute(at - (day * kMinutesPerDay + minute));
                if (!nearest || back < *nearest) nearest = back;
            }
        }
    if (!nearest) return false;
    const std::int64_t m = weekMinute(at - *nearest);
    return weeklyEvent(cams, m / kMinutesPerDay, m % kMinutesPerDay).value_or(false);
}

// Whether the date y-m-d lies in the yearly timer's on period; the off date itself is off.
// `on` and `off` are only divided and taken remainders of, so any whole number is safe.
bool yearlyActive(std::int64_t on, std::int64_t off, bool monthly, bool yearly, std::int64_t y, std::int64_t m,
                  std::int64_t d) {
    const std::int64_t today = y * 10000 + m * 100 + d;
    const std::int64_t onY = on / 10000;
    const std::int64_t offY = off / 10000;
    if (!monthly && !yearly) return on <= today && today < off;
    if (monthly) {
        if (y < onY || y > offY) return false;
        if (!yearly && (today >= off || today < on - on % 100)) return false;
        const std::int64_t onDay = on % 100;
        const std::int64_t offDay = off % 100;
        return offDay >= onDay ? onDay <= d && d < offDay : d >= onDay || d < offDay;
    }
    const std::int64_t md = m * 100 + d;
    const std::int64_t onMD = on - onY * 10000;
    const std::int64_t offMD = off - offY * 10000;
    if (offMD >= onMD) return onY <= y && y <= offY && onMD <= md && md < offMD;
    return (onY <= y && y < offY && md >= onMD) || (onY < y && y <= offY && md < offMD);
}

}  // namespace

double Simulator::Run::clockTimer() {
    const CalendarFields& now = fields();
    // Monday 0 ... Sunday 6, from the calendar's 1 Sunday ... 7 Saturday.
    const std::int64_t day = (now.weekday + 5) % 7;
    const std::int64_t minute = now.hour * 60 + now.minute;

    switch (node.kind) {
        case BlockKind::weeklyTimer: {
            // `n`: the minute of the week of the last call plus 1, 0 before the first call.
            // `phase`: while the clock repeats minutes it has already passed (daylight saving
            // ending), the minute at which events count again, plus 1; else 0.
            const std::int64_t M = day * kMinutesPerDay + minute;
            const bool pulse = p(Key::pulse) != 0;
            const double unchanged = pulse ? 0 : bit(s.q);
            if (!jumped && M + 1 == s.n) return unchanged;

            // A clock time that is not a number counts as unset.
            const auto cam = [&](Key days, Key onTime, Key offTime) {
                return Cam{whole(param(days)), whole(param(onTime), -1), whole(param(offTime), -1)};
            };
            const Cams cams = {cam(Key::d1, Key::on1, Key::off1), cam(Key::d2, Key::on2, Key::off2),
                               cam(Key::d3, Key::on3, Key::off3)};
            const std::int64_t last = s.n - 1;
            const std::int64_t ahead = weekMinute(M - last);
            s.n = M + 1;
            if (jumped || last < 0 || (ahead > kMinutesPerDay && ahead < kMinutesPerWeek - kMinutesPerDay)) {
                s.phase = 0;
                s.q = weeklyReplay(cams, M);
                return bit(s.q && !pulse);  // no pulse for an event found by the replay
            }
            std::int64_t from = weekMinute(last + 1);
            if (ahead >= kMinutesPerWeek - kMinutesPerDay) {  // back: these events were taken already
                if (s.phase == 0) s.phase = from + 1;
                return unchanged;
            }
            if (s.phase != 0) {
                const std::int64_t resume = s.phase - 1;
                const std::int64_t until = weekMinute(resume - last);
                if (until == 0 || until > ahead) return unchanged;
                s.phase = 0;
                from = resume;
            }
            // Every minute since the last call: one in ordinary cycles, more after daylight
            // saving skipped some, so that no event is lost.
            bool switchedOn = false;
            for (std::int64_t m = from;; m = weekMinute(m + 1)) {
                const std::optional<bool> event = weeklyEvent(cams, m / kMinutesPerDay, m % kMinutesPerDay);
                switchedOn = switchedOn || event == true;
                if (event && !pulse) s.q = *event;
                if (m == M) break;
            }
            return bit(pulse ? switchedOn : s.q);
        }

        case BlockKind::yearlyTimer: {
            const std::int64_t y = now.year;
            const std::int64_t m = now.month;
            const std::int64_t d = now.day;
            if (p(Key::pulse) == 0)
                return bit(yearlyActive(whole(param(Key::onD)), whole(param(Key::offD)), param(Key::monthly) != 0,
                                        param(Key::yearly) != 0, y, m, d));
            const std::int64_t on = whole(p(Key::onD));
            bool match = false;
            if (p(Key::monthly) != 0) match = d == on % 100 && y >= on / 10000;
            else if (p(Key::yearly) != 0) match = m * 100 + d == on % 10000 && y >= on / 10000;
            else match = y * 10000 + m * 100 + d == on;
            const bool first = match && !s.prevFlag;
            s.prevFlag = match;
            return bit(first);
        }

        case BlockKind::astroClock: {
            const double tz = p(Key::dst) != 0 ? p(Key::tz) + 1 : p(Key::tz);
            const double lat = p(Key::lat);
            const double lon = p(Key::lon);
            auto& sun = simulator.sunTimes_[static_cast<std::size_t>(node.side)];
            if (sun.day != now.dayOfYear || sun.lat != lat || sun.lon != lon || sun.tz != tz) {
                const Sun::Times times = Sun::times(now.dayOfYear, lat, lon, tz);
                sun = {now.dayOfYear, lat, lon, tz, times.rise, times.set};
            }
            const double at = static_cast<double>(minute) + now.second / 60.0;
            s.v = sun.rise + p(Key::offR);
            s.v2 = sun.set + p(Key::offS);
            return bit(s.v <= at && at < s.v2);
        }

        default:
            return 0;
    }
}

}  // namespace gatterbau
