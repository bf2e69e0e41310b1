/*
 * Drives relays, message texts, softkeys and shift registers through small diagrams and compares
 * their outputs cycle by cycle. Most checks are tables for runCases: a block kind, its parameters,
 * input changes given as cycle, pin and value, and the expected output as spans of first cycle,
 * last cycle and value. Where a table is not enough, a test works on the Simulator itself: it sets
 * inputs first, runs one cycle with step(), then reads outputs or shift registers.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::addPartlyWired;
using testing::BlockUnderTest;
using testing::Change;
using testing::DiagramBuilder;
using testing::expectSpans;
using testing::out;
using testing::pulses;
using testing::runCases;
using testing::simulate;
using testing::Span;
using K = BlockKind;
using Changes = std::vector<Change>;

// Pins: latchingRelay S 0, R 1; pulseRelay Trg 0, S 1, R 2; messageText En 0; softkey En 0;
// shiftRegister In 0, Trg 1, Dir 2, R 3.

TEST(Misc, RelaysFollowSetResetAndTrigger) {
    // The latching relay follows levels: S stays on from cycle 5, so the output returns to 1 when
    // R drops in cycle 8, without a new edge on S. pulses(0, 2, 3, 3) gives rising edges in cycles
    // 2, 5 and 8, which is where the expected spans flip.
    runCases({
        {"latching: S sets, S off keeps, R resets even while S is on", K::latchingRelay, {},
         {{2, 0, 1}, {3, 0, 0}, {5, 0, 1}, {6, 1, 1}, {8, 1, 0}},
         {{1, 1, 0}, {2, 5, 1}, {6, 7, 0}, {8, 10, 1}}},
        {"pulse relay: each Trg edge toggles", K::pulseRelay, {}, pulses(0, 2, 3, 3),
         {{1, 1, 0}, {2, 4, 1}, {5, 7, 0}, {8, 10, 1}}},
        {"pulse relay: S holds 1 through Trg edges", K::pulseRelay, {},
         Changes{{2, 1, 1}} + pulses(0, 4, 2, 3) + Changes{{10, 1, 0}}, {{1, 1, 0}, {2, 12, 1}}},
        {"pulse relay: S and R both on, R has priority", K::pulseRelay, {{"prio", 0}},
         {{2, 1, 1}, {3, 2, 1}}, {{1, 1, 0}, {2, 2, 1}, {3, 10, 0}}},
        {"pulse relay: S and R both on, S has priority", K::pulseRelay, {{"prio", 1}},
         {{2, 2, 1}, {3, 1, 1}}, {{1, 2, 0}, {3, 10, 1}}},
    });
}

TEST(Misc, MessageTextFollowsEnOrWaitsForAcknowledgement) {
    runCases({
        {"without acknowledgement: on while En is on", K::messageText, {}, {{3, 0, 1}, {6, 0, 0}},
         {{1, 2, 0}, {3, 5, 1}, {6, 10, 0}}},
        {"with acknowledgement: stays on after En drops", K::messageText, {{"ackReq", 1}}, {{3, 0, 1}, {6, 0, 0}},
         {{1, 2, 0}, {3, 10, 1}}},
    });
    // Three cycles of 0.01 s have passed when cycle 4 starts, so the recorded time is 0.03,
    // without the 0.01 s of cycle 4 itself.
    BlockUnderTest message(K::messageText);
    message.run({{4, 0, 1}}, {{4, 5, 1}});
    EXPECT_NEAR(message.state().t2, 0.03, 1e-9);  // the time it appeared
}

TEST(Misc, SoftkeyAsSwitchAndAsPushButton) {
    // Each case: En from cycle `enOn`; the softkey pressed before cycle `pressed`.
    const struct {
        const char* name;
        double type;
        // 99 lies beyond the ten cycles run, so En stays off in that case.
        int enOn;
        int pressed;
        std::vector<Span> expected;
    } cases[] = {
        {"switch: En and softkey", 0, 3, 6, {{1, 5, 0}, {6, 10, 1}}},
        {"switch: softkey without En", 0, 99, 2, {{1, 10, 0}}},
        {"push button: pressing while En is on gives one cycle", 1, 3, 6, {{1, 5, 0}, {6, 6, 1}, {7, 10, 0}}},
        {"push button: En rising while pressed gives one cycle", 1, 6, 3, {{1, 5, 0}, {6, 6, 1}, {7, 10, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder builder;
        const Uuid key = addPartlyWired(builder, K::softkey, {{"type", c.type}}, {0});
        Simulator sim = simulate(builder);
        // Eleven slots let the index equal the cycle number; the loop leaves slot 0 unwritten.
        std::vector<double> trace(11, 0.0);
        for (int cycle = 1; cycle <= 10; ++cycle) {
            if (cycle == c.enOn) sim.set("I:I1", 1);
            // The key is set before step(), so it counts in this same cycle. It is not released
            // again, so the push button has to fall back to 0 by itself.
            if (cycle == c.pressed) sim.setSoftkey(key, true);
            sim.step();
            trace[static_cast<std::size_t>(cycle)] = out(sim, key);
        }
        expectSpans(trace, c.expected);
    }
}

TEST(Misc, ShiftRegisterMovesInThroughItsBits) {
    // In the first case the edges come every second cycle from cycle 2, so the eighth is in cycle
    // 2 + 7 * 2 = 16. R acts on its rising edge, not its level: held from cycle 2, it does not
    // stop the shift in cycle 4.
    runCases({
        {"up: In reaches S.8 at the eighth edge", K::shiftRegister, {{"reg", 1}, {"out", 8}},
         Changes{{1, 0, 1}} + pulses(1, 2, 8, 2), {{1, 15, 0}, {16, 20, 1}}},
        {"down: In enters at S.8", K::shiftRegister, {{"reg", 1}, {"out", 8}}, Changes{{1, 0, 1}, {1, 2, 1}} + pulses(1, 2, 1),
         {{1, 1, 0}, {2, 5, 1}}},
        {"R rising clears, also when Trg rises with it", K::shiftRegister, {{"out", 1}},
         Changes{{1, 0, 1}} + pulses(1, 2, 1) + Changes{{5, 3, 1}, {5, 1, 1}}, {{1, 1, 0}, {2, 4, 1}, {5, 8, 0}}},
        {"while R is held, Trg shifts again", K::shiftRegister, {{"out", 1}},
         Changes{{1, 0, 1}, {2, 3, 1}} + pulses(1, 4, 1), {{1, 3, 0}, {4, 6, 1}}},
        {"\"out\" 0 reads S.1", K::shiftRegister, {{"out", 0}}, Changes{{1, 0, 1}} + pulses(1, 2, 1),
         {{1, 1, 0}, {2, 4, 1}}},
    });
}

TEST(Misc, ShiftBitsReadTheRegisterOfTheirNumber) {
    // A shift bit has no inputs, so it runs before a wired shift register: it shows a shifted bit
    // one cycle later. "reg" 7 acts on S4.
    DiagramBuilder builder;
    const Uuid in = builder.add(K::input, 1);
    const Uuid trg = builder.add(K::input, 2);
    const Uuid reg = builder.add(K::shiftRegister, 1);
    // last() is the block added most recently, so parameters must be set before the next add().
    builder.last().params = {{"reg", 7}, {"out", 1}};
    const Uuid bit = builder.add(K::shiftBit, 1);
    builder.last().params = {{"reg", 4}, {"bit", 1}};
    builder.wire(in, 0, reg, 0).wire(trg, 0, reg, 1);
    Simulator sim = simulate(builder);
    sim.set("I:I1", 1);
    sim.step();
    sim.set("I:I2", 1);
    sim.step();
    // The array counts from 0, so S4 is element 3. The initializer sets the first bit and leaves
    // the other seven false.
    EXPECT_EQ(sim.shiftRegisters()[3], (std::array<bool, 8>{true}));
    EXPECT_EQ(out(sim, reg), 1);
    EXPECT_EQ(out(sim, bit), 0);
    sim.step();
    EXPECT_EQ(out(sim, bit), 1);
}

TEST(Misc, PowerOnClearsTheRegisterOfAFreshShiftRegisterOnly) {
    for (const double rem : {0.0, 1.0}) {
        SCOPED_TRACE(rem);
        BlockUnderTest block(K::shiftRegister, {{"reg", 2}, {"out", 1}, {"rem", rem}});
        block.run(Changes{{1, 0, 1}} + pulses(1, 2, 1), {{2, 2, 1}});
        block.sim().setPower(false);
        block.sim().step();
        block.sim().setPower(true);
        // Checked before another cycle runs, so restoring the power must itself clear S2 or, with
        // "rem" set, keep it.
        EXPECT_EQ(block.sim().shiftRegisters()[1][0], rem != 0);
    }
}

}  // namespace
}  // namespace gatterbau
