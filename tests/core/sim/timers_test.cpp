/*
 * Runs timer blocks cycle by cycle, at 100 cycles per second, and compares their outputs with
 * fixed expected levels. The first tests hand tables to runCases: a block kind, its parameters,
 * input changes as {cycle, pin, value} and expected levels as {first cycle, last cycle, value}.
 * The others step a simulator themselves, because they need a seed, a power failure, a second
 * block or a sweep over parameters. There an input is set before step() and the output is read
 * after it, so both belong to the same cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::BlockUnderTest;
using testing::DiagramBuilder;
using testing::out;
using testing::pulses;
using testing::runCases;
using testing::simulate;
using testing::TraceCase;
using K = BlockKind;
using Changes = std::vector<testing::Change>;

// Pins: Trg 0 and R 1, except asyncPulse (En 0, Inv 1) and stopwatch (En 0, Lap 1, R 2).

TEST(Timers, DelaysSwitchAfterTheirTimes) {
    // The edge cycle already counts as the first cycle of a delay, so an edge in cycle k acts in
    // cycle k + 100 * T - 1. With T 3 and Trg on in cycle 1 that is 300, and with Trg on again in
    // 101 it is 400. A fall follows the same rule: TL 3 after a fall in 401 switches off in 700.
    // Ranges include both ends, so neighbouring ranges such as 1..299 and 300..350 catch an error
    // of a single cycle.
    runCases({
        {"onDelay fires after T", K::onDelay, {{"T", 3}}, {{1, 0, 1}}, {{1, 299, 0}, {300, 350, 1}}},
        {"onDelay: Trg off for one cycle restarts the count", K::onDelay, {{"T", 3}},
         {{1, 0, 1}, {100, 0, 0}, {101, 0, 1}}, {{1, 399, 0}, {400, 420, 1}}},
        {"onDelay with T 0 fires at once", K::onDelay, {{"T", 0}}, {{5, 0, 1}}, {{1, 4, 0}, {5, 10, 1}}},
        {"onDelay with negative T fires at once", K::onDelay, {{"T", -1}}, {{5, 0, 1}}, {{1, 4, 0}, {5, 10, 1}}},

        {"offDelay holds for T after Trg falls", K::offDelay, {{"T", 3}}, {{1, 0, 1}, {11, 0, 0}},
         {{1, 309, 1}, {310, 400, 0}}},
        {"offDelay: R forces 0, Trg still on gives 1 again at once", K::offDelay, {{"T", 3}},
         {{1, 0, 1}, {5, 1, 1}, {10, 1, 0}}, {{1, 4, 1}, {5, 9, 0}, {10, 20, 1}}},
        {"offDelay: R ends the running delay", K::offDelay, {{"T", 3}},
         {{1, 0, 1}, {11, 0, 0}, {50, 1, 1}, {51, 1, 0}}, {{1, 49, 1}, {50, 400, 0}}},

        {"onOffDelay: Trg held switches in its 200th cycle, holds 299 after the fall", K::onOffDelay,
         {{"TH", 2}, {"TL", 3}}, {{1, 0, 1}, {401, 0, 0}}, {{1, 199, 0}, {200, 699, 1}, {700, 800, 0}}},
        {"onOffDelay: a Trg pulse of 199 cycles gives nothing", K::onOffDelay, {{"TH", 2}, {"TL", 3}},
         {{1, 0, 1}, {200, 0, 0}}, {{1, 600, 0}}},
        {"onOffDelay: Trg back during the off-delay keeps Q on", K::onOffDelay, {{"TH", 2}, {"TL", 3}},
         {{1, 0, 1}, {401, 0, 0}, {500, 0, 1}}, {{1, 199, 0}, {200, 1000, 1}}},

        {"retentiveOnDelay fires in the 100th cycle after the edge and holds", K::retentiveOnDelay,
         {{"T", 1}}, {{5, 0, 1}, {6, 0, 0}}, {{1, 103, 0}, {104, 300, 1}}},
        {"retentiveOnDelay: a second edge does not restart the time", K::retentiveOnDelay, {{"T", 1}},
         pulses(0, 5, 1) + pulses(0, 50, 1), {{1, 103, 0}, {104, 300, 1}}},
        {"retentiveOnDelay: only R switches off", K::retentiveOnDelay, {{"T", 1}},
         pulses(0, 5, 1) + pulses(1, 200, 1), {{104, 199, 1}, {200, 400, 0}}},
        {"retentiveOnDelay: R clears the time of a running delay", K::retentiveOnDelay, {{"T", 1}},
         pulses(0, 5, 1) + pulses(1, 50, 1) + pulses(0, 60, 1), {{1, 158, 0}, {159, 200, 1}}},
    });
}

TEST(Timers, PulsesLastTheirTimes) {
    // A pulse includes its edge cycle and lasts its full length: T 2 from cycle 1 is on in 1..200
    // and off from 201. Sequences chain such spans without a gap, so asyncPulse with TH 2 and TL
    // 0.5 is on in 1..200, off in 201..250 and on again from 251. edgeIntervalRelay begins with
    // its pause TL, asyncPulse with its pulse TH. N 0 gives the same levels as N 1.
    runCases({
        {"intervalRelay gives 200 cycles for T 2", K::intervalRelay, {{"T", 2}}, {{1, 0, 1}},
         {{1, 200, 1}, {201, 300, 0}}},
        {"intervalRelay: Trg off ends the pulse, a new edge starts a full one", K::intervalRelay, {{"T", 2}},
         {{1, 0, 1}, {51, 0, 0}, {60, 0, 1}}, {{1, 50, 1}, {51, 59, 0}, {60, 259, 1}, {260, 300, 0}}},

        {"edgeIntervalRelay N 1: pause then one pulse", K::edgeIntervalRelay, {{"TL", 1}, {"TH", 1}, {"N", 1}},
         pulses(0, 1, 1), {{1, 100, 0}, {101, 200, 1}, {201, 500, 0}}},
        {"edgeIntervalRelay N 2: a second pause and pulse", K::edgeIntervalRelay,
         {{"TL", 1}, {"TH", 1}, {"N", 2}}, {{1, 0, 1}},
         {{1, 100, 0}, {101, 200, 1}, {201, 300, 0}, {301, 400, 1}, {401, 600, 0}}},
        {"edgeIntervalRelay N 0 gives one pulse", K::edgeIntervalRelay, {{"TL", 1}, {"TH", 1}, {"N", 0}},
         pulses(0, 1, 1), {{1, 100, 0}, {101, 200, 1}, {201, 500, 0}}},
        {"edgeIntervalRelay: a new edge restarts the sequence", K::edgeIntervalRelay,
         {{"TL", 1}, {"TH", 1}, {"N", 1}}, pulses(0, 1, 1) + pulses(0, 150, 1),
         {{1, 100, 0}, {101, 149, 1}, {150, 249, 0}, {250, 349, 1}, {350, 500, 0}}},
        {"edgeIntervalRelay: R stops the sequence", K::edgeIntervalRelay, {{"TL", 1}, {"TH", 1}, {"N", 2}},
         pulses(0, 1, 1) + pulses(1, 120, 1), {{101, 119, 1}, {120, 600, 0}}},
        {"edgeIntervalRelay without pause: N pulses run together", K::edgeIntervalRelay,
         {{"TL", 0}, {"TH", 1}, {"N", 3}}, pulses(0, 1, 1), {{1, 300, 1}, {301, 400, 0}}},

        {"asyncPulse starts with a pulse", K::asyncPulse, {{"TH", 1}, {"TL", 1}}, {{1, 0, 1}},
         {{1, 100, 1}, {101, 200, 0}, {201, 300, 1}, {301, 310, 0}}},
        {"asyncPulse: TH is the pulse, TL the pause", K::asyncPulse, {{"TH", 2}, {"TL", 0.5}}, {{1, 0, 1}},
         {{1, 200, 1}, {201, 250, 0}, {251, 450, 1}, {451, 460, 0}}},
        {"asyncPulse: Inv swaps the levels", K::asyncPulse, {{"TH", 1}, {"TL", 1}}, {{1, 0, 1}, {1, 1, 1}},
         {{1, 100, 0}, {101, 200, 1}, {201, 300, 0}}},
        {"asyncPulse: En off gives 0 whatever Inv is", K::asyncPulse, {{"TH", 1}, {"TL", 1}}, {{1, 1, 1}},
         {{1, 50, 0}}},
        {"asyncPulse: En again starts with a fresh pulse", K::asyncPulse, {{"TH", 1}, {"TL", 1}},
         {{1, 0, 1}, {51, 0, 0}, {60, 0, 1}}, {{1, 50, 1}, {51, 59, 0}, {60, 159, 1}, {160, 259, 0}}},

        {"randomGenerator with zero delays switches in the edge cycle", K::randomGenerator,
         {{"TH", 0}, {"TL", 0}}, {{5, 0, 1}, {10, 0, 0}}, {{1, 4, 0}, {5, 9, 1}, {10, 20, 0}}},
    });
}

TEST(Timers, StairwellAndComfortSwitchWarnBeforeOff) {
    // T 10 is 1000 cycles, Tw 3 places the warning 300 cycles before the end, and TwL 0.5 makes it
    // 50 cycles dark. Counted from the cycle f in which Trg falls, the output is dark in f +
    // 700..f + 749 and off from f + 999. A fall in 110 therefore gives 810..859 and 1109.
    const std::map<std::string, double> stairwell = {{"T", 10}, {"Tw", 3}, {"TwL", 0.5}};
    // TL 2 divides short from long presses at 200 cycles: Trg held in 1..199 is short and starts
    // the off-delay, Trg held in 1..300 leaves the light on.
    const std::map<std::string, double> comfort = {{"T", 10}, {"TL", 2}, {"Tw", 3}, {"TwL", 0.5}};
    // The permanent light is followed up to cycle 2000, because an ordinary off-delay from the
    // release in 301 would already have ended in 1300. Changes is spelled out where pulses() is
    // added, since a bare braced list cannot be an operand of +.
    runCases({
        {"stairwell: dark in k+701..k+750, off from k+1000", K::stairwell, stairwell, pulses(0, 10, 1),
         {{1, 9, 0}, {10, 710, 1}, {711, 760, 0}, {761, 1009, 1}, {1010, 1100, 0}}},
        {"stairwell: the delay runs from the fall", K::stairwell, stairwell, {{10, 0, 1}, {110, 0, 0}},
         {{10, 809, 1}, {810, 859, 0}, {860, 1108, 1}, {1109, 1200, 0}}},
        {"stairwell: a new edge restarts the delay", K::stairwell, stairwell, pulses(0, 10, 1) + pulses(0, 500, 1),
         {{10, 1200, 1}, {1201, 1250, 0}, {1251, 1499, 1}, {1500, 1550, 0}}},
        {"stairwell without pre-warning", K::stairwell, {{"T", 10}, {"Tw", 0}, {"TwL", 0.5}}, pulses(0, 10, 1),
         {{10, 1009, 1}, {1010, 1020, 0}}},

        {"multiSwitch: short press gives the off-delay from the release", K::multiSwitch, comfort,
         {{1, 0, 1}, {51, 0, 0}}, {{1, 750, 1}, {751, 800, 0}, {801, 1049, 1}, {1050, 1100, 0}}},
        {"multiSwitch: a press one cycle short of TL is short", K::multiSwitch, comfort,
         {{1, 0, 1}, {200, 0, 0}}, {{1, 899, 1}, {900, 949, 0}, {950, 1198, 1}, {1199, 1250, 0}}},
        {"multiSwitch: a long press gives permanent light, the next press switches off", K::multiSwitch, comfort,
         {{1, 0, 1}, {301, 0, 0}, {2001, 0, 1}, {2011, 0, 0}}, {{1, 2000, 1}, {2001, 2100, 0}}},
        {"multiSwitch: a press during the off-delay switches off", K::multiSwitch, comfort,
         {{1, 0, 1}, {51, 0, 0}, {300, 0, 1}, {310, 0, 0}}, {{1, 299, 1}, {300, 1500, 0}}},
        {"multiSwitch: R ends permanent light", K::multiSwitch, comfort, Changes{{1, 0, 1}, {301, 0, 0}} + pulses(1, 500, 1),
         {{1, 499, 1}, {500, 600, 0}}},
    });
}

TEST(Timers, StopwatchShowsItsTimeBase) {
    // The output is the number of enabled cycles divided down to whole units: 1 cycle for tb 0,
    // 100 for seconds, 6000 for minutes, 360000 for hours. Cycle 199 thus still shows 1 second and
    // cycle 200 shows 2. A tb outside 0..3 goes to the nearer end. Lap freezes only the display:
    // on in 150 and off in 201, it shows 150 and then jumps to 201, because the time ran on
    // underneath.
    runCases({
        {"tb 0 counts hundredths and holds when En drops", K::stopwatch, {{"tb", 0}}, {{1, 0, 1}, {151, 0, 0}},
         {{1, 1, 1}, {100, 100, 100}, {150, 200, 150}}},
        {"tb 1 counts seconds", K::stopwatch, {{"tb", 1}}, {{1, 0, 1}},
         {{1, 99, 0}, {100, 150, 1}, {199, 199, 1}, {200, 200, 2}}},
        {"tb 2 counts minutes", K::stopwatch, {{"tb", 2}}, {{1, 0, 1}}, {{5999, 5999, 0}, {6000, 6000, 1}}},
        {"tb 9 is clamped to hours", K::stopwatch, {{"tb", 9}}, {{1, 0, 1}},
         {{6000, 6000, 0}, {359999, 359999, 0}, {360000, 360000, 1}}},
        {"tb -3 is clamped to hundredths", K::stopwatch, {{"tb", -3}}, {{1, 0, 1}}, {{150, 150, 150}}},
        {"the output stops at 32767", K::stopwatch, {{"tb", 0}}, {{1, 0, 1}}, {{32000, 32000, 32000}, {32767, 40000, 32767}}},
        {"Lap shows the lap time while on; R clears", K::stopwatch, {{"tb", 0}},
         Changes{{1, 0, 1}, {150, 1, 1}, {201, 1, 0}} + pulses(2, 300, 1),
         {{149, 149, 149}, {150, 200, 150}, {201, 201, 201}, {300, 300, 0}, {301, 301, 1}}},
        {"En rising restarts from 0", K::stopwatch, {{"tb", 0}}, {{1, 0, 1}, {101, 0, 0}, {121, 0, 1}},
         {{100, 120, 100}, {121, 121, 1}}},
    });
}

TEST(Timers, SeededRandomGeneratorRepeatsAndStaysWithinItsDelays) {
    // En on for 700 cycles, off for 700: every drawn delay (at most 500 cycles) ends in between.
    auto trace = [](std::uint64_t seed) {
        // Each run gets a new block, so its result depends on the seed and not on an earlier run.
        BlockUnderTest block(K::randomGenerator, {{"TH", 5}, {"TL", 5}}, seed);
        std::vector<double> outputs;
        for (int cycle = 1; cycle <= 7000; ++cycle) {
            // Integer division forms the phases: cycles 1..700 give 0 and input 1, cycles
            // 701..1400 give 1 and input 0, ten phases in all. Without the minus 1, cycle 700
            // would already fall into the second phase.
            block.sim().set(BlockUnderTest::address(0), (cycle - 1) / 700 % 2 == 0 ? 1 : 0);
            block.sim().step();
            outputs.push_back(out(block.sim(), block.id()));
        }
        return outputs;
    };
    // Equal seeds must repeat all 7000 values. The comparison with another seed is needed too,
    // because a generator that ignored its seed would pass the first check.
    const auto first = trace(42);
    EXPECT_EQ(first, trace(42));
    EXPECT_NE(first, trace(43));
    // outputs[i] belongs to cycle i + 1, so index start is the cycle in which the input changes.
    // Only levels that hold for every permitted delay are checked, which keeps the test
    // independent of the numbers drawn.
    for (int start = 0; start < 7000; start += 700) {
        const double level = start / 700 % 2 == 0 ? 1 : 0;
        SCOPED_TRACE(start);
        EXPECT_EQ(first[start + 500], level);  // the delay is at most TH (TL) = 500 cycles
        // This is the last cycle before the input changes again, so the output must have kept its
        // level to the end of the phase.
        EXPECT_EQ(first[start + 699], level);
    }
}

// Trg on from cycle 1, the supply off after cycle 150 for 10 cycles, then on again.
struct PowerCase {
    const char* name;
    K kind;
    std::map<std::string, double> params;
    double outputBeforeFailure;        // in cycle 150
    int firstChangeAfterRestart;       // evaluated cycles after the restart until the output changes
};

TEST(Timers, RetentiveTimersContinueAfterPowerFailure) {
    // 150 cycles have run when the supply goes. With rem, onDelay still needs 300 - 150 = 150
    // cycles, and the relay has 50 on-cycles left and is off in the 51st. Without rem, the full
    // times run again: the delay switches in cycle 300, and the relay is on for 200 cycles and off
    // in the 201st. The ten cycles without supply appear in none of these numbers.
    const PowerCase cases[] = {
        {"onDelay with rem continues its time", K::onDelay, {{"T", 3}, {"rem", 1}}, 0, 150},
        {"onDelay without rem starts again", K::onDelay, {{"T", 3}, {"rem", 0}}, 0, 300},
        {"intervalRelay with rem sees no new edge", K::intervalRelay, {{"T", 2}, {"rem", 1}}, 1, 51},
        {"intervalRelay without rem takes Trg as a new edge", K::intervalRelay, {{"T", 2}, {"rem", 0}}, 1, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockUnderTest block(c.kind, c.params);
        Simulator& sim = block.sim();
        const PinRef q(block.id(), 0);
        // Set once and left on through the failure. The rows without rem need Trg to be on already
        // at the restart.
        sim.set(BlockUnderTest::address(0), 1);
        for (int cycle = 1; cycle <= 150; ++cycle) sim.step();
        EXPECT_EQ(sim.output(q), c.outputBeforeFailure);
        sim.setPower(false);
        for (int cycle = 1; cycle <= 10; ++cycle) sim.step();
        sim.setPower(true);
        // With no change in 400 cycles the count stays 0, which no row expects.
        int changed = 0;
        // Counting begins with the first cycle after the supply returns, so outputs during the
        // failure are not compared. The limit of 400 lies above the largest expected count, 300.
        for (int cycle = 1; cycle <= 400 && changed == 0; ++cycle) {
            sim.step();
            if (sim.output(q) != c.outputBeforeFailure) changed = cycle;
        }
        EXPECT_EQ(changed, c.firstChangeAfterRestart);
    }
}

// B1 is an on-delay whose "T" refers to block number 3; the up/down counter carries `counterNumber`.
struct ReferenceCase {
    const char* name;
    // With 3 the timer's reference finds the counter; with 4 no block in the diagram carries
    // number 3.
    std::int64_t counterNumber;
    int countPulseCycle;  // 0: none
    int firstOnCycle;
};

TEST(Timers, TimeReferenceReadsTheCountAsSeconds) {
    // The counter starts at 2, so the timer needs 200 cycles; when the reference finds nothing,
    // its own T of 1 gives 100. One pulse in cycle 150 raises the count to 3, and the delay
    // already running then ends in 300 instead of 200.
    const ReferenceCase cases[] = {
        {"the count 2 is 2 s", 3, 0, 200},
        {"no block 3: the timer's own T", 4, 0, 100},
        {"a count changed while running acts at once", 3, 150, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        const auto trg = b.add(K::input, 1);
        const auto cnt = b.add(K::input, 2);
        const auto timer = b.add(K::onDelay, 1);
        // last() is the block added just before, so these settings must stay ahead of the next add
        // call. T 1 differs from the count 2, which tells the timer's own value apart from the
        // referenced one.
        b.last().params["T"] = 1;
        b.last().refs["T"] = 3;
        const auto counter = b.add(K::upDownCounter, c.counterNumber);
        b.last().params["Start"] = 2;
        b.wire(trg, 0, timer, 0).wire(cnt, 0, counter, 1);
        Simulator sim = simulate(b);
        sim.set("I:I1", 1);
        int firstOn = 0;
        for (int cycle = 1; cycle <= 400 && firstOn == 0; ++cycle) {
            // Cycles start at 1, so a countPulseCycle of 0 matches none and I2 stays off.
            // Otherwise I2 is on for one cycle, which the counter sees as a single edge.
            sim.set("I:I2", cycle == c.countPulseCycle ? 1 : 0);
            sim.step();
            if (out(sim, timer) == 1) firstOn = cycle;
        }
        EXPECT_EQ(firstOn, c.firstOnCycle);
    }
}

// Every timer and counter runs with each hostile value in each parameter, its inputs toggling;
// the output stays a number (the sanitizer build catches undefined behaviour on the way).
TEST(TimersAndCounters, HostileParametersGiveDefinedOutputs) {
    const double inf = std::numeric_limits<double>::infinity();
    // 9.3e18 lies just above the largest std::int64_t, about 9.22e18. Converting such a double, an
    // infinity or NaN to an integer type is undefined in C++, so a block has to limit the value
    // before it converts it.
    const double hostile[] = {std::nan(""), inf, -inf, -1, 1e300, -1e300, 9.3e18};
    // The kinds are listed by hand, so a new timer joins the sweep only when it is added here; its
    // parameters then come from info(kind).
    const BlockKind kinds[] = {K::onDelay, K::offDelay, K::onOffDelay, K::retentiveOnDelay, K::intervalRelay,
                               K::edgeIntervalRelay, K::asyncPulse, K::randomGenerator, K::stairwell,
                               K::multiSwitch, K::stopwatch, K::upDownCounter, K::hoursCounter,
                               K::frequencyTrigger};
    for (BlockKind kind : kinds) {
        for (const auto& spec : info(kind).params) {
            for (double value : hostile) {
                SCOPED_TRACE(std::string(rawValue(kind)) + " " + spec.key + " " + std::to_string(value));
                // One parameter is replaced at a time, in a new block, so a failure points to a
                // single key and value.
                BlockUnderTest block(kind, {{spec.key, value}});
                for (int cycle = 1; cycle <= 300; ++cycle) {
                    // Pin p toggles every 3 + 7 * p cycles: pin 0 every 3, pin 1 every 10, pin 2
                    // every 17. The unequal periods bring the inputs together in changing
                    // combinations.
                    for (std::size_t pin = 0; pin < info(kind).inputs.size(); ++pin)
                        block.sim().set(BlockUnderTest::address(static_cast<int>(pin)),
                                        cycle / (3 + 7 * static_cast<int>(pin)) % 2);
                    block.sim().step();
                    const double q = out(block.sim(), block.id());
                    // A failed ASSERT leaves the whole test, so one bad value is not reported
                    // again in each remaining cycle, but later kinds are then not run either.
                    ASSERT_TRUE(std::isfinite(q));
                    // The stopwatch gives a time value, so only finiteness is required of it; the
                    // other kinds must give exactly 0 or 1.
                    if (kind != K::stopwatch) {
                        ASSERT_TRUE(q == 0 || q == 1);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace gatterbau
