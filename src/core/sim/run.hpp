#pragma once
// One block's evaluation inside a cycle: its inputs read as digital, the edges against the
// previous reading, its parameters with block references followed, and the behaviour of every
// kind, grouped by family in the behaviour_*.cpp files. Internal to the simulator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "sim/simulator.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace sim {

// Where a block's actual value, as block references and message placeholders see it, is kept.
enum class Actual : std::uint8_t {
    time,    // the running time `t` of a timer
    value,   // the count or measured value `v`
    hours,   // an operating-hours counter's remaining time `v`, 0 once it is negative
    output,  // the first output
};

inline Actual actualOf(BlockKind kind) {
    switch (kind) {
        case BlockKind::onDelay: case BlockKind::offDelay: case BlockKind::onOffDelay:
        case BlockKind::retentiveOnDelay: case BlockKind::intervalRelay:
        case BlockKind::edgeIntervalRelay: case BlockKind::asyncPulse:
        case BlockKind::randomGenerator: case BlockKind::stairwell: case BlockKind::multiSwitch:
            return Actual::time;
        case BlockKind::upDownCounter: case BlockKind::frequencyTrigger:
        case BlockKind::analogThreshold: case BlockKind::analogDiffTrigger:
        case BlockKind::analogComparator:
            return Actual::value;
        case BlockKind::hoursCounter:
            return Actual::hours;
        default:
            return Actual::output;
    }
}

}  // namespace sim

class Simulator::Run {
public:
    Run(Simulator& simulator, const Node& node, BlockState& s, const double* in, std::uint8_t wired,
        std::uint8_t now, std::uint8_t before, bool jumped)
        : simulator(simulator), node(node), s(s), in(in), wired(wired), now(now), before(before), jumped(jumped) {}

    Simulator& simulator;
    const Node& node;
    BlockState& s;
    const double* in;     // input values after idle values and negation
    std::uint8_t wired;   // inputs fed by a wire, one bit each
    std::uint8_t now;     // inputs read as digital in this call
    std::uint8_t before;  // ... and in the previous call
    bool jumped;          // the clock was set since the last cycle

    // A duration X has elapsed once the accumulator reaches X - 1e-6: that absorbs the rounding
    // of repeated additions of 0.01.
    static bool elapsed(double accumulator, double duration) { return accumulator >= duration - 1e-6; }
    // The threshold rule: hysteresis (on above On, off at or below Off) when On >= Off, else a
    // window On <= x < Off. Plain comparisons, no tolerance.
    static bool switched(bool q, double x, double on, double off) {
        if (on >= off) return x > on || (q && x > off);
        return on <= x && x < off;
    }
    static double bit(bool on) { return on ? 1.0 : 0.0; }
    // x held in lo...hi; x not a number gives lo.
    static double held(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }
    // A choice, count, date or mask as a whole number: cut toward zero and held in the int64
    // range, so a value beyond the options stays "any other"; not a number gives `ifNaN`.
    static std::int64_t whole(double x, std::int64_t ifNaN = 0) {
        return truncClamped(x, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                            ifNaN);
    }
    // Register index 0...3 of a shift register from its "reg" parameter.
    static std::size_t registerIndex(double reg) { return static_cast<std::size_t>(truncClamped(reg, 1, 4, 1) - 1); }

    bool on(int i) const { return (now >> i) & 1u; }
    bool rose(int i) const { return on(i) && !((before >> i) & 1u); }
    bool fell(int i) const { return !on(i) && ((before >> i) & 1u); }
    bool isWired(int i) const { return (wired >> i) & 1u; }
    bool allOn() const { return now == ((1u << node.inputs) - 1u); }
    bool anyOn() const { return now != 0; }

    // The parameter, or the actual value of the block a reference names.
    double p(sim::Key key) const;
    // The stored parameter, ignoring references.
    double param(sim::Key key) const { return simulator.storedParam(node, key); }
    // x scaled by the gain "A" and offset "B".
    double scaled(double x) const { return x * p(sim::Key::A) + p(sim::Key::B); }
    // Counting pulses at input i in this cycle: the pulses of a frequency input wired directly,
    // else 1 on a rising edge.
    std::int64_t edges(int i) const;

    std::uint32_t nodeIndex() const { return static_cast<std::uint32_t>(&node - simulator.nodes_.data()); }
    // The calendar fields of the simulated clock.
    const CalendarFields& fields() const { return simulator.clockFields(); }
    // Appends a sample to this controller's trend, dropping the oldest beyond 600.
    void addTrend(const TrendPoint& point) const { simulator.trends_[static_cast<std::size_t>(node.side)].append(point); }
    // The error code an `analogMath` block numbered `number` holds at this moment, 0 without one.
    std::int64_t mathErrorOf(double number) const;

    // Behaviour by family; each returns the block's output value (ignored for `open`).
    double connector();
    double basic();
    double timer();
    double clockTimer();
    double counter();
    double analog();
    double misc();
};

inline double Simulator::Run::p(sim::Key key) const {
    const std::uint8_t slot = (*simulator.slots_)[index(node.kind)][static_cast<std::size_t>(key)];
    if (slot == sim::kNoSlot) return simulator.storedParam(node, key);  // references name declared keys only
    const Param& param = simulator.params_[node.param + slot];
    return param.ref >= 0 ? simulator.actualValue(static_cast<std::uint32_t>(param.ref)) : param.value;
}

}  // namespace gatterbau
