// Timers that count their own time, and the stopwatch. A running accumulator grows by one cycle
// per call; durations are read afresh every call, so a referenced value acts at once.

#include <algorithm>
#include <cmath>

#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

using sim::Key;

namespace {

// The pre-warning window before an off-delay ends: dark while w <= t < w + length.
bool inWarning(double t, double total, double warning, double length) {
    // With total 10, warning 3 and length 1 the window is 7 <= t < 8. A length of 0 or less leaves
    // it empty.
    const double w = total - warning;
    return w <= t && t < w + length;
}

}  // namespace

// Returns 0 or 1, except for the stopwatch, which returns a count. Each kind gives the fields of s
// its own meaning. An early return on reset also passes over an edge that arrives in the same
// call.
double Simulator::Run::timer() {
    switch (node.kind) {
        case BlockKind::onDelay: {
            const double T = p(Key::T);
            // The cap stops t from growing while the input stays on, yet keeps it past T. If T is
            // then raised from 2 to 5, the output drops and counting goes on from about 2.
            s.t = on(0) ? std::min(s.t + cycleTime, T + cycleTime) : 0;
            return bit(on(0) && elapsed(s.t, T));
        }

        case BlockKind::offDelay: {
            if (on(1)) {
                s.q = false;
                s.t = 0;
                return 0;
            }
            if (on(0)) {
                s.q = true;
                // Held at 0 while the input is on, so the delay starts with the first call after
                // it falls, and a new on level cancels a running delay.
                s.t = 0;
                return 1;
            }
            if (!s.q) return 0;
            s.t += cycleTime;
            if (elapsed(s.t, p(Key::T))) s.q = false;
            return bit(s.q);
        }

        case BlockKind::onOffDelay: {
            const bool trg = on(0);
            // One accumulator serves both delays. It runs only while input and output differ, so a
            // change that goes back before TH or TL is up leaves no trace.
            s.t = trg != s.q ? s.t + cycleTime : 0;
            if (trg && !s.q && elapsed(s.t, p(Key::TH))) {
                s.q = true;
                s.t = 0;
            }
            if (s.q && !trg) {
                if (!elapsed(s.t, p(Key::TL))) return 1;
                s.q = false;
                s.t = 0;
                return 0;
            }
            return bit(trg && s.q);
        }

        case BlockKind::retentiveOnDelay: {
            if (on(1)) {
                s.q = false;
                s.on = false;
                s.t = 0;
                return 0;
            }
            if (rose(0) && !s.q) s.on = true;  // the time is kept; only R clears it
            // Counting goes on after the input falls, and further edges do not restart it. Once q
            // is set, edges are ignored until the reset.
            if (s.on) {
                s.t += cycleTime;
                if (elapsed(s.t, p(Key::T))) {
                    s.q = true;
                    s.on = false;
                }
            }
            return bit(s.q);
        }

        case BlockKind::intervalRelay: {
            if (!on(0)) {
                s.q = false;
                s.t = 0;
                return 0;
            }
            if (rose(0)) {
                s.q = true;
                s.t = 0;
            }
            if (!s.q) return 0;
            // The test comes before the increment.
            if (elapsed(s.t, p(Key::T))) {
                s.q = false;
                return 0;
            }
            // The call with the edge therefore tests t = 0: with T 0.03 and cycles of 0.01, three
            // calls return 1 and the fourth returns 0. A T of 0 gives no pulse at all.
            s.t += cycleTime;
            return 1;
        }

        case BlockKind::edgeIntervalRelay: {
            if (on(1)) {
                s.q = false;
                s.on = false;
                s.t = 0;
                return 0;
            }
            if (rose(0)) {  // a new edge restarts a running sequence
                s.t = 0;
                s.q = false;
                s.on = true;
                // Phase 0 is the pause of TL, phase 1 the pulse of TH, and n counts finished
                // pulses. TL 1, TH 2 and N 2 give 1 s off, 2 s on, 1 s off, 2 s on, then off.
                s.phase = 0;
                s.n = 0;
            }
            if (!s.on) return bit(s.q);
            const double TL = p(Key::TL);
            if (s.phase == 0 && elapsed(s.t, TL)) {
                s.phase = 1;
                s.t = 0;
                s.q = true;
            }
            if (s.phase == 1 && elapsed(s.t, p(Key::TH))) {
                s.q = false;
                s.t = 0;
                s.n += 1;
                // n is raised before this test, so an N of 0 or less still gives one pulse.
                if (s.n >= whole(p(Key::N))) {
                    s.on = false;
                    return 0;
                }
                // The phase stays 1 here, so the pulses merge: N 3 with TH 2 is 6 s on without a
                // gap.
                if (elapsed(0, TL)) s.q = true;  // no pause: the next pulse starts at once
                else s.phase = 0;
            }
            s.t += cycleTime;
            return bit(s.q);
        }

        case BlockKind::asyncPulse: {
            if (!on(0)) {
                s.q = false;
                s.on = false;
                s.t = 0;
                return 0;
            }
            double x = s.t;
            if (!s.on) {  // starts with a pulse
                s.q = true;
                s.on = true;
                x = 0;
            }
            // The level switches at most once per call, so with TH and TL both 0 it alternates
            // from call to call.
            bool level = false;
            if (s.q) {
                if (elapsed(x, p(Key::TH))) {
                    s.q = false;
                    x = 0;
                } else {
                    level = true;
                }
            } else if (elapsed(x, p(Key::TL))) {
                s.q = true;
                x = 0;
                level = true;
            }
            s.t = x + cycleTime;
            // The second input inverts the level only while the first is on; the return above
            // gives 0 either way.
            return bit(level != on(1));
        }

        case BlockKind::randomGenerator: {
            if (rose(0)) {
                s.phase = 1;
                s.t = 0;
                // The delay is drawn once, at the edge, so later changes of TH do not touch it. If
                // the input falls before it ends, the pending switch-on is replaced by a
                // switch-off.
                s.v = simulator.rng_.uniform(0, std::max(0.0, p(Key::TH)));
            } else if (fell(0)) {
                s.phase = 2;
                s.t = 0;
                s.v = simulator.rng_.uniform(0, std::max(0.0, p(Key::TL)));
            }
            if (s.phase != 0) {
                if (elapsed(s.t, s.v)) {  // a delay of 0 switches in the same call
                    s.q = s.phase == 1;
                    s.phase = 0;
                } else {
                    s.t += cycleTime;
                }
            }
            return bit(s.q);
        }

        case BlockKind::stairwell: {
            if (rose(0)) {
                s.on = true;
                s.t = 0;
            }
            if (!s.on) return 0;
            if (on(0)) {  // the delay runs only after Trg falls
                s.t = 0;
                return 1;
            }
            s.t += cycleTime;
            const double T = p(Key::T);
            if (elapsed(s.t, T)) {
                s.on = false;
                return 0;
            }
            const double Tw = p(Key::Tw);
            const double TwL = p(Key::TwL);
            return bit(!(Tw > 0 && TwL > 0 && inWarning(s.t, T, Tw, TwL)));
        }

        case BlockKind::multiSwitch: {
            if (on(1)) {
                s.phase = 0;
                s.t = 0;
                s.t2 = 0;
                return 0;
            }
            if (rose(0)) {
                if (s.phase != 0) {  // the next press switches off
                    s.phase = 0;
                    s.t = 0;
                    return 0;
                }
                // Phase 0 is off, 3 is on with the input still held, 1 is on with the off-delay
                // running, and 2 is on until the next press or reset. Holding for TL leads from 3
                // to 2, an earlier release from 3 to 1.
                s.phase = 3;
                s.t2 = 0;
            }
            switch (s.phase) {
                case 3:  // Trg held
                    if (on(0)) {
                        s.t2 += cycleTime;
                        if (elapsed(s.t2, p(Key::TL))) s.phase = 2;
                        return 1;
                    }
                    s.phase = 1;
                    // The call that sees the release already counts as the first cycle of the
                    // delay, hence not 0.
                    s.t = cycleTime;
                    break;
                case 1:
                    s.t += cycleTime;
                    break;
                case 2:
                    return 1;
                default:
                    return 0;
            }
            const double T = p(Key::T);
            if (elapsed(s.t, T)) {
                s.phase = 0;
                s.t = 0;
                return 0;
            }
            const double Tw = p(Key::Tw);
            return bit(!(Tw > 0 && inWarning(s.t, T, Tw, p(Key::TwL))));
        }

        case BlockKind::stopwatch: {
            if (on(2)) {
                s.t = 0;
                s.v = 0;
            } else {
                if (rose(0)) s.t = 0;
                if (on(0)) s.t += cycleTime;
                if (rose(1)) s.v = s.t;
            }
            // While the second input is on, the time stored at its rising edge is shown; t keeps
            // counting behind it.
            const double shown = on(1) && !on(2) ? s.v : s.t;
            static constexpr double kBases[] = {0.01, 1, 60, 3600};
            const double base = kBases[truncClamped(p(Key::tb), 0, 3)];
            // The small addend absorbs rounding: steps of 0.01 that add up to just under 0.29
            // would otherwise show 28 instead of 29. Only the shown value is capped, not t.
            return std::min(32767.0, std::floor(shown / base + 1e-6));
        }

        case BlockKind::weeklyTimer: case BlockKind::yearlyTimer: case BlockKind::astroClock:
            return clockTimer();

        default:
            return 0;
    }
}

}  // namespace gatterbau
