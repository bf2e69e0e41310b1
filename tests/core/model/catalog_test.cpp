/*
 * Checks the block catalogue against a hand-written table of expected rows and against rules that
 * span the rows. The tests reach a row through allBlockKinds() and info(), so a kind's position,
 * its raw name and its KindInfo are checked as one unit. Later tests look at shared parameter
 * lists, exact UTF-8 texts, preset values, parsing of raw names, and equality and hashing of
 * parameter types. The last test runs in a process of its own, because it needs a catalogue that
 * nobody has read yet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "model/catalog.hpp"
#include "util/number_text.hpp"

namespace gatterbau {
namespace {

// One expected catalogue row, reduced to what can be compared briefly: pins only as counts,
// parameters only as their keys. Pin names, idle values and initial values are covered by the
// later tests.
struct Row {
    const char* name;
    Category category;
    std::size_t inputs;
    std::size_t outputs;
    // Order matters here, because the keys are compared as a vector. The same keys in another
    // sequence fail.
    std::vector<std::string> keys;
    // nullopt means there is no prefix at all, which the comparison keeps apart from a prefix that
    // is present but empty. The basic, timer, counter, analog and misc rows all use nullopt.
    std::optional<std::string> prefix;
    // Zero for the kinds that carry no number range: the two constants high and low, and
    // everything outside the connectors.
    int maxNumber;
};

// The 60 rows in catalogue order.
const std::vector<Row>& expectedRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Row position is part of the expectation: the first test pairs row i with the kind at
    // position i, so a new kind must be inserted here at the same place as in the catalogue.
    static const std::vector<Row> rows = {
        {"input", Category::connectors, 0, 1, {"mode", "freq"}, "I", 24},
        {"analogInput", Category::connectors, 0, 1, {}, "AI", 8},
        {"output", Category::connectors, 1, 1, {}, "Q", 20},
        {"analogOutput", Category::connectors, 1, 1, {}, "AQ", 8},
        {"flag", Category::connectors, 1, 1, {}, "M", 64},
        {"analogFlag", Category::connectors, 1, 1, {}, "AM", 64},
        {"cursorKey", Category::connectors, 0, 1, {}, "C", 4},
        {"functionKey", Category::connectors, 0, 1, {}, "F", 4},
        {"shiftBit", Category::connectors, 0, 1, {"reg", "bit"}, "S", 32},
        {"high", Category::connectors, 0, 1, {}, "", 0},
        {"low", Category::connectors, 0, 1, {}, "", 0},
        {"open", Category::connectors, 1, 0, {}, "X", 64},
        {"netInput", Category::connectors, 0, 1, {"mode", "freq"}, "NI", 64},
        {"netAnalogInput", Category::connectors, 0, 1, {}, "NAI", 32},
        {"netOutput", Category::connectors, 1, 1, {}, "NQ", 64},
        {"netAnalogOutput", Category::connectors, 1, 1, {}, "NAQ", 16},
        {"and", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"andEdge", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"nand", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"nandEdge", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"or", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"nor", Category::basic, 4, 1, {}, std::nullopt, 0},
        {"xor", Category::basic, 2, 1, {}, std::nullopt, 0},
        {"not", Category::basic, 1, 1, {}, std::nullopt, 0},
        {"onDelay", Category::timers, 1, 1, {"T", "rem"}, std::nullopt, 0},
        {"offDelay", Category::timers, 2, 1, {"T", "rem"}, std::nullopt, 0},
        {"onOffDelay", Category::timers, 1, 1, {"TH", "TL", "rem"}, std::nullopt, 0},
        {"retentiveOnDelay", Category::timers, 2, 1, {"T", "rem"}, std::nullopt, 0},
        {"intervalRelay", Category::timers, 1, 1, {"T", "rem"}, std::nullopt, 0},
        {"edgeIntervalRelay", Category::timers, 2, 1, {"TH", "TL", "N", "rem"}, std::nullopt, 0},
        {"asyncPulse", Category::timers, 2, 1, {"TH", "TL", "rem"}, std::nullopt, 0},
        {"randomGenerator", Category::timers, 1, 1, {"TH", "TL"}, std::nullopt, 0},
        {"stairwell", Category::timers, 1, 1, {"T", "Tw", "TwL", "rem"}, std::nullopt, 0},
        {"multiSwitch", Category::timers, 2, 1, {"T", "TL", "Tw", "TwL", "rem"}, std::nullopt, 0},
        {"weeklyTimer", Category::timers, 0, 1, {"d1", "on1", "off1", "d2", "on2", "off2", "d3", "on3", "off3", "pulse"}, std::nullopt, 0},
        {"yearlyTimer", Category::timers, 0, 1, {"onD", "offD", "monthly", "yearly", "pulse"}, std::nullopt, 0},
        {"astroClock", Category::timers, 0, 1, {"lat", "lon", "tz", "dst", "offR", "offS"}, std::nullopt, 0},
        {"stopwatch", Category::timers, 3, 1, {"tb"}, std::nullopt, 0},
        {"upDownCounter", Category::counters, 3, 1, {"On", "Off", "Start", "rem"}, std::nullopt, 0},
        {"hoursCounter", Category::counters, 3, 1, {"MI", "OT", "q0"}, std::nullopt, 0},
        {"frequencyTrigger", Category::counters, 1, 1, {"On", "Off", "G_T"}, std::nullopt, 0},
        {"analogThreshold", Category::analog, 1, 1, {"A", "B", "p", "On", "Off"}, std::nullopt, 0},
        {"analogDiffTrigger", Category::analog, 1, 1, {"A", "B", "p", "On", "dOff"}, std::nullopt, 0},
        {"analogComparator", Category::analog, 2, 1, {"A", "B", "p", "On", "Off"}, std::nullopt, 0},
        {"analogWatchdog", Category::analog, 2, 1, {"A", "B", "p", "d1", "d2"}, std::nullopt, 0},
        {"analogAmplifier", Category::analog, 1, 1, {"A", "B", "p"}, std::nullopt, 0},
        {"pwm", Category::analog, 2, 1, {"A", "B", "p", "Min", "Max", "T"}, std::nullopt, 0},
        {"analogMath", Category::analog, 5, 1, {"V1", "op1", "pr1", "V2", "op2", "pr2", "V3", "op3", "pr3", "V4", "qen", "p"}, std::nullopt, 0},
        {"mathError", Category::analog, 2, 1, {"ref", "err", "autoRst"}, std::nullopt, 0},
        {"analogMux", Category::analog, 7, 1, {"V1", "V2", "V3", "V4", "p"}, std::nullopt, 0},
        {"analogRamp", Category::analog, 3, 1, {"L1", "L2", "MaxL", "StSp", "Rate", "A", "B", "p"}, std::nullopt, 0},
        {"piController", Category::analog, 3, 1, {"SP", "Mq", "KC", "TI", "Dir", "Min", "Max", "A", "B", "p"}, std::nullopt, 0},
        {"analogFilter", Category::analog, 1, 1, {"Sn"}, std::nullopt, 0},
        {"maxMin", Category::analog, 3, 1, {"Mode", "ERst", "p", "rem"}, std::nullopt, 0},
        {"average", Category::analog, 3, 1, {"St", "Num", "p", "rem"}, std::nullopt, 0},
        {"latchingRelay", Category::misc, 2, 1, {"rem"}, std::nullopt, 0},
        {"pulseRelay", Category::misc, 3, 1, {"prio", "rem"}, std::nullopt, 0},
        {"messageText", Category::misc, 1, 1, {"prio", "ackReq", "tick", "tickT"}, std::nullopt, 0},
        {"softkey", Category::misc, 1, 1, {"type", "state", "rem"}, std::nullopt, 0},
        {"shiftRegister", Category::misc, 4, 1, {"reg", "out", "rem"}, std::nullopt, 0},
    };
    return rows;
}

TEST(Catalog, EveryRowMatchesTheCatalogue) {
    const auto& rows = expectedRows();
    // Both sizes are asserted, not just expected, because the loop indexes the two sequences with
    // the same i. Carrying on after a mismatch could read past the end of the shorter one.
    ASSERT_EQ(rows.size(), kBlockKindCount);
    ASSERT_EQ(allBlockKinds().size(), kBlockKindCount);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const BlockKind kind = allBlockKinds()[i];
        // Adds the row name to every failure in this iteration. The expectations below would
        // otherwise report only values, with no hint of which of the 60 rows was meant.
        SCOPED_TRACE(row.name);
        // index() has to agree with the position in allBlockKinds(). For example, "and" follows
        // the 16 connectors and so must have index 16.
        EXPECT_EQ(index(kind), i);
        EXPECT_EQ(rawValue(kind), row.name);
        const KindInfo& entry = info(kind);
        EXPECT_EQ(entry.category, row.category);
        EXPECT_EQ(entry.inputs.size(), row.inputs);
        EXPECT_EQ(entry.outputs.size(), row.outputs);
        // Collected in catalogue order, so the comparison catches a missing, extra, renamed or
        // moved parameter alike.
        std::vector<std::string> keys;
        for (const auto& param : entry.params) keys.push_back(param.key);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(entry.prefix, row.prefix);
        EXPECT_EQ(entry.maxNumber, row.maxNumber);
    }
}

TEST(Catalog, InvariantsHoldForAllRows) {
    // Block and pin name of each input whose idle value is 1. Every input not listed here must
    // idle at 0, so a new input that idles at 1 needs an entry.
    const std::set<std::pair<std::string, std::string>> idleOne = {
        {"and", "1"},      {"and", "2"},      {"and", "3"},      {"and", "4"},
        {"andEdge", "1"},  {"andEdge", "2"},  {"andEdge", "3"},  {"andEdge", "4"},
        {"nand", "1"},     {"nand", "2"},     {"nand", "3"},     {"nand", "4"},
        {"nandEdge", "1"}, {"nandEdge", "2"}, {"nandEdge", "3"}, {"nandEdge", "4"},
        {"not", "1"},      {"analogMath", "En"}, {"mathError", "En"}, {"average", "En"},
        {"piController", "A/M"},
    };
    for (BlockKind kind : allBlockKinds()) {
        const KindInfo& entry = info(kind);
        const std::string name(rawValue(kind));
        SCOPED_TRACE(name);
        EXPECT_EQ(entry.isConnector(), entry.category == Category::connectors);
        const bool constant = kind == BlockKind::high || kind == BlockKind::low;
        // An equivalence, so it fails in both directions. For input both sides are true (24 > 0, a
        // connector); for high both are false, since it is a connector but also a constant; for
        // onDelay both are false, since it is no connector.
        EXPECT_EQ(entry.maxNumber > 0, entry.isConnector() && !constant);
        if (kind == BlockKind::open) {
            EXPECT_TRUE(entry.outputs.empty());
        } else {
            // Asserted because the next line reads outputs[0]. A failure here ends the whole test,
            // so the kinds after it are not checked in that run.
            ASSERT_EQ(entry.outputs.size(), 1u);
            const auto& out = entry.outputs[0];
            // The output's name follows from its signal type, so changing one without the other
            // fails.
            EXPECT_EQ(out.name, out.type == SignalType::digital ? "Q" : "AQ");
        }
        // The lookup needs both names, because the same pin name can idle differently from block
        // to block: pin 1 of "and" idles at 1, pin 1 of "or" at 0.
        for (const auto& pin : entry.inputs)
            EXPECT_EQ(pin.idle, idleOne.count({name, pin.name}) ? 1.0 : 0.0) << pin.name;
        std::set<std::string> keys;
        for (const auto& param : entry.params) {
            // insert() reports false in second when the key is already in the set. The set is
            // created anew for each kind, so different blocks may share a key such as "T".
            EXPECT_TRUE(keys.insert(param.key).second) << "repeated key " << param.key;
            // Both bounds are inclusive: with a range of 0 to 3, the initial values 0 and 3 both
            // pass.
            if (param.type.kind == ParamType::Case::number) {
                EXPECT_GE(param.initial, param.type.min) << param.key;
                EXPECT_LE(param.initial, param.type.max) << param.key;
            }
            // For a choice the initial value is an index into options, so the upper bound is
            // exclusive. With three options, 0, 1 and 2 pass and 3 fails; an empty option list can
            // never pass.
            if (param.type.kind == ParamType::Case::choice) {
                EXPECT_GE(param.initial, 0) << param.key;
                EXPECT_LT(param.initial, static_cast<double>(param.type.options.size()))
                    << param.key;
            }
        }
        EXPECT_FALSE(entry.title.empty());
        EXPECT_FALSE(entry.help.empty());
    }
}

TEST(Catalog, SharedParameterListsSitWhereTheyBelong) {
    const std::vector<BlockKind> withRem = {
        BlockKind::onDelay,       BlockKind::offDelay,   BlockKind::onOffDelay,
        BlockKind::retentiveOnDelay, BlockKind::intervalRelay, BlockKind::edgeIntervalRelay,
        BlockKind::asyncPulse,    BlockKind::stairwell,  BlockKind::multiSwitch,
        BlockKind::upDownCounter, BlockKind::maxMin,     BlockKind::average,
        BlockKind::latchingRelay, BlockKind::pulseRelay, BlockKind::softkey,
        BlockKind::shiftRegister,
    };
    // Taken as a copy, and through at(), which throws on an empty list instead of reading past its
    // end.
    const ParamSpec rem = catalog::retentive().at(0);
    // The parentheses around the braced value are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(rem, (ParamSpec{"rem", "Remanenz", ParamType::toggle(), 0}));
    for (BlockKind kind : allBlockKinds()) {
        const auto& params = info(kind).params;
        const bool expected = std::count(withRem.begin(), withRem.end(), kind) > 0;
        const bool has = std::any_of(params.begin(), params.end(),
                                     [](const ParamSpec& p) { return p.key == "rem"; });
        // Compared both ways, so a kind that gains "rem" without being listed above fails just
        // like a listed kind that loses it.
        EXPECT_EQ(has, expected) << rawValue(kind);
        if (expected) {
            // The shared entry must come last and match in full, not just by key. In multiSwitch,
            // for instance, it follows T, TL, Tw and TwL.
            EXPECT_EQ(params.back(), rem) << rawValue(kind);
        }
    }

    const auto& gain = catalog::gainOffset();
    ASSERT_EQ(gain.size(), 3u);
    EXPECT_EQ(gain[0], (ParamSpec{"A", "Verstärkung A", ParamType::number(-10, 10, 2), 1}));
    EXPECT_EQ(gain[1], (ParamSpec{"B", "Offset B", ParamType::number(-10000, 10000, 0), 0}));
    EXPECT_EQ(gain[2], (ParamSpec{"p", "Nachkommastellen", ParamType::number(0, 3, 0), 0}));
    for (BlockKind kind : {BlockKind::analogThreshold, BlockKind::analogDiffTrigger,
                           BlockKind::analogComparator, BlockKind::analogWatchdog,
                           BlockKind::analogAmplifier, BlockKind::pwm}) {
        const auto& params = info(kind).params;
        // This form of std::equal takes its length from gain, so only the first three parameters
        // are compared and params must hold at least three. For analogThreshold that covers A, B
        // and p, while On and Off are ignored.
        EXPECT_TRUE(std::equal(gain.begin(), gain.end(), params.begin())) << rawValue(kind);
    }
    const auto& pi = info(BlockKind::piController).params;
    // Here the shared list closes the parameters instead of opening them: of the ten entries, A, B
    // and p are at positions 7 to 9.
    EXPECT_TRUE(std::equal(gain.begin(), gain.end(), pi.end() - 3));
}

TEST(Catalog, TextsKeepTheirExactCharacters) {
    EXPECT_EQ(info(BlockKind::or_).symbol, "≥1");
    // U+2212 is the minus sign, a different character from the ASCII hyphen that looks much like
    // it. Typing a hyphen in the catalogue would fail here.
    EXPECT_EQ(info(BlockKind::upDownCounter).symbol, "+/\u2212");
    EXPECT_EQ(info(BlockKind::open).symbol, "x");
    EXPECT_EQ(info(BlockKind::open).prefix, "X");
    EXPECT_EQ(info(BlockKind::analogFlag).help, "Analogmerker \u2013 speichert einen Analogwert.");
    EXPECT_EQ(info(BlockKind::stairwell).help,
              "Trg↑ schaltet Q ein, Trg↓ startet T. Bei T \u2212 T! wird Q für T!L zur "
              "Vorwarnung ausgeschaltet.");
    for (BlockKind kind : allBlockKinds()) {
        const std::string& help = info(kind).help;
        // Characters, not bytes: count the bytes that start a UTF-8 sequence.
        const auto characters = std::count_if(help.begin(), help.end(), [](char c) {
            // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
            // and they are skipped. The letter ü is stored as 0xC3 0xBC: the first byte gives 0xC0
            // and counts, the second gives 0x80 and does not, which makes one character.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        EXPECT_LE(characters, 146) << rawValue(kind);
    }
    // Positions 24 to 37 are the 14 timers, which follow 16 connectors and 8 basic kinds. The
    // bounds are fixed numbers, so they must move when a kind is added in or before that range.
    for (std::size_t i = 24; i <= 37; ++i)
        EXPECT_EQ(info(allBlockKinds()[i]).symbol, "") << i;
    EXPECT_EQ(info(BlockKind::pulseRelay).symbol, "");
}

TEST(Catalog, WeeklyTimerCamsAndMultiplexerPresets) {
    const auto& weekly = info(BlockKind::weeklyTimer).params;
    // Three cams with three entries each, then the pulse setting. Cam n starts at index 3 * (n -
    // 1), which puts on3 at 7 and pulse at 9.
    ASSERT_EQ(weekly.size(), 10u);
    EXPECT_EQ(weekly[0], (ParamSpec{"d1", "Nocken 1: Tage", ParamType::days(), 31}));
    EXPECT_EQ(weekly[1], (ParamSpec{"on1", "Nocken 1: Ein", ParamType::clock(), 360}));
    EXPECT_EQ(weekly[2], (ParamSpec{"off1", "Nocken 1: Aus", ParamType::clock(), 1320}));
    EXPECT_EQ(weekly[7], (ParamSpec{"on3", "Nocken 3: Ein", ParamType::clock(), -1}));
    EXPECT_EQ(weekly[9], (ParamSpec{"pulse", "Impulsausgabe", ParamType::toggle(), 0}));
    const auto& mux = info(BlockKind::analogMux).params;
    for (int n = 1; n <= 4; ++n) {
        // The key also serves as the label. For n = 3 the entry at index 2 must be "V3" with an
        // initial value of 300.
        const std::string key = "V" + numberText(std::int64_t{n});
        EXPECT_EQ(mux[static_cast<std::size_t>(n - 1)],
                  (ParamSpec{key, key, ParamType::number(-32768, 32767, 0), 100.0 * n}));
    }
}

TEST(Catalog, RawValuesRoundTripAndRefuseOtherSpellings) {
    // Parsing must undo rawValue() for every kind, which also means that no two kinds can share a
    // raw name.
    for (BlockKind kind : allBlockKinds()) EXPECT_EQ(blockKindFromRaw(rawValue(kind)), kind);
    // "and" and "not" are reserved words in C++, so the enumerators carry an underscore that the
    // raw text does not. The spelling "and_" is therefore refused below.
    EXPECT_EQ(blockKindFromRaw("and"), BlockKind::and_);
    EXPECT_EQ(blockKindFromRaw("not"), BlockKind::not_);
    // Matching is exact: a change of case alone, as in "Input" or "shiftregister", gives nullopt
    // and not the nearest kind.
    for (const char* text : {"And", "UND", "", "and_", "Input", "timer", "shiftregister"})
        EXPECT_EQ(blockKindFromRaw(text), std::nullopt) << text;

    const std::vector<Category> categories(allCategories().begin(), allCategories().end());
    EXPECT_EQ(categories, (std::vector<Category>{Category::connectors, Category::basic,
                                                  Category::timers, Category::counters,
                                                  Category::analog, Category::misc}));
    for (Category category : categories) EXPECT_EQ(categoryFromRaw(rawValue(category)), category);
    // Raw category names are German words with a capital, unlike the English raw names of the
    // kinds, and case counts here too.
    EXPECT_EQ(categoryFromRaw("Zähler"), Category::counters);
    EXPECT_EQ(categoryFromRaw("zähler"), std::nullopt);
    EXPECT_EQ(signalTypeFromRaw("analog"), SignalType::analog);
    EXPECT_EQ(signalTypeFromRaw("Digital"), std::nullopt);
}

TEST(Catalog, ParamTypesCompareByPayload) {
    // The order of options is part of equality, because a stored choice is an index: 0 would mean
    // "a" in one type and "b" in the other.
    EXPECT_NE(ParamType::choice({"a", "b"}), ParamType::choice({"b", "a"}));
    EXPECT_EQ(ParamType::number(0, 3, 0), ParamType::number(-0.0, 3, 0));
    // 0.0 and -0.0 compare equal but differ in their bits. Equal values must hash alike, or
    // unordered containers would miss entries, so the hash cannot simply run over the raw bytes.
    EXPECT_EQ(std::hash<ParamType>{}(ParamType::number(0, 3, 0)),
              std::hash<ParamType>{}(ParamType::number(-0.0, 3, 0)));
    EXPECT_NE(ParamType::number(0, 3, 0), ParamType::number(0, 3, 1));
    EXPECT_NE(ParamType::time(), ParamType::toggle());
}

TEST(Catalog, ConcurrentFirstUseBuildsOneTable) {
    // Re-executes the test program for this test alone, so that this really is the first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Eight threads ask for the same row, and each stores the address it received in its own
    // element of a vector sized beforehand, so no lock is needed. All are joined before the
    // results are read. Equal addresses show that every thread saw one table, and the title shows
    // that the row was filled in. The block runs in a child process, so its verdict travels back
    // as the exit code: 0 for success, 1 otherwise.
    EXPECT_EXIT(
        {
            std::vector<std::thread> threads;
            std::vector<const KindInfo*> seen(8);
            for (std::size_t i = 0; i < 8; ++i)
                threads.emplace_back([&seen, i] { seen[i] = &info(BlockKind::shiftRegister); });
            for (auto& thread : threads) thread.join();
            bool same = std::all_of(seen.begin(), seen.end(),
                                    [&](const KindInfo* row) { return row == seen[0]; });
            std::exit(same && seen[0]->title == "Schieberegister" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gatterbau
