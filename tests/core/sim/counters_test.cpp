/*
 * Tests the blocks that count: the up/down counter, the hours counter and the frequency trigger.
 * Most cases are rows that feed input changes by cycle and compare the output over spans of
 * cycles, often with the final count in the block's state as well. Frequency inputs get their own
 * loop, because there the wiring decides whether all pulses arrive or only the level seen once per
 * cycle. Cycles last 10 ms, and the expected numbers follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::BlockUnderTest;
using testing::Change;
using testing::DiagramBuilder;
using testing::pulses;
using testing::runCases;
using testing::simulate;
using testing::Span;
using K = BlockKind;
using Changes = std::vector<Change>;

// Pins: upDownCounter R 0, Cnt 1, Dir 2; hoursCounter R 0, En 1, Ral 2; frequencyTrigger Fre 0.

TEST(Counters, UpDownCounterSwitchesByHysteresisOrWindow) {
    // The pulses rise in cycles 2, 4, 6, 8 and 10, so the count reaches 5 in cycle 10. Later
    // pulses with Dir set count down from there.
    const Changes fiveUp = pulses(1, 2, 5);
    // With On above Off the output goes on at On and off only below Off: with Off 3, the falling
    // edges of the count in cycles 22, 24 and 26 give 4, 3 and 2, and only 2 switches off. With
    // Off 0 that can't happen. With On below Off the output is on from On up to, but without, Off.
    // In the last row three pulses down from 1 stop at 0, so one pulse up ends at 1; without the
    // stop it would end at -1.
    runCases({
        {"On 5 Off 0: on at the fifth edge, counting down never switches off, R does", K::upDownCounter,
         {{"On", 5}, {"Off", 0}}, fiveUp + Changes{{20, 2, 1}} + pulses(1, 22, 10) + pulses(0, 50, 1),
         {{1, 9, 0}, {10, 49, 1}, {50, 60, 0}}, 0},
        {"On 5 Off 3: off when the count falls to 2", K::upDownCounter, {{"On", 5}, {"Off", 3}},
         fiveUp + Changes{{20, 2, 1}} + pulses(1, 22, 3), {{1, 9, 0}, {10, 25, 1}, {26, 40, 0}}, 2},
        {"window On 2 Off 5: on for the counts 2, 3 and 4", K::upDownCounter, {{"On", 2}, {"Off", 5}},
         pulses(1, 2, 6), {{1, 3, 0}, {4, 9, 1}, {10, 20, 0}}, 6},
        {"R and Cnt rising together: reset wins, the pulse is lost", K::upDownCounter, {{"On", 1}, {"Off", 0}},
         {{2, 0, 1}, {2, 1, 1}, {3, 0, 0}, {6, 1, 0}}, {{1, 10, 0}}, 0},
        {"R loads Start", K::upDownCounter, {{"On", 5}, {"Off", 0}, {"Start", 3}},
         pulses(1, 2, 2) + pulses(0, 10, 1) + pulses(1, 20, 2), {{1, 3, 0}, {4, 9, 1}, {10, 21, 0}, {22, 30, 1}}, 5,
         std::nullopt},
        {"the count stops at 999999", K::upDownCounter, {{"On", 999999}, {"Off", 0}, {"Start", 999998}},
         pulses(1, 2, 3), {{1, 1, 0}, {2, 10, 1}}, 999999},
        {"the count stops at 0", K::upDownCounter, {{"On", 5}, {"Off", 1}, {"Start", 1}},
         Changes{{1, 2, 1}} + pulses(1, 2, 3) + Changes{{10, 2, 0}} + pulses(1, 12, 1),
         {{1, 20, 0}}, 1},
    });
}

TEST(Counters, HoursCounterSignalsTheEndOfTheInterval) {
    // MI is in hours: 0.01 h is 36 s or 3600 cycles.
    const std::map<std::string, double> interval = {{"MI", 0.01}, {"OT", 0}};
    // The cycle of a reset already counts towards the new interval, so R in cycle 3701 leads to
    // the next signal in cycle 3701 + 3599 = 7300. OT 0.005 takes 1800 cycles off the first
    // interval. The last number of a row is the total time in hours, 360000 cycles each: Ral in
    // cycle 1000 leaves the 3601 cycles from 1000 to 4600, while R leaves all 4600.
    runCases({
        {"on in cycle 3600; an R edge restarts, holding R does not stop counting", K::hoursCounter, interval,
         {{1, 1, 1}, {3701, 0, 1}}, {{1, 3599, 0}, {3600, 3700, 1}, {3701, 7299, 0}, {7300, 7310, 1}}, 0,
         7310.0 / 360000},
        {"q0 1: off as soon as En is off", K::hoursCounter, {{"MI", 0.01}, {"q0", 1}}, {{1, 1, 1}, {3651, 1, 0}},
         {{3600, 3650, 1}, {3651, 3700, 0}}},
        {"q0 0: stays on without En", K::hoursCounter, {{"MI", 0.01}, {"q0", 0}}, {{1, 1, 1}, {3651, 1, 0}},
         {{3600, 3700, 1}}},
        {"OT already into the interval shortens the first one", K::hoursCounter, {{"MI", 0.01}, {"OT", 0.005}},
         {{1, 1, 1}}, {{1, 1799, 0}, {1800, 1810, 1}}},
        {"Ral clears the total time too", K::hoursCounter, interval, Changes{{1, 1, 1}} + pulses(2, 1000, 1),
         {{1, 4598, 0}, {4599, 4600, 1}}, std::nullopt, 3601.0 / 360000},
        {"R keeps the total time", K::hoursCounter, interval, Changes{{1, 1, 1}} + pulses(0, 1000, 1),
         {{1, 4598, 0}, {4599, 4600, 1}}, std::nullopt, 4600.0 / 360000},
    });
}

// A frequency input I1 (mode 3 when `documentHertz` is set) feeds the block's counting input,
// directly or through a `not` block or a negated pin.
struct FastCase {
    const char* name;
    K kind;
    // Without a value the input keeps its default mode, and a frequency can only come from
    // `setFrequency`.
    std::optional<double> documentHertz;
    std::vector<std::pair<int, double>> setFrequency;  // before the given cycle
    enum { direct, throughNot, negatedPin } path;
    std::map<std::string, double> params;
    int cycles;
    // An inclusive range, since the phase of the pulses may shift the count by one.
    double minCount, maxCount;  // v after the last cycle
};

TEST(Counters, FrequencyInputWiredDirectlyCountsEveryPulse) {
    const std::map<std::string, double> counter = {{"On", 999999}, {"Off", 0}};
    // A gate of one second, which is 100 cycles.
    const std::map<std::string, double> gate = {{"G_T", 1}};
    // 1000 Hz gives 10 pulses in a cycle of 10 ms and 1000 in 100 cycles. Behind a `not` block or
    // a negated pin only one level per cycle is seen, and a rising edge needs a low cycle before
    // it, so 100 cycles hold at most 50. A frequency set before cycle 11 needs 110 cycles for the
    // same 1000 pulses, and one set before cycle 101 fills exactly the second gate.
    const FastCase cases[] = {
        {"1000 Hz in the document counts 10 per cycle", K::upDownCounter, 1000, {}, FastCase::direct, counter, 1,
         10, 10},
        {"... and 1000 in 100 cycles", K::upDownCounter, 1000, {}, FastCase::direct, counter, 100, 999, 1001},
        {"1000 Hz set after construction counts too", K::upDownCounter, std::nullopt, {{1, 1000}},
         FastCase::direct, counter, 100, 999, 1001},
        {"1000 Hz set while running counts from then on", K::upDownCounter, std::nullopt, {{11, 1000}},
         FastCase::direct, counter, 110, 999, 1001},
        {"through a not block at most one per cycle", K::upDownCounter, 1000, {}, FastCase::throughNot, counter,
         100, 0, 50},
        {"through a negated pin at most one per cycle", K::upDownCounter, 1000, {}, FastCase::negatedPin, counter,
         100, 0, 50},
        {"an absurd frequency keeps the count in range", K::upDownCounter, std::nullopt, {{1, 1e300}},
         FastCase::direct, counter, 5, 0, 999999},
        {"an infinite frequency keeps the count in range", K::upDownCounter, std::nullopt,
         {{1, std::numeric_limits<double>::infinity()}}, FastCase::direct, counter, 5, 0, 999999},
        {"frequencyTrigger counts 1000 pulses per gate", K::frequencyTrigger, 1000, {}, FastCase::direct, gate,
         100, 999, 1001},
        {"frequencyTrigger counts a frequency set while running", K::frequencyTrigger, std::nullopt, {{101, 1000}},
         FastCase::direct, gate, 200, 999, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        const auto in = b.add(K::input, 1);
        if (c.documentHertz) {
            b.last().params["mode"] = 3;
            b.last().params["freq"] = *c.documentHertz;
        }
        // Added in every case, but wired only for `throughNot`.
        const auto inverter = b.add(K::not_, 1);
        const auto block = b.add(c.kind, 2);
        for (const auto& [key, value] : c.params) b.last().params[key] = value;
        const int pin = c.kind == K::upDownCounter ? 1 : 0;
        // This has to stay ahead of any further `add`, because `last()` must still be the block
        // under test.
        if (c.path == FastCase::negatedPin) b.last().negated.insert(pin);
        if (c.path == FastCase::throughNot) b.wire(in, 0, inverter, 0).wire(inverter, 0, block, pin);
        else b.wire(in, 0, block, pin);
        Simulator sim = simulate(b);
        for (int cycle = 1; cycle <= c.cycles; ++cycle) {
            // Applied before the step, so the named cycle already runs with the new frequency.
            for (const auto& [at, hertz] : c.setFrequency)
                if (at == cycle) sim.setFrequency("I:I1", hertz);
            sim.step();
        }
        // `v` is the running count of the counter, but the count of the last finished gate for the
        // frequency trigger.
        EXPECT_GE(sim.state(block)->v, c.minCount);
        EXPECT_LE(sim.state(block)->v, c.maxCount);
    }
}

TEST(Counters, FrequencyTriggerDecidesOncePerGate) {
    // Unlike the up/down counter, this block goes off at a count equal to Off, as the 5 Hz row
    // shows.
    const std::map<std::string, double> hysteresis = {{"G_T", 1}, {"On", 9}, {"Off", 5}};
    // The decision falls in the last cycle of a gate, 100, 200, 300 and so on, so a frequency
    // changed before cycle 201 takes effect in cycle 300. The thresholds are compared with the
    // pulses in the gate and not with hertz: 10 Hz over G_T 2 counts 20. For G_T 0 or below every
    // cycle is a gate of its own, so 1000 Hz counts 10 and exceeds 9 from the first cycle, and a
    // single edge holds the output on for one cycle.
    runCases({
        {"10 Hz switches on at the first gate end, 5 Hz off at a later one", K::frequencyTrigger, hysteresis,
         {{1, 0, 10, true}, {201, 0, 5, true}}, {{1, 99, 0}, {100, 299, 1}, {300, 400, 0}}, 5},
        {"7 Hz lies inside the hysteresis and keeps Q", K::frequencyTrigger, hysteresis,
         {{1, 0, 10, true}, {201, 0, 7, true}}, {{1, 99, 0}, {100, 400, 1}}, 7},
        {"window On 5 Off 9: 7 Hz on, 10 Hz off", K::frequencyTrigger, {{"G_T", 1}, {"On", 5}, {"Off", 9}},
         {{1, 0, 7, true}, {201, 0, 10, true}}, {{1, 99, 0}, {100, 299, 1}, {300, 400, 0}}, 10},
        {"G_T 2 decides every 200 cycles", K::frequencyTrigger, {{"G_T", 2}, {"On", 9}, {"Off", 5}},
         {{1, 0, 10, true}}, {{1, 199, 0}, {200, 300, 1}}, 20},
        {"a negative G_T is one cycle", K::frequencyTrigger, {{"G_T", -1}, {"On", 9}, {"Off", 5}},
         {{1, 0, 1000, true}}, {{1, 50, 1}}, 10},
        {"G_T 0 follows single edges", K::frequencyTrigger, {{"G_T", 0}, {"On", 0}, {"Off", 0}},
         {{5, 0, 1}, {10, 0, 0}, {20, 0, 1}, {21, 0, 0}}, {{1, 4, 0}, {5, 5, 1}, {6, 19, 0}, {20, 20, 1}, {21, 25, 0}},
         0},
    });
}

}  // namespace
}  // namespace gatterbau
