// Analog functions. Values pass through unlimited unless a kind says otherwise; "p" (decimal
// places) only affects how values are shown.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "sim/analog_math.hpp"
#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

using sim::Key;

namespace {

constexpr std::array kValueKeys = {Key::V1, Key::V2, Key::V3, Key::V4};

}  // namespace

double Simulator::Run::analog() {
    switch (node.kind) {
        case BlockKind::analogThreshold:  // Ax
            s.v = scaled(in[0]);
            s.q = switched(s.q, s.v, p(Key::On), p(Key::Off));
            return bit(s.q);

        case BlockKind::analogDiffTrigger: {  // Ax
            s.v = scaled(in[0]);
            const double On = p(Key::On);
            s.q = switched(s.q, s.v, On, On + p(Key::dOff));
            return bit(s.q);
        }

        case BlockKind::analogComparator:  // Ax, Ay, both with the same gain and offset
            s.v = scaled(in[0]) - scaled(in[1]);
            s.q = switched(s.q, s.v, p(Key::On), p(Key::Off));
            return bit(s.q);

        case BlockKind::analogWatchdog: {  // En, Ax
            const double x = scaled(in[1]);
            if (!on(0)) {
                s.q = false;
                return 0;
            }
            if (rose(0)) s.v = x;  // the comparison value Aen
            s.q = x > s.v + p(Key::d1) || x < s.v - p(Key::d2);
            return bit(s.q);
        }

        case BlockKind::analogAmplifier:  // Ax
            return AnalogMath::toRange(scaled(in[0])).value;

        case BlockKind::pwm: {  // En, Ax
            if (!on(0)) {
                s.t = 0;
                return 0;
            }
            const double min = p(Key::Min);
            const double range = p(Key::Max) - min;
            const double period = std::max(0.01, p(Key::T));
            const double fraction = range != 0 ? held((scaled(in[1]) - min) / range, 0, 1) : 0;  // not a number: 0
            const double t0 = s.t;
            s.t = elapsed(t0 + cycleTime, period) ? 0 : t0 + cycleTime;  // a full period starts a new one
            return bit(t0 < fraction * period - 1e-9);
        }

        case BlockKind::analogMux: {  // En, S1, S2, V1...V4
            if (!on(0)) return 0;
            const int i = (on(1) ? 2 : 0) + (on(2) ? 1 : 0);
            return isWired(i + 3) ? in[i + 3] : p(kValueKeys[static_cast<std::size_t>(i)]);
        }

        case BlockKind::analogFilter: {  // Ax
            const auto length = std::size_t{8} << truncClamped(p(Key::Sn), 0, 5);
            s.buf.push(in[0], length);
            return std::round(s.buf.sum() / static_cast<double>(s.buf.size()));
        }

        case BlockKind::maxMin: {  // En, S1, Ax
            const double x = in[2];
            if (!on(0)) {
                if (p(Key::ERst) != 0) {  // the extremes restart at the next En
                    s.on = false;
                    s.v3 = 0;
                }
                return s.v3;
            }
            if (!s.on) {
                s.on = true;
                s.v = x;
                s.v2 = x;
            }
            s.v = std::min(s.v, x);
            s.v2 = std::max(s.v2, x);
            const std::int64_t mode = whole(p(Key::Mode), 3);  // not a number: the current value
            if (mode == 0) s.v3 = s.v;
            else if (mode == 1) s.v3 = s.v2;
            else if (mode == 2) s.v3 = on(1) ? s.v2 : s.v;
            else s.v3 = x;
            return s.v3;
        }

        case BlockKind::average: {  // En, R, Ax
            if (on(1)) {
                s.t = 0;
                s.t2 = 0;
                s.n = 0;
                s.v = 0;
                s.v2 = 0;
                return 0;
            }
            if (on(0)) {
                const double num = std::max(1.0, p(Key::Num));
                const double span = std::max(0.01, p(Key::St));
                s.t2 += cycleTime;
                if (elapsed(s.t2, span / num)) {
                    s.t2 = 0;
                    s.v2 += in[2];
                    s.n += 1;
                }
                if (s.n >= whole(num, 1)) {
                    s.v = std::round(s.v2 / static_cast<double>(s.n));
                    s.v2 = 0;
                    s.n = 0;
                }
            }
            return s.v;  // held while En is off
        }

        case BlockKind::analogMath: {  // En, V1...V4
            if (!on(0)) {
                if (p(Key::qen) == 0) s.v = 0;
                return s.v;  // err keeps the code of the last evaluation
            }
            // A wired V passes unchanged; a parameter is held in range (not a number stays one).
            std::array<double, 4> values{};
            for (std::size_t i = 0; i < values.size(); ++i) {
                const int pin = static_cast<int>(i) + 1;
                values[i] = isWired(pin) ? in[pin] : std::clamp(p(kValueKeys[i]), -32768.0, 32767.0);
            }
            // A choice that is not a number: "any other" operation (division), the lowest priority.
            const std::array ops = {whole(p(Key::op1), 3), whole(p(Key::op2), 3), whole(p(Key::op3), 3)};
            const std::array prios = {whole(p(Key::pr1), 0), whole(p(Key::pr2), 0), whole(p(Key::pr3), 0)};
            const AnalogMath::Result result = AnalogMath::evaluate(values, ops, prios);
            s.err = result.code;
            s.v = result.value;
            return s.v;
        }

        case BlockKind::mathError: {  // En, R
            if (on(1)) {
                s.q = false;
                return 0;
            }
            if (!on(0)) return bit(s.q);
            std::int64_t e = mathErrorOf(p(Key::ref));
            const std::int64_t watched = whole(p(Key::err), 2);  // not a number: both
            if (watched == 0) e &= AnalogMath::kDivisionByZero;
            else if (watched == 1) e &= AnalogMath::kOverflow;
            if (p(Key::autoRst) != 0) s.q = e != 0;  // follows the error
            else if (e != 0) s.q = true;             // latched until R
            return bit(s.q);
        }

        case BlockKind::analogRamp: {  // En, Sel, St
            const double B = p(Key::B);
            const double start = B + p(Key::StSp);  // the start/stop level
            if (!on(0)) {
                s.phase = 0;
                s.v = B;
                s.t = 0;
                return 0;
            }
            // Phases: 1 start delay, 2 running to the level, 3 running down to start, 4 stop
            // delay, 5 stopped until En is switched off and on. Every 0.1 s a delay ends or the
            // level takes a step of Rate / 10.
            if (s.phase == 0) {
                s.phase = 1;
                s.v = start;
                s.t = 0;
            }
            if (rose(2) && s.phase < 3) s.phase = 3;
            s.t += cycleTime;
            if (elapsed(s.t, 0.1)) {
                if (s.phase == 1) {
                    s.phase = 2;
                    s.t = 0;
                } else if (s.phase == 2 || s.phase == 3) {
                    s.t = 0;
                    const double target =
                        s.phase == 3 ? start : std::min(p(on(1) ? Key::L2 : Key::L1), p(Key::MaxL));
                    const double rate = p(Key::Rate) / 10;
                    s.v = s.v < target ? std::min(target, s.v + rate) : std::max(target, s.v - rate);
                    if (s.phase == 3 && s.v == start) s.phase = 4;
                } else if (s.phase == 4) {
                    s.phase = 5;
                    s.v = B;
                }
            }
            const double A = p(Key::A);
            if (A == 0) return 0;
            return held(std::round((s.v - B) / A), 0, 32767);  // a level that is not a number gives 0
        }

        case BlockKind::piController: {  // A/M, R, PV
            const double pv = held(scaled(in[2]), p(Key::Min), p(Key::Max));
            s.v3 = pv;
            const double sp = p(Key::SP);
            if (on(1)) {
                s.t = 0;
                s.v = 0;
                s.v2 = 0;
            } else if (!on(0)) {  // manual
                s.v = p(Key::Mq);
                s.v2 = s.v;
                s.t = 0;
            } else {
                s.t += cycleTime;
                if (elapsed(s.t, 0.5)) {  // a sampling instant; the output is held in between
                    s.t = 0;
                    const double e = p(Key::Dir) == 0 ? sp - pv : pv - sp;
                    const double KC = p(Key::KC);
                    const double TI = p(Key::TI);
                    // From TI 5999 on the integral part is held; KC 0 leaves it with gain 1.
                    if (TI < 5999)
                        s.v2 = held(s.v2 + 0.5 / std::max(1.0, TI) * (KC == 0 ? 1 : KC) * e, 0, 1000);
                    s.v = held(e * KC + s.v2, 0, 1000);
                }
            }
            if (++s.n >= 10) {  // a trend sample every 0.1 s, whatever the mode
                s.n = 0;
                addTrend({simulator.time(), pv, sp, s.v});
            }
            return std::round(s.v);
        }

        default:
            return 0;
    }
}

}  // namespace gatterbau
