/*
 * Checks the text a running simulation produces: the list of active messages, message texts with
 * placeholders filled in, and the short live value shown for a block. Messages are followed
 * through En, acknowledgement and a power failure by reading messages(), outputs and states.
 * Rendering tests share a fixture whose blocks cover the placeholder families and whose run()
 * brings them to known values first. Live values come from a table: each case steps one block for
 * a given number of cycles and compares live() with the expected text or with none. Number format,
 * rounding and values that no integer can hold are checked on both ways to text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "model/document.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"
#include "support/sim_clock.hpp"

namespace gatterbau {
namespace {

using testing::addPartlyWired;
using testing::applyChanges;
using testing::at;
using testing::BlockUnderTest;
using testing::Change;
using testing::DiagramBuilder;
using testing::out;
using testing::pulses;
using testing::simulate;
using K = BlockKind;
using Ids = std::vector<Uuid>;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// --- The message list and acknowledgement ---

TEST(Messages, ShownByPriorityThenNumberThenDiagramOrder) {
    DiagramBuilder b;
    const Uuid en = b.add(K::input, 1);
    const Uuid idle = b.add(K::input, 2);
    // Adds one message with its own number and priority; `source` decides whether En is on. The
    // parameter has to be set right after add(), while last() still means this message.
    const auto message = [&](std::int64_t number, double prio, const Uuid& source) {
        const Uuid id = b.add(K::messageText, number);
        b.last().params["prio"] = prio;
        b.wire(source, 0, id, 0);
        return id;
    };
    const Uuid b007 = message(7, 0, en);
    const Uuid b003 = message(3, 0, en);
    const Uuid b001 = message(1, 5, en);
    const Uuid b002 = message(2, 10, en);
    const Uuid b003again = message(3, 0, en);
    message(4, 127, idle);  // not active
    Simulator sim = simulate(b);
    sim.set("I:I1", 1);
    sim.step();
    // Priorities 10 and 5 come first, then the three with 0 in order of number. The two with
    // number 3 keep their diagram order, and number 7 follows. The message with priority 127 would
    // lead the list if its En were on.
    EXPECT_EQ(sim.messages(), (Ids{b002, b001, b003, b003again, b007}));
}

TEST(Messages, AcknowledgeWaitsForEnToDropThenTakesTheMessageOffAtOnce) {
    DiagramBuilder b;
    const Uuid message = addPartlyWired(b, K::messageText, {{"ackReq", 1}}, {0});
    Simulator sim = simulate(b);
    sim.set("I:I1", 1);
    sim.step();
    // Without effect while En is on: the message stays in the list and its output stays at 1.
    sim.acknowledge(message);  // En is still on
    EXPECT_EQ(sim.messages(), Ids{message});
    EXPECT_EQ(out(sim, message), 1);

    sim.set("I:I1", 0);
    sim.step();
    EXPECT_EQ(sim.messages(), Ids{message});  // waits for its acknowledgement
    sim.acknowledge(message);
    // Checked without a step in between, so acknowledging itself must remove the message, reset
    // the output and clear the state. The step further down shows that it does not come back.
    EXPECT_TRUE(sim.messages().empty());
    EXPECT_EQ(out(sim, message), 0);
    EXPECT_FALSE(sim.state(message)->on);
    sim.step();
    EXPECT_TRUE(sim.messages().empty());
}

TEST(Messages, AcknowledgeLeavesOtherBlocksAndThePoweredOffDisplayAlone) {
    DiagramBuilder b;
    const Uuid first = addPartlyWired(b, K::messageText, {{"ackReq", 1}}, {0});
    const Uuid second = b.add(K::messageText, 2);
    b.last().params["ackReq"] = 1;
    // The helper puts the input it creates in front of the block, so the first block is I1 and
    // both messages can share it.
    const Uuid input = b.diagram().blocks.front().id;
    b.wire(input, 0, second, 0);
    Simulator sim = simulate(b);
    sim.set("I:I1", 1);
    sim.step();
    ASSERT_EQ(sim.messages().size(), 2u);

    sim.acknowledge(input);  // not a message: its output stays
    sim.acknowledge(Uuid::random());
    EXPECT_EQ(out(sim, input), 1);
    EXPECT_EQ(sim.messages().size(), 2u);

    sim.setPower(false);
    // I1 was never switched off, yet with the power off the acknowledgement is accepted. The list
    // is empty either way, so the states show the difference: the first message is cleared and the
    // second is still pending.
    sim.acknowledge(first);  // the display stays dark while the supply is off
    EXPECT_TRUE(sim.messages().empty());
    EXPECT_FALSE(sim.state(first)->on);
    EXPECT_TRUE(sim.state(second)->on);
}

// --- Rendering ---

// A fixture with a block of every placeholder family. Each block's value is noted beside it.
class MessagesRender : public ::testing::Test {
protected:
    // Block numbers matter here because the placeholders look blocks up by them: {B003} is the
    // block added with number 3. Parameters belong to the block added last, so each assignment
    // must stay directly behind its add().
    MessagesRender() {
        const Uuid i1 = b.add(K::input, 1);  // 1
        b.add(K::input, 2);                  // 0
        const Uuid ai1 = b.add(K::analogInput, 1);  // 473.6
        const Uuid ai2 = b.add(K::analogInput, 2);  // 250.4
        const Uuid aq1 = b.add(K::analogOutput, 1);
        b.wire(ai2, 0, aq1, 0);
        const Uuid q1 = b.add(K::output, 1);
        b.wire(i1, 0, q1, 0);
        b.add(K::shiftBit, 1);  // S1.1, off
        const Uuid delay = b.add(K::onDelay, 1);  // runs 1.5 s
        // Far longer than the 1.5 s that run() lasts, so the delay is still running when its time
        // is shown.
        b.last().params["T"] = 1000;
        b.wire(i1, 0, delay, 0);
        const Uuid gate = b.add(K::and_, 2);  // on
        b.wire(i1, 0, gate, 0);
        b.add(K::upDownCounter, 3);  // 17
        b.last().params["Start"] = 17;
        b.last().params["p"] = 2;  // a key the kind does not declare: no places
        b.add(K::hoursCounter, 4);  // 12.34 h left
        b.last().params["MI"] = 12.34;
        const Uuid amplifier = b.add(K::analogAmplifier, 5);  // 474 with 2 places
        b.last().params["p"] = 2;
        b.wire(ai1, 0, amplifier, 0);
        const Uuid threshold = b.add(K::analogThreshold, 6);  // 473.6 with 1 place
        b.last().params["p"] = 1;
        b.wire(ai1, 0, threshold, 0);
        b.add(K::upDownCounter, 7);  // 1
        b.last().params["Start"] = 1;
        b.add(K::and_, 9);  // the first B009: on, its unwired inputs idle at 1
        b.add(K::analogAmplifier, 9);  // the second B009
        b.last().params["B"] = 500;
    }

    // The simulator after 1.5 s with I1 on, at 06:05 in a zone two hours ahead of UTC.
    Simulator run() {
        // A fixed offset keeps the result independent of the time zone of the machine that runs
        // the test.
        Simulator sim(b.diagram(), at(2026, 10, 29, 4, 5), RandomSource(1),
                      Calendar::fixedOffset(std::chrono::hours(2)));
        sim.set("I:I1", 1);
        sim.set("AI:AI1", 473.6);
        sim.set("AI:AI2", 250.4);
        // 150 cycles of 0.01 s make 1.5 s, which is too short to change the minute shown.
        for (int i = 0; i < 150; ++i) sim.step();
        return sim;
    }

    // The message is built here and is not part of the diagram: render() takes the text from the
    // block it is given and the values from the simulator.
    static std::string render(const Simulator& sim, std::string text) {
        Block message(K::messageText, 0, 0, 99);
        message.text = std::move(text);
        return sim.render(message);
    }

    DiagramBuilder b;
};

TEST_F(MessagesRender, FillsPlaceholdersOfEveryFamily) {
    const Simulator sim = run();
    // Two kinds of failure differ. A well-formed placeholder without a target, such as {X9} or
    // {B001.5}, becomes a question mark. Text that does not have the form, such as lower case or a
    // missing number, stays as it was written. Numbers use a decimal comma, and the places come
    // from the block: 474 with two places is 4,74.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Start {TIME} am {DATE}", "Start 06:05 am 29.10.26"},
        {kDefaultMessageText, "Meldung\n06:05  29.10.26"},
        {"{TIME}{TIME}", "06:0506:05"},
        {"{B001}", "1,50 s"},
        {"{B002}", "EIN"},
        {"{B003}", "17"},
        {"{B004}", "12,3 h"},
        {"{B005}", "4,74"},
        {"{B006}", "47,4"},
        {"{I1} {I2}", "EIN AUS"},
        {"{Q1}", "EIN"},
        {"{S1.1}", "AUS"},
        {"{AI1}", "474"},
        {"{AQ1}", "250"},
        {"{B003}{B003}", "1717"},
        {"{B009}", "EIN"},  // the first block with the label
        {"{X9}", "?"},
        {"{B001.5}", "?"},
        {"{hi} {b001} {B} {AI} {1} {AI-1} {AI1 { AI1}", "{hi} {b001} {B} {AI} {1} {AI-1} {AI1 { AI1}"},
        {"{{AI1}}", "{474}"},
        {"{AI{B007}}", "{AI1}"},  // the replacement is not scanned again
        {"Grüße {I1} ✓", "Grüße EIN ✓"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(render(sim, c.text), c.expected);
    }
}

TEST_F(MessagesRender, AnalogValuesRoundHalfAwayFromZeroOrShowAQuestionMark) {
    Simulator sim = run();
    // -2.5 must give -3; adding a half and rounding down would give -2. -0.4 must lose its sign
    // along with its fraction. Values that are not finite or are too large for an integer become a
    // question mark.
    const struct {
        double value;
        const char* expected;
    } cases[] = {{2.5, "3"}, {-2.5, "-3"}, {-0.4, "0"}, {kNaN, "?"}, {kInf, "?"}, {-kInf, "?"}, {1e300, "?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        sim.set("AI:AI1", c.value);
        sim.step();
        EXPECT_EQ(render(sim, "{AI1}"), c.expected);
    }
}

TEST(MessagesClock, TimeAndDateAreTheCalendarsLocalTime) {
    // The clock is given in UTC and the offset moves it over a year boundary in both directions:
    // 23:30 plus one hour is already the next year. In the last case 59 seconds are cut and not
    // rounded up, and the year keeps two digits as 00.
    const struct {
        Date clock;
        int offsetHours;
        const char* expected;
    } cases[] = {
        {at(2026, 12, 31, 23, 30), 1, "00:30 01.01.27"},
        {at(2026, 1, 1, 3, 0), -5, "22:00 31.12.25"},
        {at(2000, 3, 5, 9, 7, 59), 0, "09:07 05.03.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        DiagramBuilder b;
        b.add(K::messageText, 1);
        b.last().text = "{TIME} {DATE}";
        const Simulator sim(b.diagram(), c.clock, RandomSource(1),
                            Calendar::fixedOffset(std::chrono::hours(c.offsetHours)));
        // Rendered without a single step, so the clock must be usable from construction on.
        EXPECT_EQ(sim.render(b.diagram().blocks.front()), c.expected);
    }
}

// Looking for a closing brace anew from every opening one would take about 20 billion steps for
// 200000 braces, so the scan must not start over at each of them.
TEST_F(MessagesRender, LongTextsOfBracesRenderInOnePass) {
    const Simulator sim = run();
    const std::string braces(200000, '{');
    EXPECT_EQ(render(sim, braces), braces);

    std::string opened;
    for (int i = 0; i < 100000; ++i) opened += "{A";
    // Only the last "{A" together with "1}" forms a placeholder. No analog or other block answers
    // to it, so those four characters become one question mark, and everything before them stays.
    EXPECT_EQ(render(sim, opened + "1}"), opened.substr(0, opened.size() - 2) + "?");

    std::string many;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        // The doubled brace leaves one brace as text, and the placeholder right behind it is still
        // replaced.
        many += "{I1}{{TIME}{DATE}";
        expected += "EIN{06:0529.10.26";
    }
    EXPECT_EQ(render(sim, many), expected);
}

// --- Live values ---

struct LiveCase {
    const char* name;
    BlockKind kind;
    std::map<std::string, double> params;
    std::vector<Change> changes;  // input pin i is fed by I<i+1>
    int cycles;
    // Empty means that the block has no live text at all, which differs from an empty text.
    std::optional<std::string> expected;
};

// Gives each case a simulator of its own. Changes for a cycle are applied before its step, and
// live() is read once after the last cycle.
void expectLive(const std::vector<LiveCase>& cases) {
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockUnderTest block(c.kind, c.params);
        for (int cycle = 1; cycle <= c.cycles; ++cycle) {
            applyChanges(block.sim(), c.changes, cycle);
            block.sim().step();
        }
        EXPECT_EQ(block.sim().live(*block.sim().diagram().block(block.id())), c.expected);
    }
}

TEST(LiveText, ShowsEachKindsInnerValue) {
    // Hours use a point, the other values a comma. R restarts the hours interval at MI, which is
    // how -0.5 gets into the state; the text then shows 0.00. Frequency 20 over 100 cycles, one
    // second, gives 20 pulses. Overflow comes from 32767 + 1. Cutting and rounding differ by
    // block: the ramp turns -12.7 into -12, while the PI controller cuts PV 99.9 to 99 but rounds
    // AQ 49.5 to 50.
    expectLive({
        {"on-delay: running time", K::onDelay, {{"T", 1000}}, {{1, 0, 1}}, 150, "Ta 1,50 s"},
        {"stairwell: the same form", K::stairwell, {{"T", 1000}}, {}, 1, "Ta 0,00 s"},
        {"counter: count", K::upDownCounter, {}, pulses(1, 1, 3), 8, "Cnt 3"},
        {"hours counter: both values with a point", K::hoursCounter, {{"MI", 100}, {"OT", 250}}, {}, 1,
         "MN 50.00 h  OT 250.00 h"},
        {"hours counter: negative remaining time shows 0", K::hoursCounter, {{"MI", -0.5}, {"OT", 12}}, {{1, 0, 1}},
         1, "MN 0.00 h  OT 12.00 h"},
        {"hours counter: remaining time not a number shows 0", K::hoursCounter, {{"MI", kNaN}}, {{1, 0, 1}}, 1,
         "MN 0.00 h  OT 0.00 h"},
        {"frequency trigger: pulses per gate time", K::frequencyTrigger, {}, {{1, 0, 20, true}}, 100, "fa 20"},
        {"threshold: two places", K::analogThreshold, {{"p", 2}}, {{1, 0, 1234}}, 1, "Ax 12,34"},
        {"threshold: no places", K::analogThreshold, {{"p", 0}}, {{1, 0, 1234}}, 1, "Ax 1234"},
        {"difference trigger", K::analogDiffTrigger, {{"p", 1}}, {{1, 0, -55}}, 1, "Ax -5,5"},
        {"comparator: Ax minus Ay", K::analogComparator, {}, {{1, 0, 300}, {1, 1, 100}}, 1, "Ax−Ay 200"},
        {"watchdog: En off", K::analogWatchdog, {}, {{1, 1, 250.7}}, 1, std::nullopt},
        {"watchdog: En on", K::analogWatchdog, {}, {{1, 0, 1}, {1, 1, 250.7}}, 1, "Aen 250"},
        {"arithmetic: no error", K::analogMath, {}, {{1, 0, 1}}, 1, std::nullopt},
        {"arithmetic: division by zero", K::analogMath, {{"op1", 3}}, {{1, 0, 1}, {1, 1, 1}}, 1, "ZD (÷ 0)"},
        {"arithmetic: overflow", K::analogMath, {}, {{1, 0, 1}, {1, 1, 32767}, {1, 2, 1}}, 1, "OF (Überlauf)"},
        {"ramp: level cut toward zero", K::analogRamp, {{"B", -12.7}}, {}, 1, "L -12"},
        {"PI controller: PV cut, AQ rounded", K::piController, {{"Mq", 49.5}}, {{1, 2, 99.9}}, 1, "PV 99  AQ 50"},
        {"shift register: its register, bit 1 first", K::shiftRegister, {{"reg", 2}}, {{1, 0, 1}, {2, 1, 1}}, 2,
         "10000000"},
        {"shift register: register beyond S4 is S4", K::shiftRegister, {{"reg", 9}}, {{1, 2, 1}, {1, 0, 1}, {2, 1, 1}},
         2, "00000001"},
        {"gate: none", K::and_, {}, {}, 1, std::nullopt},
        {"message: none", K::messageText, {}, {{1, 0, 1}}, 1, std::nullopt},
    });
}

TEST(LiveText, ValuesNoIntegerHoldsShowAQuestionMark) {
    // In C++ the conversion of such a value to an integer is undefined, so it has to be caught
    // before the text is formed. In the last case only the total is affected; the remaining time
    // is still shown as a number.
    expectLive({
        {"count beyond the integers", K::upDownCounter, {{"Start", 1e300}}, {}, 1, "Cnt ?"},
        {"count not a number", K::upDownCounter, {{"Start", kNaN}}, {}, 1, "Cnt ?"},
        {"level not a number", K::analogRamp, {{"B", kNaN}}, {}, 1, "L ?"},
        {"controller output infinite", K::piController, {{"Mq", kInf}}, {}, 1, "PV 0  AQ ?"},
        {"threshold infinite", K::analogThreshold, {{"p", 2}}, {{1, 0, kInf}}, 1, "Ax ?"},
        {"hours counter total infinite", K::hoursCounter, {{"OT", kInf}}, {}, 1, "MN 0.00 h  OT ? h"},
    });
}

TEST(LiveText, AstroClockShowsSunriseAndSunset) {
    DiagramBuilder b;
    const Uuid astro = b.add(K::astroClock, 1);
    // The offset is zero, so both times are in UTC.
    Simulator sim(b.diagram(), at(2026, 6, 21, 12, 0), RandomSource(1), Calendar::fixedOffset({}));
    sim.step();
    EXPECT_EQ(sim.live(*sim.diagram().block(astro)), "↑ 03:43  ↓ 20:33");  // Berlin at midsummer
}

TEST(LiveText, NoneForABlockThatIsNotSimulated) {
    DiagramBuilder b;
    b.add(K::onDelay, 1);
    const Simulator sim = simulate(b);
    // The block passed in has the same kind as the one in the diagram but is not that block, so
    // being alike is not enough to get a text.
    EXPECT_EQ(sim.live(Block(K::onDelay, 0, 0, 1)), std::nullopt);
}

}  // namespace
}  // namespace gatterbau
