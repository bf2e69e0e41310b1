/*
 * Pins down the simulator core: how a diagram sets the start state, in which order blocks run, and
 * what one cycle does to named addresses, block outputs and block states. Tests build a diagram,
 * turn it into a Simulator, change addresses such as I:I1 with set(), call step() and then read
 * value(), out() or state(). Wires decide the evaluation order, and blocks in or behind a loop
 * come last in diagram order. Output and flag blocks show what stood at their address when the
 * cycle began, so several tests need a second step() before a change is visible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::addPartlyWired;
using testing::DiagramBuilder;
using testing::firstPins;
using testing::out;
using testing::simulate;
using std::chrono::milliseconds;

TEST(SimulatorConstruction, EmptyDiagramStartsClean) {
    Simulator sim = simulate(DiagramBuilder());
    EXPECT_EQ(sim.cycles(), 0);
    EXPECT_EQ(sim.time(), 0);
    EXPECT_FALSE(sim.powerOff());
    EXPECT_EQ(sim.addr().size(), 0u);
    // Nothing has run yet, so these are the values the constructor leaves behind.
    for (const auto& reg : sim.shiftRegisters())
        for (bool bit : reg) EXPECT_FALSE(bit);
    sim.step();
    EXPECT_EQ(sim.value("M:M8"), 1);
    EXPECT_TRUE(sim.messages().empty());
}

TEST(SimulatorConstruction, InputModesSeedNamedValuesAndFrequencies) {
    DiagramBuilder b;
    b.add(BlockKind::input, 1);
    b.last().params["mode"] = 0;
    b.add(BlockKind::input, 2);
    b.last().params["mode"] = 2;  // push button, normally closed
    b.add(BlockKind::input, 3);
    b.last().params["mode"] = 4;  // switch, normally closed
    b.add(BlockKind::netInput, 1);
    b.last().params["mode"] = 4;
    b.add(BlockKind::input, 4);
    b.last().params["mode"] = 3;
    b.last().params["freq"] = 20;
    b.add(BlockKind::input, 5);
    b.last().params["mode"] = std::nan("");
    Simulator sim = simulate(b);

    // An address that was never set also reads as 0 through value(), so contains() is needed to
    // tell a missing entry from a stored 0.
    EXPECT_FALSE(sim.addr().contains("I:I1"));
    EXPECT_EQ(sim.value("I:I2"), 1);
    EXPECT_EQ(sim.value("I:I3"), 1);
    EXPECT_EQ(sim.value("NI:NI1"), 1);
    EXPECT_FALSE(sim.addr().contains("I:I4"));
    EXPECT_FALSE(sim.addr().contains("I:I5"));
    // Comparing the whole map also shows that the input whose mode is not a number got no
    // frequency entry.
    EXPECT_EQ(sim.frequencies(), (std::map<std::string, double>{{"I:I4", 20}}));
    // A frequency input has no address entry at the start; the first cycle writes its level there.
    sim.step();
    EXPECT_TRUE(sim.addr().contains("I:I4"));
}

TEST(SimulatorConstruction, StartStatesFromParameters) {
    DiagramBuilder b;
    const Uuid hours = b.add(BlockKind::hoursCounter, 1);
    b.last().params["MI"] = 100;
    b.last().params["OT"] = 250;
    const Uuid noInterval = b.add(BlockKind::hoursCounter, 2);
    b.last().params["MI"] = 0;
    b.last().params["OT"] = 250;
    const Uuid counter = b.add(BlockKind::upDownCounter, 3);
    b.last().params["Start"] = 7;
    const Uuid key = b.add(BlockKind::softkey, 4);
    b.last().params["state"] = std::nan("");  // not a number counts as set
    Simulator sim = simulate(b);

    // Two whole intervals of 100 h fit into 250 h, and the third ends at 300 h, so 50 h are left.
    EXPECT_EQ(sim.state(hours)->v, 50);
    EXPECT_EQ(sim.state(hours)->v2, 250);
    // An interval of 0 cannot divide the operating time; the remaining time is then 0 and not an
    // undefined number.
    EXPECT_EQ(sim.state(noInterval)->v, 0);
    EXPECT_EQ(sim.state(counter)->v, 7);
    EXPECT_TRUE(sim.softkeys().at(key));
    // The output list has its full size before the first cycle, while an unknown id gives an empty
    // list and a null state.
    EXPECT_EQ(sim.outs(counter).size(), 1u);
    EXPECT_EQ(sim.state(Uuid{}), nullptr);
    EXPECT_TRUE(sim.outs(Uuid{}).empty());
}

// Expected positions in diagram.blocks, in evaluation order.
struct OrderCase {
    const char* name;
    int blocks;
    std::vector<std::pair<int, int>> wires;  // from block, to block (pin 0)
    std::vector<std::size_t> order;
};

TEST(SimulatorOrder, KahnsSortThenLoopsInDiagramOrder) {
    // Blocks whose incoming wires are all served go first; the rest are appended in diagram order.
    // In "behind a loop", block 0 is free and serves one of the two wires into block 3, but the
    // other comes from block 2, which waits for block 1 and the loop. So 1, 2 and 3 follow as they
    // stand in the diagram, although 3 is not in the loop itself.
    const OrderCase cases[] = {
        {"chain written backwards", 3, {{2, 1}, {1, 0}}, {2, 1, 0}},
        {"two-block loop", 2, {{0, 1}, {1, 0}}, {0, 1}},
        {"self loop goes last", 3, {{1, 1}}, {0, 2, 1}},
        {"behind a loop", 4, {{1, 2}, {2, 1}, {2, 3}, {0, 3}}, {0, 1, 2, 3}},
        {"repeated wire counts twice", 2, {{0, 1}, {0, 1}}, {0, 1}},
        {"fan-out keeps successor order", 4, {{3, 2}, {3, 0}, {3, 1}}, {3, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder b;
        std::vector<Uuid> ids;
        for (int i = 0; i < c.blocks; ++i) ids.push_back(b.add(BlockKind::or_, i + 1));
        // Several wires may end on the same pin 0 here, because the diagram is only sorted and no
        // cycle runs.
        for (auto [from, to] : c.wires) b.wire(ids[from], 0, ids[to], 0);
        EXPECT_EQ(Simulator::topoSort(b.diagram()), c.order);
    }
}

TEST(SimulatorOrder, RepeatedIdsAndDanglingWires) {
    DiagramBuilder b;
    const Uuid a = b.add(BlockKind::or_, 1);
    const Uuid c = b.add(BlockKind::or_, 2);
    b.wire(c, 0, a, 0).wire(Uuid::random(), 0, a, 1).wire(a, 0, Uuid::random(), 0);
    // A copy of the diagram is needed, as the builder gives each block it adds an id of its own.
    Diagram diagram = b.diagram();
    diagram.blocks.push_back(diagram.blocks[0]);  // a second block with a's id
    // Three blocks give two entries: the copy at position 2 is left out. The wires with an unknown
    // end add no entry either, and the remaining wire puts position 1 before position 0.
    EXPECT_EQ(Simulator::topoSort(diagram), (std::vector<std::size_t>{1, 0}));
}

// A duplicate id would otherwise run one state twice per cycle and count every edge twice.
TEST(SimulatorOrder, RepeatedIdIsSimulatedOnce) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid counter = b.add(BlockKind::upDownCounter, 1);
    b.last().params["On"] = 100;
    b.wire(in, 0, counter, 1);
    Diagram diagram = b.diagram();
    diagram.blocks.push_back(diagram.blocks[1]);
    Simulator sim(diagram, Date{}, RandomSource(1));
    // Each pass holds the input on for one cycle and off for one, which makes one rising edge.
    // Three passes give 3; a state run twice per cycle with every edge counted twice would give 6.
    for (int i = 0; i < 3; ++i) {
        sim.set("I:I1", 1);
        sim.step();
        sim.set("I:I1", 0);
        sim.step();
    }
    EXPECT_EQ(sim.state(counter)->v, 3);
}

TEST(SimulatorCycle, AdvanceRunsWholeCyclesWithRemainderAndCap) {
    struct Call {
        double seconds;
        // Limits the cycles of this one call, not the total.
        std::int64_t cap;
        // The total since the script began, because one simulator runs through all calls of a
        // script.
        std::int64_t cyclesAfter;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 0.025 s holds two cycles of 0.01 s and leaves 0.005 s, which the next 0.005 s completes to a
    // third. With a cap of 50, one second yields 50 of its 100 cycles and leaves no remainder, so
    // another 0.005 s adds nothing. A span that is not a number must leave the remainder usable:
    // the following 0.01 s still gives exactly one cycle.
    const std::vector<std::vector<Call>> scripts = {
        {{0.03, 10, 3}},
        {{0.025, 10, 2}, {0.005, 10, 3}},
        {{1, 50, 50}, {0.005, 10, 50}},  // the backlog beyond the cap is dropped
        {{1, 100, 100}, {0.005, 10, 100}},
        {{0.0, 10, 0}, {0.01, 0, 0}, {0.01, -5, 0}},
        {{std::nan(""), 10, 0}, {0.01, 10, 1}},
        {{-1, 10, 0}, {0.01, 10, 1}},  // a negative span does not run up a debt
        {{inf, 7, 7}, {-inf, 7, 7}},
        {{1e300, 3, 3}},
    };
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh simulator per script keeps the remainder of one script out of the next.
        Simulator sim = simulate(DiagramBuilder());
        for (const Call& call : scripts[i]) {
            sim.advance(call.seconds, call.cap);
            EXPECT_EQ(sim.cycles(), call.cyclesAfter);
        }
    }
}

TEST(SimulatorCycle, ClockAdvancesExactlyAlsoWithPowerOff) {
    Simulator sim = simulate(DiagramBuilder());
    const Date start = sim.clock();
    sim.setPower(false);
    sim.step();
    // Without power the cycle count stands still while time runs on.
    EXPECT_EQ(sim.cycles(), 0);
    EXPECT_DOUBLE_EQ(sim.time(), 0.01);
    sim.setPower(true);
    // Together with the step taken without power this makes 360000 steps of 0.01 s, which is one
    // hour. The comparison below is exact, so the clock must not gather rounding errors on the
    // way.
    for (int i = 0; i < 360000 - 1; ++i) sim.step();
    EXPECT_EQ(sim.clock() - start, std::chrono::hours(1));
    EXPECT_EQ(sim.cycles(), 360000 - 1);

    // Only 5 microseconds are left before the largest count, while a cycle adds 10000.
    sim.setClock(Date(std::chrono::microseconds(std::numeric_limits<std::int64_t>::max() - 5)));
    sim.step();  // saturates instead of wrapping around
    EXPECT_EQ(sim.clock().time_since_epoch().count(), std::numeric_limits<std::int64_t>::max());
}

TEST(SimulatorCycle, StartupFlagIsOnDuringTheFirstCycleOnly) {
    DiagramBuilder b;
    const Uuid m8 = b.add(BlockKind::flag, 8);
    Simulator sim = simulate(b);
    sim.step();
    EXPECT_EQ(out(sim, m8), 1);
    EXPECT_EQ(sim.value("M:M8"), 1);
    sim.step();
    EXPECT_EQ(out(sim, m8), 0);
    sim.set("M:M8", 1);  // later cycles leave the address alone
    sim.step();
    sim.step();
    EXPECT_EQ(sim.value("M:M8"), 1);
}

// Pulses are observed through an up/down counter wired straight to the frequency input.
struct FrequencyTrace {
    DiagramBuilder builder;
    Uuid input, counter;

    FrequencyTrace() {
        input = builder.add(BlockKind::input, 1);
        counter = builder.add(BlockKind::upDownCounter, 1);
        builder.last().params["On"] = 1e6;
        builder.wire(input, 0, counter, 1);
    }
};

// The levels and the counts are checked side by side because at high frequencies they differ: one
// cycle can hold many pulses, but the address shows one level per cycle.
TEST(SimulatorCycle, FrequencyInputsGiveASquareWaveAndPulses) {
    struct Case {
        double hertz;
        std::vector<double> levels;  // I:I1 after cycles 1, 2, ...
        std::vector<double> counts;  // counted pulses after cycles 1, 2, ...
    };
    // At 10 Hz a period lasts ten cycles; the level that is high from the start is not counted, so
    // the first count comes with the next rise in cycle 11. At 50 Hz a period is two cycles, so
    // every second cycle counts one. At 1000 Hz each cycle holds 1000 * 0.01 = 10 pulses: the
    // count grows by 10 although the level stays at 1, so it cannot come from edges of that level.
    const Case cases[] = {
        {10, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {50, {0, 1, 0, 1}, {0, 1, 1, 2}},
        {0, {0, 0, 0}, {0, 0, 0}},
        {1000, {1, 1, 1}, {10, 20, 30}},  // whole periods end on the cycle boundary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        FrequencyTrace trace;
        Simulator sim = simulate(trace.builder);
        // The input has no frequency mode of its own here; setting the frequency is enough to make
        // it pulse.
        sim.setFrequency("I:I1", c.hertz);
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            sim.step();
            EXPECT_EQ(sim.value("I:I1"), c.levels[k]) << "cycle " << k + 1;
            EXPECT_EQ(sim.state(trace.counter)->v, c.counts[k]) << "cycle " << k + 1;
        }
    }
}

TEST(SimulatorCycle, PulsesAddUpToFrequencyTimesTime) {
    for (double hertz : {3.7, 33.0, 250.0, 4999.0}) {
        SCOPED_TRACE(hertz);
        FrequencyTrace trace;
        Simulator sim = simulate(trace.builder);
        sim.setFrequency("I:I1", hertz);
        sim.advance(10, 10000);
        // Parts of a pulse must carry over between cycles. 4999 Hz gives 49.99 pulses per cycle,
        // or 49990 in 1000 cycles; cutting each cycle to 49 would lose 990 of them. One pulse of
        // tolerance covers the period still running at the end.
        EXPECT_NEAR(sim.state(trace.counter)->v, hertz * 10, 1.0);
    }
}

TEST(SimulatorCycle, HostileFrequenciesStayDefined) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double hertz : {inf, 1e300, 1e18, -5.0, std::nan("")}) {
        SCOPED_TRACE(hertz);
        FrequencyTrace trace;
        Simulator sim = simulate(trace.builder);
        sim.setFrequency("I:I1", hertz);
        for (int i = 0; i < 5; ++i) sim.step();
        const double v = sim.state(trace.counter)->v;
        // Even an infinite frequency must leave a finite count from 0 to 999999; a count that is
        // not a number fails both comparisons.
        EXPECT_TRUE(v >= 0 && v <= 999999) << v;
        // Written as a negation so that it also holds for a frequency that is not a number. Such
        // values and negative ones are stored as 0.
        if (!(hertz > 0)) {
            EXPECT_EQ(sim.frequencies().at("I:I1"), 0);
        }
    }
}

TEST(SimulatorCycle, NegationAppliesToDigitalPinsOnly) {
    DiagramBuilder b;
    const Uuid orGate = b.add(BlockKind::or_, 1);
    b.last().negated = {0};  // unwired, idle 0: reads 1
    const Uuid andGate = b.add(BlockKind::and_, 2);
    b.last().negated = {3};  // unwired, idle 1: reads 0
    const Uuid ai = b.add(BlockKind::analogInput, 1);
    const Uuid aq = b.add(BlockKind::analogOutput, 1);
    // Pin 0 is analog, so its negation has no effect, and pins 7 and -1 do not exist. The analog
    // value must pass through unchanged.
    b.last().negated = {0, 7, -1};
    b.wire(ai, 0, aq, 0);
    Simulator sim = simulate(b);
    sim.set("AI:AI1", 473.6);
    sim.step();
    EXPECT_EQ(out(sim, orGate), 1);
    EXPECT_EQ(sim.input(PinRef(orGate, 0)), 1);
    EXPECT_EQ(out(sim, andGate), 0);
    EXPECT_EQ(sim.input(PinRef(andGate, 3)), 0);
    EXPECT_EQ(sim.input(PinRef(aq, 0)), 473.6);
    EXPECT_EQ(sim.value("AQ:AQ1"), 473.6);
}

TEST(SimulatorCycle, BasicFunctionsReadUnwiredInputsAtTheirIdleValue) {
    struct Case {
        BlockKind kind;
        std::vector<double> inputs;  // I1, I2, ... wired to pins 0, 1, ...; the rest unwired
        double output;
    };
    // The idle level depends on the kind: unwired pins read 1 for AND, NAND and NOT, and 0 for OR
    // and NOR. For wired pins a value counts as on when it is above 0, so 0.5 is on, while -1 and
    // a value that is not a number are off.
    const Case cases[] = {
        {BlockKind::and_, {}, 1}, {BlockKind::nor, {}, 1}, {BlockKind::or_, {}, 0},
        {BlockKind::nand, {}, 0}, {BlockKind::xor_, {}, 0}, {BlockKind::not_, {}, 0},
        {BlockKind::and_, {1, 0.5}, 1}, {BlockKind::and_, {1, 0}, 0}, {BlockKind::and_, {1, -1}, 0},
        {BlockKind::nand, {1, 0}, 1}, {BlockKind::or_, {0, 0.5}, 1}, {BlockKind::nor, {0, 1}, 0},
        {BlockKind::xor_, {1, 0}, 1}, {BlockKind::xor_, {1, 1}, 0}, {BlockKind::not_, {0}, 1},
        {BlockKind::or_, {std::nan("")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " with " + std::to_string(c.inputs.size()) + " inputs");
        DiagramBuilder b;
        // The number of values decides how many pins are wired, so an empty list tests the idle
        // levels alone.
        const Uuid gate = addPartlyWired(b, c.kind, {}, firstPins(c.inputs.size()));
        Simulator sim = simulate(b);
        for (std::size_t i = 0; i < c.inputs.size(); ++i) sim.set("I:I" + std::to_string(i + 1), c.inputs[i]);
        sim.step();
        EXPECT_EQ(out(sim, gate), c.output);
    }
}

TEST(SimulatorCycle, EdgeGatesPulseForOneCycle) {
    struct Case {
        BlockKind kind;
        bool wired;
        std::vector<double> trace;  // input I1 per cycle
        std::vector<double> output;
    };
    // Where I1 is wired, the other pins idle at on, so I1 alone decides. The AND form pulses in
    // the cycle in which the last input comes on, here cycles 5 and 8; the NAND form pulses when
    // the first one drops, here cycle 3. A level that is already there in cycle 1 is not an edge
    // for either.
    const Case cases[] = {
        // All inputs on from the start: no pulse in the first cycle.
        {BlockKind::andEdge, false, {0, 0, 0}, {0, 0, 0}},
        {BlockKind::andEdge, true, {0, 0, 0, 0, 1, 1, 0, 1}, {0, 0, 0, 0, 1, 0, 0, 1}},
        {BlockKind::andEdge, true, {1, 1}, {0, 0}},
        {BlockKind::nandEdge, true, {1, 1, 0, 0}, {0, 0, 1, 0}},
        {BlockKind::nandEdge, true, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        DiagramBuilder b;
        const Uuid gate = b.add(c.kind, 1);
        // The input is added after the gate, but the wire still makes it run first, so the gate
        // sees a change in the same cycle.
        if (c.wired) b.wire(b.add(BlockKind::input, 1), 0, gate, 0);
        Simulator sim = simulate(b);
        for (std::size_t k = 0; k < c.trace.size(); ++k) {
            sim.set("I:I1", c.trace[k]);
            sim.step();
            EXPECT_EQ(out(sim, gate), c.output[k]) << "cycle " << k + 1;
        }
    }
}

// The writer and a reader of M1 in both diagram orders: the reader sees the value one cycle later.
TEST(SimulatorCycle, FlagsPassValuesOnOneCycleLaterInEitherOrder) {
    for (bool readerFirst : {true, false}) {
        SCOPED_TRACE(readerFirst);
        DiagramBuilder b;
        Uuid reader;
        if (readerFirst) reader = b.add(BlockKind::flag, 1);
        const Uuid in = b.add(BlockKind::input, 1);
        const Uuid writer = b.add(BlockKind::flag, 1);
        if (!readerFirst) reader = b.add(BlockKind::flag, 1);
        b.wire(in, 0, writer, 0);
        Simulator sim = simulate(b);
        sim.step();
        sim.set("I:I1", 1);
        sim.step();
        // The address already holds the new value, yet both flags, the writer included, still show
        // the value from the start of the cycle.
        EXPECT_EQ(sim.value("M:M1"), 1);
        EXPECT_EQ(out(sim, writer), 0);
        EXPECT_EQ(out(sim, reader), 0);
        sim.step();
        EXPECT_EQ(out(sim, writer), 1);
        EXPECT_EQ(out(sim, reader), 1);
    }
}

TEST(SimulatorCycle, FeedbackReadsThePreviousCycle) {
    // I1 -> OR -> OR's own second input: a self-holding circuit.
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid hold = b.add(BlockKind::or_, 1);
    // The wire from the OR to itself makes a loop, so the block is sorted behind the input and
    // reads its own output from the cycle before.
    b.wire(in, 0, hold, 0).wire(hold, 0, hold, 1);
    // Two inverters in a ring: A (first in diagram order) reads B's output of the last cycle.
    const Uuid a = b.add(BlockKind::not_, 2);
    const Uuid c = b.add(BlockKind::not_, 3);
    b.wire(a, 0, c, 0).wire(c, 0, a, 0);
    Simulator sim = simulate(b);

    sim.step();
    EXPECT_EQ(out(sim, hold), 0);
    EXPECT_EQ(sim.input(PinRef(hold, 1)), 0);
    EXPECT_EQ(out(sim, a), 1);  // B's output was 0 before the first cycle
    EXPECT_EQ(out(sim, c), 0);
    // I1 is on for a single cycle. In the next one the OR still reads its own earlier 1 on pin 1
    // and so keeps itself on.
    sim.set("I:I1", 1);
    sim.step();
    sim.set("I:I1", 0);
    sim.step();
    EXPECT_EQ(out(sim, hold), 1);
    EXPECT_EQ(sim.input(PinRef(hold, 1)), 1);
}

TEST(SimulatorCycle, WiresToMissingPinsAreIgnoredAndFromMissingPinsReadZero) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid q1 = b.add(BlockKind::output, 1);
    const Uuid q2 = b.add(BlockKind::output, 2);
    b.wire(Uuid::random(), 0, q1, 0)  // wired, but to nothing: writes 0
        .wire(in, 5, q2, 0)           // output pin 5 does not exist: reads 0
        .wire(in, 0, q2, 3)           // input pin 3 does not exist: ignored
        .wire(in, 0, q2, -1);
    Simulator sim = simulate(b);
    // A start value of 7 tells a written 0 from an address that was never touched.
    sim.set("Q:Q1", 7);
    sim.set("Q:Q2", 7);
    sim.set("I:I1", 1);
    sim.step();
    EXPECT_EQ(sim.value("Q:Q1"), 0);
    EXPECT_EQ(sim.value("Q:Q2"), 0);
    EXPECT_EQ(out(sim, q1), 7);  // the value at the start of the cycle
}

TEST(SimulatorOperations, NamedValuesOutputsAndInputs) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid q1 = b.add(BlockKind::output, 1);
    const Uuid q2 = b.add(BlockKind::output, 2);  // unwired
    b.wire(in, 0, q1, 0);
    Simulator sim = simulate(b);
    EXPECT_EQ(sim.value("I:I1"), 0);
    // No input values exist before the first cycle; outputs can be read earlier.
    EXPECT_TRUE(sim.ins(q1).empty());
    sim.set("I:I1", 1);
    sim.set("Q:Q1", 5);
    sim.set("Q:Q2", 0.25);
    sim.set("anything", 3);
    EXPECT_EQ(sim.value("I:I1"), 1);
    EXPECT_EQ(sim.value("anything"), 3);
    sim.step();
    EXPECT_EQ(sim.value("Q:Q1"), 1);     // the wired output wrote over it
    EXPECT_EQ(out(sim, q1), 5);          // ...after showing what stood there
    EXPECT_EQ(out(sim, q2), 0.25);
    sim.step();
    EXPECT_EQ(sim.value("Q:Q2"), 0.25);  // unwired: left alone
    // A pin outside the range or an unknown block reads as 0 instead of failing.
    EXPECT_EQ(sim.output(PinRef(in, 5)), 0);
    EXPECT_EQ(sim.output(PinRef(in, -1)), 0);
    EXPECT_EQ(sim.output(PinRef(Uuid::random(), 0)), 0);
    EXPECT_EQ(sim.input(PinRef(q1, 0)), 1);
    EXPECT_EQ(sim.input(PinRef(q1, 1)), 0);
}

TEST(SimulatorOperations, ForcingAnOutputAndAnInput) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid q = b.add(BlockKind::output, 1);
    b.wire(in, 0, q, 0);
    Simulator sim = simulate(b);
    // The wire would bring 0.5 from the forced input, so the 1 found at Q:Q1 below can only come
    // from the force on the output.
    sim.force(PinRef(q, 0), 1);
    sim.force(PinRef(in, 0), 0.5);
    sim.force(PinRef(Uuid::random(), 0), 1);  // stored, without effect
    sim.step();
    EXPECT_EQ(out(sim, q), 1);
    EXPECT_EQ(sim.value("Q:Q1"), 1);
    EXPECT_EQ(out(sim, in), 0.5);
    EXPECT_FALSE(sim.addr().contains("I:I1"));  // an input's address is not touched
    // The entry for the unknown block is counted as well.
    EXPECT_EQ(sim.forced().size(), 3u);

    // An empty value lifts the force.
    sim.force(PinRef(q, 0), std::nullopt);
    sim.force(PinRef(in, 0), std::nullopt);
    // Two cycles are needed: the first writes 0 to Q:Q1 while the output block still shows the old
    // 1, and the second shows the 0.
    sim.step();
    sim.step();
    EXPECT_EQ(out(sim, in), 0);
    EXPECT_EQ(out(sim, q), 0);
}

// Walks through one failure in three stages: what drops at once, what rests while steps go on
// without power, and what the restart clears or keeps.
TEST(SimulatorOperations, PowerFailureAndRestart) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid timer = b.add(BlockKind::onDelay, 1);
    b.last().params["T"] = 100;
    const Uuid kept = b.add(BlockKind::onDelay, 2);
    b.last().params["T"] = 100;
    b.last().params["rem"] = 1;
    const Uuid hours = b.add(BlockKind::hoursCounter, 3);
    const Uuid q = b.add(BlockKind::output, 1);
    const Uuid m1 = b.add(BlockKind::flag, 1);
    const Uuid m8 = b.add(BlockKind::flag, 8);
    b.wire(in, 0, timer, 0).wire(in, 0, kept, 0).wire(in, 0, hours, 1).wire(in, 0, q, 0).wire(in, 0, m1, 0);
    Simulator sim = simulate(b);
    sim.set("I:I1", 1);
    for (int i = 0; i < 50; ++i) sim.step();
    // The checks for 0 after the failure would prove nothing if the output had not been on before.
    ASSERT_EQ(out(sim, q), 1);
    // A copy, because the state it is compared with belongs to the simulator and changes with it.
    const BlockState keptState = *sim.state(kept);
    const double hoursLeft = sim.state(hours)->v;

    sim.setPower(false);
    EXPECT_TRUE(sim.powerOff());
    EXPECT_EQ(out(sim, q), 0);
    EXPECT_EQ(out(sim, in), 0);
    EXPECT_EQ(sim.input(PinRef(q, 0)), 0);
    EXPECT_EQ(sim.value("Q:Q1"), 0);
    EXPECT_EQ(sim.value("I:I1"), 1);
    EXPECT_EQ(sim.value("M:M1"), 1);
    const double time = sim.time();
    for (int i = 0; i < 10; ++i) sim.step();
    EXPECT_EQ(sim.cycles(), 50);
    EXPECT_GT(sim.time(), time);
    EXPECT_EQ(out(sim, q), 0);
    EXPECT_EQ(sim.value("M:M1"), 1);

    // Restarting sets the cycle count to 0 and clears the flags. The timer without "rem" loses its
    // time; the one with "rem" and the hours counter keep their state.
    sim.setPower(true);
    EXPECT_EQ(sim.cycles(), 0);
    EXPECT_EQ(sim.value("M:M8"), 0);
    EXPECT_EQ(sim.value("M:M1"), 0);
    EXPECT_EQ(sim.value("I:I1"), 1);
    EXPECT_EQ(sim.state(timer)->t, 0);
    EXPECT_EQ(*sim.state(kept), keptState);
    EXPECT_EQ(sim.state(hours)->v, hoursLeft);
    sim.step();
    // The cycle count began again, so the startup flag is on for this first cycle once more.
    EXPECT_EQ(out(sim, m8), 1);
    EXPECT_NEAR(sim.state(kept)->t, keptState.t + 0.01, 1e-9);  // the kept input gives no new edge
}

TEST(SimulatorOperations, ActualValueFollowsTheKind) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid timer = b.add(BlockKind::onDelay, 1);
    b.last().params["T"] = 5;
    const Uuid counter = b.add(BlockKind::upDownCounter, 2);
    b.last().params["Start"] = 17;
    const Uuid hours = b.add(BlockKind::hoursCounter, 3);
    b.last().params["MI"] = -5;
    const Uuid gate = b.add(BlockKind::or_, 4);
    // Pin 0 of the hours counter is R, so the counter is reset in the first cycle.
    b.wire(in, 0, timer, 0).wire(in, 0, hours, 0).wire(in, 0, gate, 0);
    Simulator sim = simulate(b);
    sim.set("I:I1", 1);
    for (int i = 0; i < 3; ++i) sim.step();
    const Diagram& d = sim.diagram();
    EXPECT_NEAR(sim.actualValue(*d.block(timer)), 0.03, 1e-12);
    EXPECT_EQ(sim.actualValue(*d.block(counter)), 17);
    EXPECT_EQ(sim.state(hours)->v, -5);  // R restarted the interval at MI
    // The state holds -5, but the value reported is never below 0 for this block.
    EXPECT_EQ(sim.actualValue(*d.block(hours)), 0);
    EXPECT_EQ(sim.actualValue(*d.block(gate)), 1);
    // This block is not part of the simulated diagram, so it has no state or output to report.
    EXPECT_EQ(sim.actualValue(Block(BlockKind::or_, 0, 0, 9)), 0);
}

// A timer's "T" refers to a counter that drops from 1 to 0 in cycle 50: the timer fires in that
// cycle when the counter runs first, one cycle later when it runs after the timer.
TEST(SimulatorReferences, ReadThisCycleOrThePreviousByOrder) {
    // Both halves use the same blocks and wires; only the place of the trigger input differs. A
    // free block passes its turn on in order, so the timer runs before the counter when its input
    // comes first. The reference itself is not a wire and does not influence the order.
    for (bool counterFirst : {true, false}) {
        SCOPED_TRACE(counterFirst);
        DiagramBuilder b;
        Uuid trg;
        if (!counterFirst) trg = b.add(BlockKind::input, 1);
        const Uuid cnt = b.add(BlockKind::input, 2);
        const Uuid dir = b.add(BlockKind::input, 3);
        if (counterFirst) trg = b.add(BlockKind::input, 1);
        const Uuid counter = b.add(BlockKind::upDownCounter, 2);
        b.last().params["Start"] = 1;
        const Uuid timer = b.add(BlockKind::onDelay, 1);
        // Names the counter by its number; the input that also has number 2 is not meant.
        b.last().refs["T"] = 2;
        b.wire(cnt, 0, counter, 1).wire(dir, 0, counter, 2).wire(trg, 0, timer, 0);
        Simulator sim = simulate(b);
        sim.set("I:I1", 1);
        sim.set("I:I3", 1);
        int fired = 0;
        for (int cycle = 1; cycle <= 80 && fired == 0; ++cycle) {
            // I3 sets the direction to down, so the single edge in cycle 50 takes the count from 1
            // to 0. A time of 0 then lets the timer fire after about half a second.
            sim.set("I:I2", cycle == 50 ? 1 : 0);
            sim.step();
            if (out(sim, timer) > 0) fired = cycle;
        }
        EXPECT_EQ(fired, counterFirst ? 50 : 51);
    }
}

// An edge interval relay whose pause "TL" refers to itself: a new edge clears the running time,
// but the pause still reads the time the relay had before this cycle (0.09 s), so it waits.
TEST(SimulatorReferences, ABlockReferringToItselfReadsItsOldValue) {
    DiagramBuilder b;
    const Uuid trg = b.add(BlockKind::input, 1);
    const Uuid relay = b.add(BlockKind::edgeIntervalRelay, 1);
    b.last().params["TH"] = 1;
    b.last().refs["TL"] = 1;
    b.wire(trg, 0, relay, 0);
    Simulator sim = simulate(b);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        sim.set("I:I1", cycle == 1 || cycle == 10 ? 1 : 0);
        sim.step();
        if (cycle == 1) {
            EXPECT_EQ(out(sim, relay), 1);  // first edge: the old time is 0
        }
    }
    // If the pause read the time just cleared, it would be 0 and the relay would switch on at
    // once, as it did in cycle 1.
    EXPECT_EQ(out(sim, relay), 0);
    EXPECT_EQ(sim.state(relay)->phase, 0);
}

TEST(SimulatorOperations, AForcedFlagReachesItsReadersOneCycleLater) {
    DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1);
    const Uuid writer = b.add(BlockKind::flag, 1);
    const Uuid reader = b.add(BlockKind::flag, 1);
    b.wire(in, 0, writer, 0);
    Simulator sim = simulate(b);
    sim.force(PinRef(writer, 0), 1);
    // I1 is never switched on, so the 1 at M:M1 comes from the force and not from the wire.
    sim.step();
    EXPECT_EQ(sim.value("M:M1"), 1);
    EXPECT_EQ(out(sim, reader), 0);
    sim.step();
    EXPECT_EQ(out(sim, reader), 1);
}

// Two frequency inputs with one address: the later in diagram order counts, even when a wire
// puts it first in the evaluation order.
TEST(SimulatorConstruction, LaterFrequencyInputWinsWhateverTheOrder) {
    DiagramBuilder b;
    const Uuid first = b.add(BlockKind::input, 1);
    b.last().params["mode"] = 3;
    b.last().params["freq"] = 10;
    b.add(BlockKind::input, 1);
    b.last().params["mode"] = 3;
    b.last().params["freq"] = 20;
    // The wire leaves `first` waiting, so the evaluation order is second input, constant, `first`.
    // If the frequencies were taken in that order, 10 Hz would win.
    b.wire(b.add(BlockKind::high), 0, first, 0);  // no such pin, but it orders `first` last
    Simulator sim = simulate(b);
    EXPECT_EQ(sim.frequencies().at("I:I1"), 20);
}

}  // namespace
}  // namespace gatterbau
