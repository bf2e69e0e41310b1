/*
 * Checks the truth table that Wahrheitstabelle::berechnen makes from a plan: one row for each
 * combination of the digital inputs, each row holding its outputs as a course over simulated time.
 * The tests build small plans with DiagramBuilder and compare columns, courses, duration, CSV and
 * text with fixed results. Others cover the errors, the progress callback and the worker threads.
 * The last two test the simulator directly: whether it notices that its state has stopped
 * changing, and whether a copy runs independently with a random source of its own.
 */
#include "sim/wahrheitstabelle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/sim/block_trace.hpp"
#include "model/catalog.hpp"
#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;
using testing::errorOf;
using testing::simulate;
using K = BlockKind;
using Eintrag = Wahrheitstabelle::Eintrag;
using Verlauf = std::vector<Eintrag>;

std::vector<std::string> names(const std::vector<Wahrheitstabelle::Spalte>& spalten) {
    std::vector<std::string> result;
    for (const auto& spalte : spalten) result.push_back(spalte.name);
    return result;
}

// Inputs I<n> for each number, all into one block of `kind` with `params`, and that block into Q1.
DiagramBuilder through(K kind, std::vector<std::int64_t> inputs, std::map<std::string, double> params = {}) {
    // The block is added first, so it is blocks[0], and the inputs follow from blocks[1] in list
    // order. Tests below index into the diagram on that basis.
    DiagramBuilder b;
    const Uuid block = b.add(kind, 1);
    // last() moves on with each add, so the parameters must be set before the inputs are added.
    for (const auto& [key, value] : params) b.last().params[key] = value;
    // The position in the list is the pin and the value is the input number: {1, 2} puts I1 on pin
    // 0 and I2 on pin 1. An empty list leaves the block without inputs.
    for (std::size_t i = 0; i < inputs.size(); ++i) b.wire(b.add(K::input, inputs[i]), 0, block, std::int64_t(i));
    b.wire(block, 0, b.add(K::output, 1), 0);
    return b;
}

// I1 -> onDelay (T 3) -> Q1.
DiagramBuilder onDelayPlan() { return through(K::onDelay, {1}, {{"T", 3}}); }

TEST(WahrheitstabelleStatic, GatesGiveOneEntryPerRow) {
    DiagramBuilder b = through(K::and_, {1, 2});
    const auto table = Wahrheitstabelle::berechnen(b.diagram());
    // Nothing in this plan depends on time, so a short duration and the single instant 0 are
    // enough.
    EXPECT_EQ(table.dauer, 0.1);
    EXPECT_EQ(table.zeitpunkte, std::vector<double>{0});
    // The first input is the highest bit of the row number: row 2 is binary 10, so I1 is on and I2
    // off.
    const std::vector<std::vector<bool>> ein = {{false, false}, {false, true}, {true, false}, {true, true}};
    ASSERT_EQ(table.zeilen.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(table.zeilen[r].ein, ein[r]);
        EXPECT_EQ(table.zeilen[r].verlauf, (Verlauf{{0, {r == 3}}})) << "row " << r;
    }
}

TEST(WahrheitstabelleStatic, NegatedInputAndCommentInExactCsv) {
    DiagramBuilder b = through(K::and_, {1, 2});
    auto diagram = b.diagram();
    diagram.blocks[0].negated = {1};  // the and reads I2 inverted
    // blocks[1] is I1, because through() adds the gate first. The comment follows the name in the
    // column heading.
    diagram.blocks[1].comment = "Start";
    const auto table = Wahrheitstabelle::berechnen(diagram);
    EXPECT_EQ(table.csv(),
              "I1 Start;I2;Q1 nach 0,00 s\n"
              "0;0;0\n"
              "0;1;0\n"
              "1;0;1\n"
              "1;1;0\n");
}

TEST(WahrheitstabelleColumns, InputsByKindThenNumberOutputsLikewise) {
    DiagramBuilder b;
    // Ten blocks give four input and three output columns: the two I2 blocks share one, and the
    // analog kinds get none. Numbers sort by value, so I2 comes before I10, which a comparison as
    // text would reverse. Nothing is wired, so a block gets its column by kind alone.
    for (auto [kind, number] : std::vector<std::pair<K, std::int64_t>>{
             {K::cursorKey, 1}, {K::netInput, 1}, {K::input, 10}, {K::input, 2}, {K::input, 2},
             {K::analogInput, 1}, {K::flag, 5}, {K::netOutput, 1}, {K::output, 3}, {K::analogOutput, 1}})
        b.add(kind, number);
    const auto table = Wahrheitstabelle::berechnen(b.diagram());
    EXPECT_EQ(names(table.eingaenge), (std::vector<std::string>{"I2", "I10", "NI1", "C▲"}));
    EXPECT_EQ(names(table.ausgaenge), (std::vector<std::string>{"Q3", "NQ1", "M5"}));
    // Four distinct inputs give 2^4 = 16 rows; counting the second I2 block would double that.
    EXPECT_EQ(table.zeilen.size(), 16u);
}

TEST(WahrheitstabelleColumns, OutputBlockThatRepeatsAnIdReadsOff) {
    // Of two blocks with one id only the first is simulated: Q2 never gets a value.
    DiagramBuilder b;
    b.wire(b.add(K::input, 1), 0, b.add(K::output, 1), 0);
    b.add(K::output, 2);
    auto diagram = b.diagram();
    // blocks[2] is Q2, the third block added, so it becomes the later holder of the repeated id.
    diagram.blocks[2].id = diagram.blocks[0].id;
    const auto table = Wahrheitstabelle::berechnen(diagram);
    EXPECT_EQ(names(table.ausgaenge), (std::vector<std::string>{"Q1", "Q2"}));
    // Q2 keeps its column and reads false in both rows, while Q1 still follows I1.
    EXPECT_EQ(table.zeilen[0].verlauf, (Verlauf{{0, {false, false}}}));
    EXPECT_EQ(table.zeilen[1].verlauf, (Verlauf{{0, {true, false}}}));
}

TEST(WahrheitstabelleErrors, PlansWithoutATable) {
    // This plan lacks inputs as well as outputs; the missing inputs are what gets reported.
    DiagramBuilder none;
    none.add(K::and_, 1);
    DiagramBuilder analogOnly;
    analogOnly.add(K::input, 1);
    analogOnly.add(K::analogOutput, 1);
    // The or block brings a Q1, so the only thing left to fail is the number of inputs. They stay
    // unwired and count all the same.
    DiagramBuilder eleven = through(K::or_, {});
    for (std::int64_t n = 1; n <= 11; ++n) eleven.add(K::input, n);
    DiagramBuilder eleventhIsAKey = through(K::or_, {});
    for (std::int64_t n = 1; n <= 10; ++n) eleventhIsAKey.add(K::input, n);
    eleventhIsAKey.add(K::functionKey, 1);

    const auto error = [](const DiagramBuilder& b) {
        return errorOf<Wahrheitstabelle::Fehler>([&] { Wahrheitstabelle::berechnen(b.diagram()); });
    };
    EXPECT_EQ(error(none), "Der Plan hat keine digitalen Eingänge (I, NI, C, F).");
    EXPECT_EQ(error(analogOnly), "Der Plan hat keine digitalen Ausgänge oder Merker (Q, NQ, M).");
    EXPECT_EQ(error(eleven), "11 Eingänge ergäben 2048 Zeilen – höchstens 10 Eingänge.");
    EXPECT_EQ(error(eleventhIsAKey), "11 Eingänge ergäben 2048 Zeilen – höchstens 10 Eingänge.");
}

TEST(WahrheitstabelleErrors, RowCountOfTooManyInputsIsBounded) {
    // The row count is 2^n up to n = 30, which gives 1073741824, and stays there for larger n,
    // since 2^1000 fits no integer type. A negative n gives 0.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {30, "30 Eingänge ergäben 1073741824 Zeilen – höchstens 10 Eingänge."},
        {31, "31 Eingänge ergäben 1073741824 Zeilen – höchstens 10 Eingänge."},
        {1000, "1000 Eingänge ergäben 1073741824 Zeilen – höchstens 10 Eingänge."},
        {-1, "-1 Eingänge ergäben 0 Zeilen – höchstens 10 Eingänge."},
    };
    for (const auto& [n, text] : cases) {
        const auto fehler = Wahrheitstabelle::Fehler::zuVieleEingaenge(n);
        EXPECT_EQ(fehler.description, text);
        // The real number of inputs is kept; only the row count in the text is bounded.
        EXPECT_EQ(fehler.eingaenge, n);
        EXPECT_EQ(fehler.fall, Wahrheitstabelle::Fehler::Fall::zuVieleEingaenge);
    }
}

TEST(WahrheitstabelleDynamic, OnDelayRecordsItsSwitchAtThreeSeconds) {
    const auto table = Wahrheitstabelle::berechnen(onDelayPlan().diagram());
    // The duration is the sum of the time parameters plus one second: 3 + 1.
    EXPECT_EQ(table.dauer, 4);
    EXPECT_EQ(table.zeitpunkte, (std::vector<double>{0, 3.0}));
    // A row stores an entry for 0 and then one for each change, so with I1 off there is just one.
    // zeitpunkte gathers the instants of all rows, and the CSV repeats a row's last level at
    // instants where that row did not change.
    EXPECT_EQ(table.zeilen[0].verlauf, (Verlauf{{0, {false}}}));
    EXPECT_EQ(table.zeilen[1].verlauf, (Verlauf{{0, {false}}, {3.0, {true}}}));
    EXPECT_EQ(table.csv(),
              "I1;Q1 nach 0,00 s;Q1 nach 3,00 s\n"
              "0;0;0\n"
              "1;0;1\n");
}

TEST(WahrheitstabelleDynamic, OnDelayAndIntervalRelayChangeAtTheirInstants) {
    DiagramBuilder b;
    const Uuid delay = b.add(K::onDelay, 1);
    b.last().params["T"] = 2;
    const Uuid relay = b.add(K::intervalRelay, 2);
    // 1.5 s ends the pulse before the delay fires at 2 s, so the two outputs change at separate
    // instants.
    b.last().params["T"] = 1.5;
    b.wire(b.add(K::input, 1), 0, delay, 0).wire(delay, 0, b.add(K::output, 1), 0);
    b.wire(b.add(K::input, 2), 0, relay, 0).wire(relay, 0, b.add(K::output, 2), 0);
    const auto table = Wahrheitstabelle::berechnen(b.diagram());
    // 2 + 1.5 + 1: the times are added up, it is not the longest one that decides.
    EXPECT_EQ(table.dauer, 4.5);
    EXPECT_EQ(table.zeitpunkte, (std::vector<double>{0, 1.5, 2.0}));
    // With both inputs on, the relay starts at once, ends at 1.5 and leaves both outputs off until
    // the delay switches at 2.0.
    EXPECT_EQ(table.zeilen[3].verlauf, (Verlauf{{0, {false, true}}, {1.5, {false, false}}, {2.0, {true, false}}}));
    EXPECT_EQ(table.csv(),
              "I1;I2;Q1 nach 0,00 s;Q2 nach 0,00 s;Q1 nach 1,50 s;Q2 nach 1,50 s;Q1 nach 2,00 s;Q2 nach 2,00 s\n"
              "0;0;0;0;0;0;0;0\n"
              "0;1;0;1;0;0;0;0\n"
              "1;0;0;0;0;0;1;0\n"
              "1;1;0;1;0;0;1;0\n");
}

TEST(WahrheitstabelleDynamic, StateRepeatingEveryTenCyclesCountsAsSettled) {
    // The pulse keeps toggling every 5 cycles, but its state at cycle 20 equals that at 10.
    const auto table = Wahrheitstabelle::berechnen(through(K::asyncPulse, {1}, {{"TH", 0.05}, {"TL", 0.05}}).diagram());
    // 0.05 + 0.05 + 1, compared with a tolerance because 0.05 has no exact binary form.
    EXPECT_NEAR(table.dauer, 1.1, 1e-12);
    EXPECT_EQ(table.zeilen[1].verlauf, (Verlauf{{0, {true}}, {0.2, {false}}}));
}

TEST(WahrheitstabelleDynamic, TimeParametersOfEveryBlockCountCappedAtAnHour) {
    DiagramBuilder b = through(K::onDelay, {1}, {{"T", 3}});
    b.add(K::messageText, 2);  // unwired, "tickT" 0.5 by default
    // 3 + 0.5 + 1: the message text drives nothing, yet its time is included.
    EXPECT_EQ(Wahrheitstabelle::berechnen(b.diagram()).dauer, 4.5);
    b.add(K::offDelay, 3);
    b.last().params["T"] = 5000;
    // The sum 3 + 0.5 + 5000 is cut to 3600, and the extra second is added after the cut.
    EXPECT_EQ(Wahrheitstabelle::berechnen(b.diagram()).dauer, 3601);
}

TEST(WahrheitstabelleDynamic, FlagLoopMakesGatesDynamic) {
    DiagramBuilder plain = through(K::and_, {1});
    EXPECT_EQ(Wahrheitstabelle::berechnen(plain.diagram()).dauer, 0.1);

    // M1 -> not -> M1 on one flag block.
    DiagramBuilder loop = through(K::and_, {1});
    const Uuid flag = loop.add(K::flag, 1);
    const Uuid inverter = loop.add(K::not_, 2);
    loop.wire(flag, 0, inverter, 0).wire(inverter, 0, flag, 0);
    const auto table = Wahrheitstabelle::berechnen(loop.diagram());
    // The plan has no time parameter, so only the extra second remains. The 0.1 of the plain plan
    // would be too little here, because the flag's next level depends on its present one.
    EXPECT_EQ(table.dauer, 1);
    EXPECT_EQ(names(table.ausgaenge), (std::vector<std::string>{"Q1", "M1"}));

    // The same loop through two blocks of one flag: one node.
    DiagramBuilder twoBlocks = through(K::and_, {1});
    const Uuid reader = twoBlocks.add(K::flag, 1);
    const Uuid writer = twoBlocks.add(K::flag, 1);
    const Uuid not2 = twoBlocks.add(K::not_, 2);
    // No chain of wires closes this loop; it closes only because both blocks stand for M1. A
    // search that kept the blocks apart would find no loop and give 0.1.
    twoBlocks.wire(reader, 0, not2, 0).wire(not2, 0, writer, 0);
    EXPECT_EQ(Wahrheitstabelle::berechnen(twoBlocks.diagram()).dauer, 1);
}

TEST(WahrheitstabelleLookup, OutputsAtAnInstant) {
    const auto table = Wahrheitstabelle::berechnen(onDelayPlan().diagram());
    // A time reads the last entry at or before it, with a small tolerance: 2.9999999995 is 5e-10
    // short of 3 and already reads on. 100 lies past the duration of 4 and gives the final level.
    const std::vector<std::pair<double, bool>> cases = {{0, false}, {2.95, false}, {3.0, true},
                                                        {2.9999999995, true}, {100, true}};
    for (const auto& [t, on] : cases) {
        EXPECT_EQ(table.aus(1, t), std::vector<bool>{on}) << t;
        EXPECT_EQ(table.zeilen[1].aus(t), std::vector<bool>{on}) << t;
    }
    // The table has rows 0 and 1. A row number outside them, or a time before the first entry,
    // gives an empty vector.
    EXPECT_TRUE(table.aus(2, 3).empty());
    EXPECT_TRUE(table.aus(-1, 3).empty());
    EXPECT_TRUE(table.aus(1, -1).empty());
}

TEST(WahrheitstabelleProgress, EachRowReportsOnce) {
    std::mutex lock;
    std::vector<double> reported;
    // Three inputs make eight rows. The calls can come from several worker threads, so the vector
    // is guarded by the mutex.
    Wahrheitstabelle::berechnen(through(K::and_, {1, 2, 3}).diagram(), [&](double fraction) {
        const std::lock_guard guard(lock);
        reported.push_back(fraction);
    });
    // The order in which calls arrive depends on the threads, so the values are sorted before the
    // comparison.
    std::sort(reported.begin(), reported.end());
    std::vector<double> expected;
    // Eighths are exact in binary, so comparing the doubles for equality works here.
    for (int k = 1; k <= 8; ++k) expected.push_back(k / 8.0);
    EXPECT_EQ(reported, expected);
}

TEST(WahrheitstabelleProgress, ErrorOfTheCallbackReachesTheCaller) {
    std::mutex lock;
    int calls = 0;
    const auto diagram = through(K::and_, {1, 2, 3, 4, 5, 6}).diagram();
    EXPECT_THROW(Wahrheitstabelle::berechnen(diagram,
                                             [&](double) {
                                                 const std::lock_guard guard(lock);
                                                 // Counting under the lock lets exactly one call see
                                                 // 3, well before the 64 rows of six inputs are done.
                                                 // The guard releases the mutex as the exception
                                                 // leaves. An exception that escapes a std::thread
                                                 // ends the program, so a worker's error has to be
                                                 // carried over to the calling thread.
                                                 if (++calls == 3) throw std::runtime_error("abgebrochen");
                                             }),
                 std::runtime_error);
    // Every worker has ended by then: no call comes later.
    const int atReturn = calls;
    // The pause gives a worker that was still running time to make another call, which the
    // comparison below would then show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard guard(lock);
    EXPECT_EQ(calls, atReturn);
}

TEST(WahrheitstabelleThreads, AnyThreadCountGivesTheSameTable) {
    DiagramBuilder b = through(K::onOffDelay, {1, 2}, {{"TH", 0.5}, {"TL", 0.3}});
    b.wire(b.add(K::input, 3), 0, b.add(K::output, 2), 0);
    // The empty callback reports nothing, and a single thread gives the reference table.
    const auto one = Wahrheitstabelle::berechnen(b.diagram(), {}, 1);
    // Three inputs give 8 rows, so 3 threads cannot share them evenly and 64 are more threads than
    // rows. The comparison covers the whole table, row order included.
    for (unsigned threads : {2u, 3u, 8u, 64u}) EXPECT_EQ(Wahrheitstabelle::berechnen(b.diagram(), {}, threads), one);
}

TEST(WahrheitstabelleThreads, RowsOfEveryKindShareNothing) {
    // Every function block fed by I1 and I2 and driving an output of its own, with short times so
    // the rows end soon: run under ThreadSanitizer, this shows rows that touch shared state.
    DiagramBuilder b;
    const Uuid i1 = b.add(K::input, 1);
    const Uuid i2 = b.add(K::input, 2);
    std::int64_t q = 0;
    for (BlockKind kind : allBlockKinds()) {
        const KindInfo& row = info(kind);
        if (row.isConnector()) continue;
        // The block and its output share the number q. A kind without outputs uses up its number
        // too, so the Q numbers may have gaps.
        const Uuid block = b.add(kind, ++q);
        // Must run before the output is added, since last() would then be that output.
        for (const ParamSpec& spec : row.params)
            if (spec.type.kind == ParamType::Case::time) b.last().params[spec.key] = 0.01;
        if (row.inputs.size() > 0) b.wire(i1, 0, block, 0);
        // Pins beyond the second stay open, which keeps the table at two inputs for every kind.
        if (row.inputs.size() > 1) b.wire(i2, 0, block, 1);
        if (!row.outputs.empty()) b.wire(block, 0, b.add(K::output, q), 0);
    }
    const auto table = Wahrheitstabelle::berechnen(b.diagram(), {}, 4);
    EXPECT_EQ(table.zeilen.size(), 4u);
    // The times add up to 0.01 s each plus one second, which stays below 2 while the plan has
    // fewer than 100 time parameters.
    EXPECT_LT(table.dauer, 2);
}

TEST(WahrheitstabelleText, PaddedByCharacters) {
    DiagramBuilder b = through(K::and_, {1, 2});
    const auto table = Wahrheitstabelle::berechnen(b.diagram());
    const std::string text = table.text(0);
    // Each cell is filled up to the width of its heading, the last column included, so lines end
    // in a space. No line break follows the last row.
    EXPECT_EQ(text,
              "I1 I2 │ Q1\n"
              "0  0  │ 0 \n"
              "0  1  │ 0 \n"
              "1  0  │ 0 \n"
              "1  1  │ 1 ");

    DiagramBuilder key;
    // The arrow is three bytes in UTF-8 but one character. Padding by bytes would make this column
    // four wide instead of two and shift the bar.
    key.wire(key.add(K::cursorKey, 1), 0, key.add(K::flag, 12), 0);
    EXPECT_EQ(Wahrheitstabelle::berechnen(key.diagram()).text(0),
              "C▲ │ M12\n"
              "0  │ 0  \n"
              "1  │ 1  ");
}

TEST(WahrheitstabelleCsv, CellsWithSeparatorsAreQuoted) {
    // A semicolon, a quote, a line feed or a carriage return puts quotes around the whole cell,
    // and quotes inside it are doubled. A comma does not, because the separator is the semicolon.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Start; Stopp", "\"I1 Start; Stopp\""},
        {"Taster \"rot\"", "\"I1 Taster \"\"rot\"\"\""},
        {"zwei\nZeilen", "\"I1 zwei\nZeilen\""},
        {"Wagen\rRücklauf", "\"I1 Wagen\rRücklauf\""},
        {"Tür, offen", "I1 Tür, offen"},
    };
    for (const auto& [kommentar, cell] : cases) {
        DiagramBuilder b = through(K::not_, {1});
        auto diagram = b.diagram();
        diagram.blocks[1].comment = kommentar;
        EXPECT_EQ(Wahrheitstabelle::berechnen(diagram).csv(), cell + ";Q1 nach 0,00 s\n0;1\n1;0\n");
    }
}

TEST(WahrheitstabelleSimulatorCopy, SnapshotSeesBlockStatesAndNamedValuesSetOrAbsent) {
    DiagramBuilder b = onDelayPlan();
    b.add(K::output, 2);  // unwired: Q:Q2 holds no value
    Simulator sim = simulate(b);
    for (int i = 0; i < 2; ++i) sim.step();  // past the start-up flag
    Simulator::Snapshot snapshot;
    EXPECT_FALSE(sim.unchangedSince(snapshot));  // the first call only takes the snapshot
    sim.step();
    // With I1 off the timer is at rest, so a further step changes nothing.
    EXPECT_TRUE(sim.unchangedSince(snapshot));
    sim.set("Q:Q2", 0);  // absent before, now 0
    EXPECT_FALSE(sim.unchangedSince(snapshot));
    // The call before took a new snapshot when it found the difference, so the same state now
    // counts as unchanged.
    EXPECT_TRUE(sim.unchangedSince(snapshot));
    sim.set("I:I1", 1);
    sim.step();
    EXPECT_FALSE(sim.unchangedSince(snapshot));  // the address, then the timer's running time
    sim.step();
    // I1 is the same as in the last snapshot; only the timer has moved on. If block states were
    // left out, a running delay would look settled and a row could end before its output switches.
    EXPECT_FALSE(sim.unchangedSince(snapshot));
}

TEST(WahrheitstabelleSimulatorCopy, CopyRunsLikeAFreshSimulatorWithItsOwnRandomSource) {
    DiagramBuilder b = through(K::randomGenerator, {1}, {{"TH", 0.5}, {"TL", 0.5}});
    const Uuid generator = b.diagram().blocks[0].id;
    const auto trace = [&](Simulator& sim) {
        sim.set("I:I1", 1);
        std::vector<double> values;
        for (int i = 0; i < 300; ++i) {
            sim.step();
            const BlockState& state = *sim.state(generator);
            // Folds two state fields and the output into one number per cycle, so runs can differ
            // here even while their outputs are equal.
            values.push_back(state.t + state.v + testing::out(sim, generator));
        }
        return values;
    };
    Simulator original = simulate(b);
    // Copied before any step, because trace() advances the simulator it is given and the
    // comparison needs a copy in its start state.
    Simulator copy = original.copy(RandomSource(7));
    Simulator fresh = simulate(b, 7);
    const auto copied = trace(copy);
    EXPECT_EQ(copied, trace(fresh));
    // Only the copy and the fresh simulator have run so far, so the original still starts from the
    // beginning, with its own random source.
    EXPECT_NE(copied, trace(original));
}

}  // namespace
}  // namespace gatterbau
