/*
 * Tests the arithmetic evaluator on its own and the analog blocks inside a running simulation. The
 * block tests give one block its parameters, leave unlisted pins unwired, and play a list of
 * changes against expected output spans. A change is cycle, pin, value and stays in force until
 * the next change of that pin; a span is first cycle, last cycle, expected output. Cycles count
 * from 1 and 100 of them make a second, so times in the parameters turn into cycle numbers in the
 * spans. Inputs are numbered from 1 but pins from 0, so I1 drives pin 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/analog_math.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::addPartlyWired;
using testing::applyChanges;
using testing::BlockUnderTest;
using testing::Change;
using testing::DiagramBuilder;
using testing::pulses;
using testing::runCases;
using testing::runTrace;
using testing::simulate;
using testing::Span;
using K = BlockKind;
using Changes = std::vector<Change>;

// Infinity and not-a-number are fed as values and as parameters, because each must end in a
// defined output: with a gain of 1, minus infinity gives -32768 and not a number gives 32767.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Operations and priorities.
enum : std::int64_t { add, sub, mul, div_ };
// The numbers 0, 1, 2 go straight into the parameters pr1 to pr3, and the larger one is evaluated
// first, so the order of these names matters. A value above high, such as 99, still goes before
// high.
enum : std::int64_t { low, mid, high };

// Each operation joins the two neighbouring values, and the highest priority is reduced first.
// With 10 + 5 * 3 - 1, priorities high, mid, low give (10 + 5) * 3 - 1 = 44, a high product gives
// 10 + 15 - 1 = 24, and a high subtraction first makes 3 - 1 = 2, then 15 * 2 = 30.
TEST(AnalogMath, EvaluatesByPriorityWithErrorCodes) {
    struct Case {
        const char* name;
        std::array<double, 4> values;
        std::array<std::int64_t, 3> ops, prios;
        // The pair is the rounded, limited value and an error code: 0 for none, 1 for a division
        // by zero, 2 for a result out of range. Code 1 wins when both would apply. The range is
        // checked after rounding, so 32767.5 becomes 32768 and overflows while -32768.4 becomes
        // -32768 and passes.
        AnalogMath::Result expected;
    };
    const Case cases[] = {
        {"high, middle, low", {10, 5, 3, 1}, {add, mul, sub}, {high, mid, low}, {44, 0}},
        {"equal priorities run left to right", {10, 5, 3, 1}, {add, mul, sub}, {mid, mid, mid}, {44, 0}},
        {"the product first", {10, 5, 3, 1}, {add, mul, sub}, {low, high, low}, {24, 0}},
        {"the last operation first", {10, 5, 3, 1}, {add, mul, sub}, {low, low, high}, {30, 0}},
        {"7 / 2 rounds away from zero", {7, 2, 0, 0}, {div_, add, add}, {high, mid, low}, {4, 0}},
        {"-7 / 2 rounds away from zero", {-7, 2, 0, 0}, {div_, add, add}, {high, mid, low}, {-4, 0}},
        {"any other operation divides", {9, 3, 0, 0}, {17, add, add}, {high, mid, low}, {3, 0}},
        {"intermediate results are not limited", {30000, 10, 100, 0}, {mul, div_, add}, {high, mid, low}, {3000, 0}},
        {"division by zero", {100, 0, 3, 1}, {div_, add, add}, {high, mid, low}, {32767, 1}},
        {"division by zero wins over a value out of range", {32767, 100, 5, 0}, {mul, add, div_}, {high, mid, low},
         {32767, 1}},
        {"overflow above", {32767, 1, 0, 0}, {add, add, add}, {high, mid, low}, {32767, 2}},
        {"overflow below", {-32768, 1, 0, 0}, {sub, add, add}, {high, mid, low}, {-32768, 2}},
        {"32767.5 rounds out of range", {32767.5, 0, 0, 0}, {add, add, add}, {high, mid, low}, {32767, 2}},
        {"-32768.4 rounds into range", {-32768.4, 0, 0, 0}, {add, add, add}, {high, mid, low}, {-32768, 0}},
        {"infinity minus infinity overflows", {kInf, kInf, 0, 0}, {sub, add, add}, {high, mid, low}, {32767, 2}},
        {"minus infinity overflows below", {-kInf, 1, 0, 0}, {add, add, add}, {high, mid, low}, {-32768, 2}},
        {"not a number overflows", {kNaN, 1, 0, 0}, {add, add, add}, {high, mid, low}, {32767, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalogMath::evaluate(c.values, c.ops, c.prios), c.expected);
    }
    // Longer chains than the block's; lists of unequal length use what pairs up.
    const std::vector<double> five = {1, 2, 3, 4, 5};
    const std::vector<std::int64_t> ops = {add, mul, sub, mul};
    // Both products go first, 2 * 3 = 6 and 4 * 5 = 20, then the low ones from the left: 1 + 6 -
    // 20 = -13.
    EXPECT_EQ(AnalogMath::evaluate(five, ops, std::vector<std::int64_t>{low, high, low, high}),
              (AnalogMath::Result{-13, 0}));
    // One priority pairs up with one operation, so only 1 + 2 = 3 is computed and the remaining
    // values are ignored.
    EXPECT_EQ(AnalogMath::evaluate(five, ops, std::vector<std::int64_t>{low}), (AnalogMath::Result{3, 0}));
    // Without values there is nothing to start from; the result is 0 without an error, even though
    // operations are given.
    EXPECT_EQ(AnalogMath::evaluate({}, ops, ops), (AnalogMath::Result{0, 0}));
}

// An unwired V is limited before the calculation, a wired one is not. With 40000 - 1 the parameter
// gives 32767 - 1 = 32766 without an error, while the input gives 39999, which is limited to 32767
// and sets error 2.
TEST(AnalogMath, BlockTakesWiredInputsOrClampedParameters) {
    // V1 op1 V2 - 0 + 0, En fed by I1, V1 by I2 when wired.
    const std::map<std::string, double> minusOne = {{"V1", 40000}, {"op1", sub}, {"V2", 1}};
    struct Case {
        const char* name;
        std::map<std::string, double> params;
        bool v1Wired;
        Changes changes;
        std::vector<Span> expected;
        std::int64_t err;
    };
    // With En off the output follows qen, 0 or the last result, but the error stays: 1 / 0 in
    // cycle 1 still reports 1 at the end although the output is 0 from cycle 3.
    const Case cases[] = {
        {"priorities from the parameters", {{"V1", 10}, {"op1", add}, {"pr1", high}, {"V2", 5}, {"op2", mul},
         {"pr2", mid}, {"V3", 3}, {"op3", sub}, {"pr3", low}, {"V4", 1}}, false, {{1, 0, 1}}, {{1, 5, 44}}, 0},
        {"an unwired V takes its parameter clamped", minusOne, false, {{1, 0, 1}}, {{1, 5, 32766}}, 0},
        {"a wired V takes its input beyond the range", minusOne, true, {{1, 0, 1}, {1, 1, 40000}},
         {{1, 5, 32767}}, 2},
        {"a parameter that is not a number overflows", {{"V1", kNaN}}, false, {{1, 0, 1}}, {{1, 5, 32767}}, 2},
        {"a priority beyond the choices goes first", {{"V1", 10}, {"op1", add}, {"V2", 5}, {"op2", mul},
         {"pr2", 99}, {"V3", 3}}, false, {{1, 0, 1}}, {{1, 5, 25}}, 0},
        {"an operation that is not a number divides", {{"V1", 8}, {"op1", kNaN}, {"V2", 2}}, false, {{1, 0, 1}},
         {{1, 5, 4}}, 0},
        {"En off with qen 0 gives 0 and keeps err", {{"V1", 1}, {"op1", div_}, {"qen", 0}}, false,
         {{1, 0, 1}, {3, 0, 0}}, {{1, 2, 32767}, {3, 5, 0}}, 1},
        {"En off with qen 1 holds the last result", {{"V1", 6}, {"op1", mul}, {"V2", 7}, {"qen", 1}}, false,
         {{1, 0, 1}, {3, 0, 0}}, {{1, 5, 42}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        // The list names the pins that get an input: 0 is En, 1 is V1. V1 must stay out of it for
        // the unwired cases, as a wired pin would take the input's value instead of the parameter.
        const Uuid math = addPartlyWired(b, K::analogMath, c.params, c.v1Wired ? std::vector{0, 1} : std::vector{0});
        Simulator sim = simulate(b);
        runTrace(sim, math, c.changes, c.expected);
        // The error is read once, after the last cycle of the trace, so it shows what is left
        // after En went off.
        EXPECT_EQ(sim.state(math)->err, c.err);
    }
}

// Parameter err selects what is watched: 0 a division by zero, 1 an overflow, 2 or an unknown
// choice both. Without autoRst the output latches until R. R wins over a lasting error only while
// it is on, so with R in cycles 5 to 7 the output returns in cycle 8.
TEST(AnalogMath, ErrorBlockReportsTheChosenErrors) {
    // B1 computes I2 / I3; B2 watches it with R fed by I4. I3 0 is a division by zero, I2 40000
    // an overflow; I2 10, I3 1 is fine.
    const Changes zeroAt5Gone10 = {{1, 1, 10}, {1, 2, 1}, {5, 2, 0}, {10, 2, 1}};
    // I3 stays 1, so 40000 / 1 is out of range from cycle 5 to 9 and 10 / 1 is in range again from
    // cycle 10. No division by zero occurs, which keeps the two kinds of error apart.
    const Changes overflowAt5Gone10 = {{1, 1, 10}, {1, 2, 1}, {5, 1, 40000}, {10, 1, 10}};
    struct Case {
        const char* name;
        std::map<std::string, double> params;
        Changes changes;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"latches until R", {{"err", 2}}, zeroAt5Gone10 + pulses(3, 20, 1),
         {{1, 4, 0}, {5, 19, 1}, {20, 30, 0}}},
        {"R while the error lasts: on again after R", {{"err", 2}}, {{1, 1, 10}, {1, 2, 0}, {5, 3, 1}, {8, 3, 0}},
         {{1, 4, 1}, {5, 7, 0}, {8, 10, 1}}},
        {"auto reset follows the error", {{"err", 2}, {"autoRst", 1}}, overflowAt5Gone10,
         {{1, 4, 0}, {5, 9, 1}, {10, 20, 0}}},
        {"division by zero only ignores an overflow", {{"err", 0}}, overflowAt5Gone10, {{1, 20, 0}}},
        {"division by zero only sees one", {{"err", 0}}, zeroAt5Gone10, {{1, 4, 0}, {5, 20, 1}}},
        {"overflow only ignores a division by zero", {{"err", 1}}, zeroAt5Gone10, {{1, 20, 0}}},
        {"overflow only sees one", {{"err", 1}}, overflowAt5Gone10, {{1, 4, 0}, {5, 20, 1}}},
        {"a choice beyond the options watches both", {{"err", 7}}, zeroAt5Gone10, {{5, 20, 1}}},
        {"no block referenced", {{"ref", 0}}, zeroAt5Gone10, {{1, 20, 0}}},
        {"a referenced block that is no arithmetic", {{"ref", 2}}, zeroAt5Gone10, {{1, 20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        addPartlyWired(b, K::analogMath, {{"op1", div_}}, {1, 2});
        const Uuid watch = b.add(K::mathError, 2);
        // The default reference is set before the case's own parameters so that a case can replace
        // it: 0 refers to no block, 2 to the error block itself. Both must happen before the next
        // add, since last() then means another block.
        b.last().params["ref"] = 1;
        for (const auto& [key, value] : c.params) b.last().params[key] = value;
        // I4 goes to pin 1, which is R. The changes address it as 3, counted from 0 like the other
        // inputs.
        b.wire(b.add(K::input, 4), 0, watch, 1);
        Simulator sim = simulate(b);
        runTrace(sim, watch, c.changes, c.expected);
    }
}

TEST(AnalogMath, ErrorBlockHoldsItsOutputWhileEnIsOff) {
    // As above, with the error block's En fed by I1: off from cycle 8 to 14; the error of cycles
    // 5 to 9 ends while En is off.
    DiagramBuilder b;
    addPartlyWired(b, K::analogMath, {{"op1", div_}}, {1, 2});
    const Uuid watch = b.add(K::mathError, 2);
    // This replaces the whole parameter map. The automatic reset is needed here: without it the
    // output would stay on after cycle 10 anyway, and the test could not tell holding from
    // latching.
    b.last().params = {{"ref", 1}, {"autoRst", 1}};
    b.wire(b.add(K::input, 1), 0, watch, 0);
    Simulator sim = simulate(b);
    // The error ends in cycle 10, but the output keeps its 1 through cycle 14 and drops only when
    // En returns in cycle 15.
    runTrace(sim, watch, {{1, 0, 1}, {1, 1, 10}, {1, 2, 1}, {5, 2, 0}, {8, 0, 0}, {10, 2, 1}, {15, 0, 1}},
            {{1, 4, 0}, {5, 14, 1}, {15, 20, 0}});
}

// The error block runs before the block it refers to and so reads the result of the previous
// cycle. The division by zero of cycle 5 shows in cycle 6, and its end in cycle 10 shows in cycle
// 11.
TEST(AnalogMath, ErrorBlockBeforeTheArithmeticSeesTheLastCycle) {
    DiagramBuilder b;
    const Uuid watch = b.add(K::mathError, 2);  // unwired: evaluated first
    b.last().params["ref"] = 1;
    b.last().params["autoRst"] = 1;
    addPartlyWired(b, K::analogMath, {{"op1", div_}, {"V1", 1}}, {2});
    Simulator sim = simulate(b);
    runTrace(sim, watch, {{1, 2, 1}, {5, 2, 0}, {10, 2, 1}}, {{1, 5, 0}, {6, 10, 1}, {11, 15, 0}});
}

// With On at or above Off it is a hysteresis: on above On, off at or below Off, unchanged between.
// With On below Off it is a window that includes On and excludes Off. The number behind some spans
// is the value compared, after gain and offset: 900 x 0.5 + 100 = 550, or for the comparator the
// difference 2 x (400 - 340) = 120.
TEST(AnalogSwitches, ThresholdsSwitchByHysteresisOrWindow) {
    // One value per cycle from cycle 1 on.
    const auto values = [](int pin, std::vector<double> xs) {
        Changes changes;
        for (std::size_t i = 0; i < xs.size(); ++i) changes.push_back({static_cast<int>(i) + 1, pin, xs[i]});
        return changes;
    };
    const std::map<std::string, double> hysteresis = {{"On", 500}, {"Off", 400}};
    // 500 is not above On, 501 switches on, 401 holds, 400 switches off, 450 lies between and
    // stays off, 520 switches on and 300 off. The difference trigger must give the same trace, as
    // 500 - 100 makes its Off 400.
    const std::vector<Span> hysteresisTrace = {{1, 1, 0}, {2, 3, 1}, {4, 5, 0}, {6, 6, 1}, {7, 7, 0}};
    runCases({
        {"on above On, off at Off", K::analogThreshold, hysteresis, values(0, {500, 501, 401, 400, 450, 520, 300}),
         hysteresisTrace},
        {"window On 400 Off 500: on for 400 ... 499", K::analogThreshold, {{"On", 400}, {"Off", 500}},
         values(0, {399, 400, 499, 500, 450}), {{1, 1, 0}, {2, 3, 1}, {4, 4, 0}, {5, 5, 1}}},
        {"gain and offset: 900 is seen as 550", K::analogThreshold, {{"A", 0.5}, {"B", 100}, {"On", 549}, {"Off", 0}},
         values(0, {900}), {{1, 1, 1}}, 550},
        {"difference trigger: Off = On + dOff", K::analogDiffTrigger, {{"On", 500}, {"dOff", -100}},
         values(0, {500, 501, 401, 400, 450, 520, 300}), hysteresisTrace},
        {"difference trigger with a positive dOff is a window", K::analogDiffTrigger, {{"On", 500}, {"dOff", 100}},
         values(0, {499, 500, 599, 600}), {{1, 1, 0}, {2, 3, 1}, {4, 4, 0}}},
        {"comparator: on above On, off at Off", K::analogComparator, {{"On", 100}, {"Off", 50}},
         Changes{{1, 0, 700}, {1, 1, 550}, {2, 1, 640}, {3, 1, 650}}, {{1, 2, 1}, {3, 3, 0}}, 50},
        {"comparator: gain on both, the offset cancels", K::analogComparator,
         {{"A", 2}, {"B", 1000}, {"On", 100}, {"Off", 50}}, Changes{{1, 0, 400}, {1, 1, 340}}, {{1, 1, 1}}, 120},
        {"a value that is not a number is below every threshold", K::analogThreshold, hysteresis,
         values(0, {600, kNaN}), {{1, 1, 1}, {2, 2, 0}}},
    });
}

// Ax is stored when En rises, and the output is on once Ax is more than d1 above or more than d2
// below that value; 600 and 400 are still within 500 +/- 100. The number behind the spans is the
// stored value: En returns in cycle 7 with Ax 399, so 399 is the new reference. Gain scales the
// distance too, so 51 above becomes 102 and exceeds 100.
TEST(AnalogSwitches, WatchdogComparesWithTheValueAtEn) {
    // En pin 0, Ax pin 1.
    runCases({
        {"Aen 500 with d1 100, d2 100", K::analogWatchdog, {{"d1", 100}, {"d2", 100}},
         {{1, 0, 1}, {1, 1, 500}, {2, 1, 600}, {3, 1, 601}, {4, 1, 400}, {5, 1, 399}, {6, 0, 0}, {7, 0, 1}},
         {{1, 2, 0}, {3, 3, 1}, {4, 4, 0}, {5, 5, 1}, {6, 6, 0}, {7, 8, 0}}, 399},
        {"gain applies to Ax and Aen", K::analogWatchdog, {{"A", 2}, {"d1", 100}, {"d2", 100}},
         {{1, 0, 1}, {1, 1, 500}, {2, 1, 550}, {3, 1, 551}}, {{1, 2, 0}, {3, 3, 1}}, 1000},
    });
}

TEST(AnalogValues, AmplifierRoundsAndClamps) {
    const std::map<std::string, double> gain = {{"A", 2.5}, {"B", -10}};
    // Gain 1 and offset 0 leave the input unchanged, so these cases show rounding and limits
    // alone.
    const std::map<std::string, double> plain = {{"A", 1}, {"B", 0}};
    runCases({
        {"100 x 2.5 - 10", K::analogAmplifier, gain, {{1, 0, 100}}, {{1, 1, 240}}},
        {"clamped above", K::analogAmplifier, gain, {{1, 0, 20000}}, {{1, 1, 32767}}},
        {"clamped below", K::analogAmplifier, gain, {{1, 0, -20000}}, {{1, 1, -32768}}},
        {"-2.5 rounds to -3", K::analogAmplifier, plain, {{1, 0, -2.5}}, {{1, 1, -3}}},
        {"2.5 rounds to 3", K::analogAmplifier, plain, {{1, 0, 2.5}}, {{1, 1, 3}}},
        {"minus infinity", K::analogAmplifier, plain, {{1, 0, -kInf}}, {{1, 1, -32768}}},
        {"not a number gives the upper limit", K::analogAmplifier, plain, {{1, 0, kNaN}}, {{1, 1, 32767}}},
    });
}

// The on part is the share of Ax between Min and Max, placed at the start of the period: 250 of
// 1000 gives 100 of 400 cycles. After En returns in cycle 111 a full on part of 200 cycles
// follows, up to 310, rather than the rest of the old one. Min equal to Max must give off, as the
// share would divide by zero.
TEST(AnalogValues, PulseWidthModulatorSplitsEachPeriod) {
    // En pin 0, Ax pin 1; period 4 s = 400 cycles.
    const std::map<std::string, double> pwm = {{"T", 4}, {"Min", 0}, {"Max", 1000}};
    const auto fed = [](double x) { return Changes{{1, 0, 1}, {1, 1, x}}; };
    runCases({
        {"half: 200 cycles on, 200 off", K::pwm, pwm, fed(500),
         {{1, 200, 1}, {201, 400, 0}, {401, 600, 1}, {601, 800, 0}}},
        {"a quarter", K::pwm, pwm, fed(250), {{1, 100, 1}, {101, 400, 0}, {401, 500, 1}}},
        {"Max and above: always on", K::pwm, pwm, fed(1500), {{1, 1000, 1}}},
        {"Min and below: always off", K::pwm, pwm, fed(-5), {{1, 1000, 0}}},
        {"Min = Max: off", K::pwm, {{"T", 4}, {"Min", 500}, {"Max", 500}}, fed(700), {{1, 1000, 0}}},
        {"En off restarts the period", K::pwm, pwm, fed(500) + Changes{{101, 0, 0}, {111, 0, 1}},
         {{1, 100, 1}, {101, 110, 0}, {111, 310, 1}, {311, 510, 0}}},
        {"a period below one cycle is one cycle", K::pwm, {{"T", 0}, {"Min", 0}, {"Max", 1000}}, fed(1000),
         {{1, 10, 1}}},
        {"a value that is not a number is off", K::pwm, pwm, fed(kNaN), {{1, 400, 0}}},
    });
}

TEST(AnalogValues, MultiplexerPassesTheChosenValue) {
    // En, S1, S2 fed; V2 wired to 77, the others from their parameters 100, 200, 300, 400.
    struct Case {
        bool en, s1, s2;
        double expected;
    };
    // S1 counts two and S2 one, so S1 off with S2 on picks V2 and the reverse picks V3. The last
    // row has a valid choice but En off, which gives 0.
    const Case cases[] = {
        {true, false, false, 100}, {true, false, true, 77}, {true, true, false, 300},
        {true, true, true, 400},   {false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::array{c.en, c.s1, c.s2}));
        DiagramBuilder b;
        // Pin 4 is V2; pin 3 and those after 4 are left out so that they take their parameters.
        // The 77 differs from V2's parameter 200 and so proves that the wire wins.
        const Uuid mux = addPartlyWired(b, K::analogMux, {}, {0, 1, 2, 4});
        Simulator sim = simulate(b);
        runTrace(sim, mux, {{1, 0, c.en ? 1.0 : 0}, {1, 1, c.s1 ? 1.0 : 0}, {1, 2, c.s2 ? 1.0 : 0}, {1, 4, 77}},
                {{1, 2, c.expected}});
    }
}

// The window holds 8 values for Sn 0 and doubles with each step up to 256. Until it is full, the
// average runs over the values seen so far: 800 and 0 give 400, one more 0 gives 266.67, rounded
// to 267. In the last case the sum keeps its fractions: cycle 9 averages 0.5, 1 and six times 3 to
// 2.44, so 2, where rounding the inputs first would give 2.5 and so 3.
TEST(AnalogValues, FilterAveragesTheLastSnValues) {
    runCases({
        {"a constant is passed from the start", K::analogFilter, {{"Sn", 0}}, {{1, 0, 800}}, {{1, 30, 800}}},
        {"a step reaches its height in eight cycles", K::analogFilter, {{"Sn", 0}}, {{21, 0, 800}},
         {{20, 20, 0}, {21, 21, 100}, {22, 22, 200}, {24, 24, 400}, {27, 27, 700}, {28, 40, 800}}},
        {"after a reset over the values so far", K::analogFilter, {{"Sn", 0}}, {{1, 0, 800}, {2, 0, 0}},
         {{1, 1, 800}, {2, 2, 400}, {3, 3, 267}}},
        {"Sn 1: sixteen values", K::analogFilter, {{"Sn", 1}}, {{21, 0, 800}}, {{21, 21, 50}, {36, 40, 800}}},
        {"Sn 9 is clamped to 256 values", K::analogFilter, {{"Sn", 9}}, {{300, 0, 800}},
         {{300, 300, 3}, {554, 554, 797}, {555, 560, 800}}},
        {"Sn not a number: eight values", K::analogFilter, {{"Sn", kNaN}}, {{21, 0, 800}},
         {{21, 21, 100}, {28, 30, 800}}},
        {"fractions, rounded half away from zero, until they leave the window", K::analogFilter, {{"Sn", 0}},
         {{1, 0, 0.5}, {3, 0, 1}, {4, 0, 3}}, {{1, 3, 1}, {4, 4, 1}, {8, 9, 2}, {10, 20, 3}}},
    });
}

// Both extremes are tracked whichever one is shown: in mode 2 the output is the minimum 200 in
// cycle 3, and S1 in cycle 4 brings up the maximum 500 from cycle 2. ERst decides whether a pause
// of En keeps them, so Ax 100 in cycle 8 gives 500 or 100.
TEST(AnalogValues, MaxMinKeepsTheExtremes) {
    // En pin 0, S1 pin 1, Ax pin 2: Ax 300, 500, 200, 400 in cycles 1 to 4.
    const Changes varying = {{1, 0, 1}, {1, 2, 300}, {2, 2, 500}, {3, 2, 200}, {4, 2, 400}};
    const Changes pause = {{5, 0, 0}, {5, 2, 100}, {8, 0, 1}};  // Ax 100 while En is off and after
    runCases({
        {"Mode 0: the minimum", K::maxMin, {{"Mode", 0}}, varying,
         {{1, 2, 300}, {3, 4, 200}}},
        {"Mode 1: the maximum", K::maxMin, {{"Mode", 1}}, varying, {{1, 1, 300}, {2, 4, 500}}},
        {"Mode 2: S1 chooses", K::maxMin, {{"Mode", 2}}, varying + Changes{{4, 1, 1}},
         {{1, 1, 300}, {3, 3, 200}, {4, 4, 500}}},
        {"Mode 3: the current value", K::maxMin, {{"Mode", 3}}, varying, {{3, 3, 200}, {4, 4, 400}}},
        {"another Mode: the current value", K::maxMin, {{"Mode", 7}}, varying, {{3, 3, 200}, {4, 4, 400}}},
        {"ERst 0: holds while En is off, the extremes survive", K::maxMin, {{"Mode", 1}, {"ERst", 0}},
         varying + pause, {{5, 8, 500}}},
        {"ERst 1: 0 while En is off, then fresh extremes", K::maxMin, {{"Mode", 1}, {"ERst", 1}},
         varying + pause, {{4, 4, 500}, {5, 7, 0}, {8, 8, 100}}},
    });
}

// The output changes only when a window is complete. Ax 500 up to cycle 500 and 300 after it gives
// five samples of each, so 400 in cycle 1000. With En off for the 500 cycles from 1001 to 1500 the
// next window ends in cycle 2500 instead of 2000.
TEST(AnalogValues, AverageOfNumSamplesOverSt) {
    // En pin 0, R pin 1, Ax pin 2; St 10, Num 10: a sample every 100 cycles.
    const std::map<std::string, double> tenBySecond = {{"St", 10}, {"Num", 10}};
    const Changes on500 = {{1, 0, 1}, {1, 2, 500}};
    runCases({
        {"the tenth sample gives the average", K::average, tenBySecond, on500, {{1, 999, 0}, {1000, 1100, 500}}},
        {"the samples are averaged", K::average, tenBySecond, on500 + Changes{{501, 2, 300}},
         {{1, 999, 0}, {1000, 1999, 400}, {2000, 2000, 300}}},
        {"R clears at once and starts a new window", K::average, tenBySecond, on500 + pulses(1, 1100, 1),
         {{1000, 1099, 500}, {1100, 2099, 0}, {2100, 2100, 500}}},
        {"En off holds the average and pauses the window", K::average, tenBySecond,
         on500 + Changes{{1001, 0, 0}, {1501, 0, 1}, {1501, 2, 100}}, {{1000, 2499, 500}, {2500, 2500, 100}}},
        {"Num below 1 takes one sample per St", K::average, {{"St", 1}, {"Num", 0}}, on500,
         {{1, 99, 0}, {100, 100, 500}}},
        {"Num not a number takes one sample per St", K::average, {{"St", 1}, {"Num", kNaN}}, on500,
         {{1, 99, 0}, {100, 100, 500}}},
    });
}

// Rate 100 makes 10 per step, one step in ten cycles. The first step comes in cycle 20, so the 50
// steps to 500 end in cycle 510. A started stop runs to its end even if St goes off again, and
// only En off and on starts the ramp anew.
TEST(AnalogRamp, MovesByRatePerSecondInStepsOfATenth) {
    // En pin 0, Sel pin 1, St pin 2.
    const std::map<std::string, double> ramp = {{"B", 0}, {"StSp", 0}, {"L1", 500}, {"Rate", 100}, {"A", 1}};
    std::map<std::string, double> offset = ramp;
    // A start/stop level above 0 separates two phases that look alike at 0: back at 100 in cycle
    // 990, and off with output 0 from cycle 1000.
    offset["StSp"] = 100;
    runCases({
        {"up to L1 and back down on St", K::analogRamp, ramp,
         {{1, 0, 1}, {600, 2, 1}, {1200, 0, 0}, {1201, 0, 1}},
         {{1, 19, 0}, {20, 29, 10}, {509, 509, 490}, {510, 599, 500}, {600, 609, 490}, {1089, 1089, 10},
          {1090, 1219, 0}, {1220, 1220, 10}}},
        {"from the start/stop level; 0.1 s after it is back, the output drops to 0", K::analogRamp, offset,
         {{1, 0, 1}, {600, 2, 1}, {610, 2, 0}, {1100, 2, 1}, {1200, 0, 0}, {1201, 0, 1}},
         {{1, 19, 100}, {20, 20, 110}, {410, 599, 500}, {600, 600, 490}, {990, 999, 100}, {1000, 1200, 0},
          {1201, 1219, 100}}},
        {"Sel takes L2, limited by MaxL, at the next step", K::analogRamp,
         {{"L1", 500}, {"L2", 800}, {"MaxL", 700}, {"Rate", 100}, {"A", 1}, {"B", 0}, {"StSp", 0}},
         {{1, 0, 1}, {1, 1, 1}, {800, 1, 0}}, {{710, 799, 700}, {800, 800, 690}, {990, 1000, 500}}},
        {"output (level - B) / A", K::analogRamp, {{"B", 100}, {"StSp", 0}, {"L1", 500}, {"Rate", 100}, {"A", 2}},
         {{1, 0, 1}}, {{1, 19, 0}, {20, 20, 5}, {410, 420, 200}}},
        {"A 0 gives 0", K::analogRamp, {{"B", 0}, {"StSp", 0}, {"L1", 500}, {"Rate", 100}, {"A", 0}},
         {{1, 0, 1}}, {{1, 600, 0}}},
        {"St in the start delay: back at the start/stop level, stopped 0.1 s later", K::analogRamp, offset,
         {{1, 0, 1}, {5, 2, 1}}, {{1, 19, 100}, {20, 200, 0}}},
        {"a level that is not a number gives 0", K::analogRamp,
         {{"B", 0}, {"StSp", 0}, {"L1", kNaN}, {"Rate", 100}, {"A", 1}}, {{1, 0, 1}}, {{1, 100, 0}}},
    });
}

// The controller computes once in 50 cycles and holds its output between. SP 500 and PV 400 give
// an error of 100, and each sample adds 100 x 0.5 / 30 = 1.67 to the integral, so the output is
// 102, then 103. R restarts the sampling: after cycle 120 the next sample is in cycle 170.
TEST(AnalogController, SamplesEveryHalfSecond) {
    // A/M pin 0, R pin 1, PV pin 2.
    const std::map<std::string, double> pi = {{"SP", 500}, {"KC", 1}, {"TI", 30}, {"Dir", 0}};
    const Changes automatic400 = {{1, 0, 1}, {1, 2, 400}};
    // The unrounded output of the first sample, 101.67; the spans hold the rounded 102.
    const double firstSample = 100 + 100 * 0.5 / 30;
    std::map<std::string, double> inverse = pi;
    inverse["Dir"] = 1;
    std::map<std::string, double> noIntegral = pi;
    // 5999 is the lowest TI that stops the integral, so the output stays at exactly 100 over
    // several samples.
    noIntegral["TI"] = 5999;
    std::map<std::string, double> integralOnly = pi;
    integralOnly["KC"] = 0;
    runCases({
        {"first sample in cycle 50", K::piController, pi, automatic400, {{1, 49, 0}, {50, 99, 102}}, firstSample},
        {"the integral grows by sample", K::piController, pi, automatic400, {{100, 149, 103}}},
        {"manual: Mq", K::piController, {{"Mq", 250}}, {{1, 0, 0}, {1, 2, 400}}, {{1, 60, 250}}, 250, 250},
        {"R gives 0 and clears the integral", K::piController, pi, automatic400 + pulses(1, 120, 1),
         {{100, 119, 103}, {120, 169, 0}, {170, 180, 102}}, firstSample},
        {"Dir 1 inverts the error", K::piController, inverse, {{1, 0, 1}, {1, 2, 600}}, {{50, 60, 102}}},
        {"Dir 1 below the set point: 0", K::piController, inverse, automatic400, {{50, 60, 0}}, 0, 0},
        {"PV limited to Max", K::piController, {{"SP", 1200}, {"KC", 1}, {"TI", 6000}, {"Max", 1000}},
         {{1, 0, 1}, {1, 2, 5000}}, {{50, 60, 200}}},
        {"TI from 5999 on holds the integral", K::piController, noIntegral, automatic400, {{50, 200, 100}}, 100, 0},
        {"KC 0: integral with gain 1", K::piController, integralOnly, automatic400,
         {{50, 50, 2}, {100, 100, 3}}},
    });
}

// One trend sample is taken in ten cycles, so 6000 cycles fill the 600 places exactly. Cycle 1 has
// time 0, which puts cycle 10 at 0.09 s. The sample of cycle 50 already holds that cycle's
// controller result, unrounded, while cycle 40 still shows 0.
TEST(AnalogController, KeepsTheLast600TrendSamples) {
    BlockUnderTest block(K::piController, {{"SP", 500}, {"KC", 1}, {"TI", 30}});
    Simulator& sim = block.sim();
    const Uuid id = block.id();
    sim.set(BlockUnderTest::address(0), 1);
    sim.set(BlockUnderTest::address(2), 400);
    for (int cycle = 1; cycle <= 6000; ++cycle) sim.step();
    auto trend = sim.trend(id);
    ASSERT_EQ(trend.size(), 600u);
    EXPECT_NEAR(trend.front().time, 0.09, 1e-9);  // cycle 10
    EXPECT_NEAR(trend.back().time, 59.99, 1e-9);
    EXPECT_EQ(trend[3].aq, 0);  // cycle 40
    EXPECT_EQ(trend[4].pv, 400);  // cycle 50
    EXPECT_EQ(trend[4].sp, 500);
    EXPECT_NEAR(trend[4].aq, 100 + 100 * 0.5 / 30, 1e-9);

    // Ten more cycles add one sample to a full trend: the size stays 600, and the oldest sample,
    // cycle 10, gives way to cycle 20.
    for (int cycle = 1; cycle <= 10; ++cycle) sim.step();
    trend = sim.trend(id);
    ASSERT_EQ(trend.size(), 600u);
    EXPECT_NEAR(trend.front().time, 0.19, 1e-9);
    EXPECT_NEAR(trend.back().time, 60.09, 1e-9);
    EXPECT_EQ(sim.trends().size(), 1u);
}

// The trend does not depend on the controller computing: in manual it records Mq, under R it
// records 0, and PV is recorded in both.
TEST(AnalogController, SamplesTheTrendInEveryMode) {
    // A/M pin 0, R pin 1, PV pin 2.
    const struct {
        const char* name;
        Changes changes;
        double aq;
    } cases[] = {
        {"manual", {{1, 2, 400}}, 250},
        {"reset", {{1, 0, 1}, {1, 1, 1}, {1, 2, 400}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockUnderTest block(K::piController, {{"SP", 500}, {"Mq", 250}});
        block.run(c.changes, {{1, 9, c.aq}});
        EXPECT_TRUE(block.sim().trends().empty());
        // The second run goes on from the first with its inputs unchanged, but its spans count
        // from 1 again. 9 + 21 makes 30 cycles; the 9 come first to show that no trend exists
        // before cycle 10.
        block.run({}, {{1, 21, c.aq}});
        const auto trend = block.sim().trend(block.id());
        ASSERT_EQ(trend.size(), 3u);  // cycles 10, 20 and 30
        EXPECT_NEAR(trend.back().time, 0.29, 1e-9);
        EXPECT_EQ(trend.back().pv, 400);
        EXPECT_EQ(trend.back().aq, c.aq);
    }
}

// After the supply returns, a block must either have exactly its old state or a completely empty
// one. The controller keeps its state even with rem 0; the other two kinds follow rem.
TEST(AnalogValues, RetentiveKindsKeepTheirStateOverAPowerFailure) {
    // Each runs 2000 cycles with En (or A/M) on and Ax 300 rising to 700, then loses its supply.
    const Changes running = {{1, 0, 1}, {1, 2, 300}, {1000, 2, 700}};
    const struct {
        K kind;
        double rem;
        bool keeps;
    } cases[] = {
        {K::piController, 0, true},  // retentive by kind
        {K::maxMin, 1, true},
        {K::maxMin, 0, false},
        {K::average, 1, true},
        {K::average, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{info(c.kind).title, c.rem}));
        // One parameter set serves the three kinds. St 1 with Num 4 takes a sample every 25
        // cycles, so the average has completed many windows within the 2000 cycles.
        BlockUnderTest block(c.kind, {{"rem", c.rem}, {"St", 1}, {"Num", 4}, {"SP", 500}});
        Simulator& sim = block.sim();
        for (int cycle = 1; cycle <= 2000; ++cycle) {
            applyChanges(sim, running, cycle);
            sim.step();
        }
        const BlockState before = block.state();
        // The state must differ from an empty one first; otherwise kept and cleared would look the
        // same and the checks below would prove nothing.
        ASSERT_NE(before, BlockState{});
        sim.setPower(false);
        // One cycle has to run without supply for the failure to take effect. No cycle runs after
        // the supply returns, so the comparison sees the state before the block computes again.
        sim.step();
        sim.setPower(true);
        EXPECT_EQ(block.state() == before, c.keeps);
        EXPECT_EQ(block.state() == BlockState{}, !c.keeps);
    }
}

}  // namespace
}  // namespace gatterbau
