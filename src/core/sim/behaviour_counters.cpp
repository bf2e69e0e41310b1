// Up/down counter, operating-hours counter and frequency trigger.

#include <algorithm>

#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

using sim::Key;

namespace {

// One cycle of 0.01 s in hours.
constexpr double kCycleHours = 1.0 / 360000.0;

}  // namespace

double Simulator::Run::counter() {
    switch (node.kind) {
        case BlockKind::upDownCounter: {
            if (on(0)) {  // a pulse in the reset cycle is not counted
                s.v = p(Key::Start);
                s.q = false;
                return 0;
            }
            if (const auto c = static_cast<double>(edges(1)); c >= 1)
                s.v = held(on(2) ? s.v - c : s.v + c, 0, 999999);
            const double On = p(Key::On);
            const double Off = p(Key::Off);
            if (On >= Off) {  // hysteresis
                if (s.v >= On) s.q = true;
                else if (s.v < Off) s.q = false;
            } else {  // window
                s.q = On <= s.v && s.v < Off;
            }
            return bit(s.q);
        }

        case BlockKind::hoursCounter: {
            // R and Ral act on their rising edges only.
            if (rose(2)) {
                s.q = false;
                s.v2 = 0;
                s.v = p(Key::MI);
            }
            if (rose(0)) {
                s.q = false;
                s.v = p(Key::MI);
            }
            if (on(1)) {
                s.v2 = std::min(99999.0, s.v2 + kCycleHours);
                s.v -= kCycleHours;
                if (s.v <= 1e-9) {
                    s.v = 0;
                    s.q = true;
                }
            } else if (p(Key::q0) == 1) {  // option "R + En"
                s.q = false;
            }
            return bit(s.q);
        }

        case BlockKind::frequencyTrigger: {
            s.n = addSaturating(s.n, edges(0));
            s.t += cycleTime;
            if (elapsed(s.t, std::max(0.01, p(Key::G_T)))) {
                s.v = static_cast<double>(s.n);
                s.n = 0;
                s.t = 0;
                const double On = p(Key::On);
                const double Off = p(Key::Off);
                // Unlike the up/down counter: on above On, off at or below Off.
                s.q = switched(s.q, s.v, On, Off);
            }
            return bit(s.q);
        }

        default:
            return 0;
    }
}

}  // namespace gatterbau
