#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "block_names.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"

namespace gatterbau::mcp {
namespace {

std::string fehlerOf(const std::function<void()>& action) { return testing::errorOf<Fehler>(action); }

const ParamSpec& row(BlockKind kind, std::string_view key) {
    for (const auto& spec : info(kind).params)
        if (spec.key == key) return spec;
    throw std::logic_error("no parameter " + std::string(key));
}

TEST(BlockNames, KindByCaseNameTitleOrPrefix) {
    const std::pair<const char*, BlockKind> cases[] = {
        {"input", BlockKind::input},
        {"Input", BlockKind::input},
        {"INPUT", BlockKind::input},
        {"Eingang", BlockKind::input},
        {"i", BlockKind::input},
        {"onDelay", BlockKind::onDelay},
        {"und", BlockKind::and_},
        {"and", BlockKind::and_},
        {"EINSCHALTVERZÖGERUNG", BlockKind::onDelay},
        {"nai", BlockKind::netAnalogInput},
        {"Ai", BlockKind::analogInput},
        {"x", BlockKind::open},
        {"c", BlockKind::cursorKey},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kind(text), expected);
    }
    // The level blocks have an empty prefix and are named by case name or title only.
    for (const char* text : {"#", " and", "and ", "hi", "", "B"})
        EXPECT_EQ(fehlerOf([&] { kind(text); }),
                  "Unbekannte Bausteinart „" + std::string(text) + "“. Liste: Werkzeug `bausteine`.");
}

struct ValueCase {
    BlockKind kind;
    const char* key;
    Json input;
    double expected;
};

TEST(BlockNames, ValueReadsEachTypesTextForm) {
    const auto on = BlockKind::onDelay;
    const auto weekly = BlockKind::weeklyTimer;
    const auto in = BlockKind::input;
    const ValueCase cases[] = {
        {on, "T", true, 1},
        {on, "T", false, 0},
        {on, "T", -3, -3},
        {on, "T", 2.5, 2.5},
        {on, "T", "3s", 3},
        {on, "T", " 3s\t", 3},
        {on, "T", "2,5 min", 150},
        {on, "T", "500ms", 0.5},
        {on, "T", "5MS", 0.005},
        {on, "T", "1 h", 3600},
        {on, "T", "0,5s", 0.5},
        {on, "T", "45", 45},
        {on, "T", "1:30", 90},
        {on, "T", "2:", 122},
        {on, "T", "1:x:2:30", 90},
        {on, "T", "a:b", 0},
        {weekly, "d1", "Mo,Di", 3},
        {weekly, "d1", "montag freitag", 17},
        {weekly, "d1", "SO, , mo,xx", 65},
        {weekly, "d1", "31", 0},
        {weekly, "d1", 31, 31},
        {weekly, "on1", "-", -1},
        {weekly, "on1", "--:--", -1},
        {weekly, "on1", "6:30", 390},
        {weekly, "on1", " 06:30 ", 390},
        {weekly, "on1", "25:99", 1599},
        {in, "mode", 1, 1},
        {in, "mode", "1", 1},
        {in, "mode", 99, 99},
        {in, "freq", "2,5", 2.5},
        {in, "freq", "+1e3", 1000},
        {in, "freq", 1e300, 1e300},
        {BlockKind::yearlyTimer, "onD", "20260315", 20260315},
        {BlockKind::mathError, "ref", "7", 7},
        {BlockKind::mathError, "autoRst", "1", 1},
        {BlockKind::mathError, "autoRst", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.input.dump());
        EXPECT_DOUBLE_EQ(value(c.input, row(c.kind, c.key)), c.expected);
    }
}

struct ValueErrorCase {
    BlockKind kind;
    const char* key;
    Json input;
    const char* message;
};

TEST(BlockNames, ValueFailures) {
    const auto on = BlockKind::onDelay;
    const auto weekly = BlockKind::weeklyTimer;
    const auto in = BlockKind::input;
    const double inf = std::numeric_limits<double>::infinity();
    const ValueErrorCase cases[] = {
        {on, "T", " 5 m ", "Wert „5 m“ für T unverständlich."},
        {on, "T", "", "Wert „“ für T unverständlich."},
        {on, "T", "5mins", "Wert „5mins“ für T unverständlich."},
        {on, "T", nullptr, "Wert für T fehlt."},
        {on, "T", Json::array({1}), "Wert für T fehlt."},
        {on, "T", Json::object(), "Wert für T fehlt."},
        // Nothing that is not finite reaches a plan file, whichever way it was written.
        {on, "T", "1e308h", "Wert „1e308h“ für T unverständlich."},
        {on, "T", "inf", "Wert „inf“ für T unverständlich."},
        {on, "T", "1e308:0", "Wert „1e308:0“ für T unverständlich."},
        {on, "T", "1e400", "Wert „1e400“ für T unverständlich."},
        {in, "freq", "nan", "Wert „nan“ für freq unverständlich."},
        {in, "freq", inf, "Wert „null“ für freq unverständlich."},
        {in, "freq", std::nan(""), "Wert „null“ für freq unverständlich."},
        {in, "freq", "1 000", "Wert „1 000“ für freq unverständlich."},
        {in, "freq", "1.2.3", "Wert „1.2.3“ für freq unverständlich."},
        {weekly, "on1", "6", "Uhrzeit für on1 als HH:MM angeben."},
        {weekly, "on1", "1:2:3", "Uhrzeit für on1 als HH:MM angeben."},
        {weekly, "on1", "6,5:30", "Uhrzeit für on1 als HH:MM angeben."},
        {weekly, "on1", "inf:0", "Wert „inf:0“ für on1 unverständlich."},
        {weekly, "on1", nullptr, "Wert für on1 fehlt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.input.dump());
        EXPECT_EQ(fehlerOf([&] { value(c.input, row(c.kind, c.key)); }), c.message);
    }
}

TEST(BlockNames, ParametersByKeyOrLabel) {
    Block block(BlockKind::onDelay, 0, 0, 1);
    applyParams(block, {{"T", "3s"}, {"zeit t", 5.0}});
    // "zeit t" is the label of T, applied after "T" in the object's order.
    EXPECT_EQ(block.params.at("T"), 5);
    EXPECT_EQ(block.params.count("zeit t"), 0u);
    EXPECT_EQ(fehlerOf([&] { applyParams(block, {{"t", 3}}); }),
              "B001 (Einschaltverzögerung) hat keinen Parameter „t“. Möglich: T (Zeit T), rem (Remanenz)");

    Block gate(BlockKind::and_, 0, 0, 12);
    EXPECT_EQ(fehlerOf([&] { applyParams(gate, {{"x", 1}}); }),
              "B012 (UND) hat keinen Parameter „x“. Möglich: ");
}

TEST(BlockNames, ReferenceReplacesValueUntilAPlainValueComes) {
    Block block(BlockKind::onDelay, 0, 0, 1);
    applyParams(block, {{"T", "B12"}});
    EXPECT_EQ(block.refs.at("T"), 12);
    EXPECT_EQ(block.params.at("T"), 3);  // the catalogue's initial value, kept
    applyParams(block, {{"T", "b003"}});
    EXPECT_EQ(block.refs.at("T"), 3);
    applyParams(block, {{"T", 4}});
    EXPECT_EQ(block.refs.count("T"), 0u);
    EXPECT_EQ(block.params.at("T"), 4);

    Block error(BlockKind::mathError, 0, 0, 2);
    applyParams(error, {{"ref", "B003"}});
    EXPECT_EQ(error.refs.at("ref"), 3);
    EXPECT_EQ(fehlerOf([&] { applyParams(error, {{"ref", "B99999999999999999999"}}); }),
              "Wert „B99999999999999999999“ für ref unverständlich.");
}

TEST(BlockNames, LetterTextsOnEachType) {
    Block input(BlockKind::input, 0, 0, 1);
    const std::pair<const char*, double> choices[] = {
        {"taster", 1}, {"TASTER (Ö", 2}, {"schalter", 0}, {"Freq", 3}};
    for (const auto& [text, index] : choices) {
        applyParams(input, {{"mode", text}});
        EXPECT_EQ(input.params.at("mode"), index) << text;
    }
    EXPECT_EQ(fehlerOf([&] { applyParams(input, {{"mode", "Tasterx"}}); }),
              "Wert „Tasterx“ für mode unverständlich.");
    EXPECT_TRUE(input.refs.empty());

    Block timer(BlockKind::onDelay, 0, 0, 1);
    applyParams(timer, {{"rem", true}});
    EXPECT_EQ(timer.params.at("rem"), 1);
    EXPECT_EQ(fehlerOf([&] { applyParams(timer, {{"rem", "ja"}}); }), "Wert „ja“ für rem unverständlich.");

    // Weekdays and clock times are read as words, not as references.
    Block weekly(BlockKind::weeklyTimer, 0, 0, 1);
    applyParams(weekly, {{"d1", "Mo,Di"}});
    EXPECT_EQ(weekly.params.at("d1"), 3);
    EXPECT_EQ(fehlerOf([&] { applyParams(weekly, {{"on1", "B3"}}); }), "Uhrzeit für on1 als HH:MM angeben.");
    EXPECT_TRUE(weekly.refs.empty());
}

TEST(BlockNames, OnlyALetterFirstKeepsTheReference) {
    // A failing letter text leaves the reference; any other text drops it before it is read.
    const std::pair<const char*, bool> cases[] = {
        {"Ärger", true}, {"λ5", true}, {"5 m", false}, {"\xC3", false}, {"·5", false}};
    for (const auto& [text, kept] : cases) {
        Block block(BlockKind::onDelay, 0, 0, 1);
        block.refs["T"] = 7;
        EXPECT_EQ(fehlerOf([&] { applyParams(block, {{"T", text}}); }),
                  "Wert „" + std::string(text) + "“ für T unverständlich.");
        EXPECT_EQ(block.refs.count("T"), kept ? 1u : 0u) << text;
    }
}

TEST(BlockNames, EntriesBeforeAFailureStayApplied) {
    Block block(BlockKind::onDelay, 0, 0, 1);
    // "T" sorts before "rem" in the parsed object.
    EXPECT_EQ(fehlerOf([&] { applyParams(block, Json::parse(R"({"rem": "ja", "T": "4s"})")); }),
              "Wert „ja“ für rem unverständlich.");
    EXPECT_EQ(block.params.at("T"), 4);
}

Uuid id(const char* text) { return *Uuid::parse(text); }

class BlockNamesLookup : public ::testing::Test {
protected:
    BlockNamesLookup() {
        struct Entry {
            BlockKind kind;
            std::int64_t number;
            const char* comment;
        };
        const Entry entries[] = {
            {BlockKind::and_, 1, ""},           // 0 B001
            {BlockKind::offDelay, 2, ""},       // 1 B002: Trg, R
            {BlockKind::input, 1, ""},          // 2 I1
            {BlockKind::input, 1, ""},          // 3 I1 again
            {BlockKind::cursorKey, 2, ""},      // 4 C►
            {BlockKind::flag, 8, "Pumpe"},      // 5 M8
            {BlockKind::open, 1, ""},           // 6 X
            {BlockKind::output, 1, ""},         // 7 Q1, id 3F2A9C11-…
            {BlockKind::high, 0, ""},           // 8 hi
            {BlockKind::and_, 3, "Tor.links"},  // 9 B003
            {BlockKind::and_, 4, "Lampe"},      // 10 B004
        };
        for (const auto& entry : entries) {
            const std::size_t i = builder.diagram().blocks.size();
            builder.add(entry.kind, entry.number);
            builder.last().comment = entry.comment;
            // Fixed ids, so that no random one starts like the one looked up.
            const std::string fixed = "00000000-0000-4000-8000-0000000000" + std::to_string(10 + i);
            builder.last().id = id(i == 7 ? "3F2A9C11-0000-4000-8000-000000000001" : fixed.c_str());
        }
    }
    const Diagram& plan() const { return builder.diagram(); }

    static constexpr const char* kLabels = "B001, B002, I1, I1, C►, M8, X, Q1, hi, B003, B004";
    testing::DiagramBuilder builder;
};

TEST_F(BlockNamesLookup, FindsByLabelOccurrenceIdStartOrComment) {
    const std::pair<const char*, int> cases[] = {
        {"b1", 0}, {"B1", 0}, {"B01", 0}, {"B001", 0}, {" B001 ", 0}, {"\tB0001", 0}, {"b2", 1},
        {"I1", 2}, {"i1#1", 2}, {"I1#2", 3}, {" I1#+2\t", 3}, {"c2", 4}, {"C►", 4}, {"C02", 4},
        {"pumpe", 5}, {"PUMPE", 5}, {"Pumpe ", 5}, {"m8", 5}, {"x", 6}, {"HI", 8},
        {"3f2a9c", 7}, {"3F2A9C11", 7}, {"3f2a9c11-0000-4000-8000-000000000001", 7},
        {"Tor.links", 9},
        {"lampe#2", 10},  // the occurrence counts among labels only
        // not found:
        {"I1#3", -1}, {"I1#0", -1}, {"I1#-1", -1}, {"I1#99999999999999999999", -1}, {"I1#x", -1},
        {"C5", -1}, {"3f2a9", -1}, {"3f2a9c11-0000-4000-8000-0000000000011", -1},
        {"B99999999999999999999", -1}, {"", -1}, {"  ", -1}, {"#", -1}, {"Pump", -1},
    };
    for (const auto& [name, index] : cases) {
        SCOPED_TRACE(name);
        if (index >= 0)
            EXPECT_EQ(find(plan(), name), static_cast<std::size_t>(index));
        else
            EXPECT_EQ(fehlerOf([&] { find(plan(), name); }),
                      "Baustein „" + std::string(name) + "“ nicht gefunden. Vorhanden: " + kLabels);
    }
}

TEST(BlockNames, OccurrenceBeyondTheLabelsFallsThroughToTheComment) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::and_, 1);
    builder.add(BlockKind::flag, 1);
    builder.last().comment = "b001";
    EXPECT_EQ(find(builder.diagram(), "B001#2"), 1u);
    builder.add(BlockKind::or_, 1);
    EXPECT_EQ(find(builder.diagram(), "B001#2"), 2u);

    EXPECT_EQ(fehlerOf([] { find(Diagram(), " B001"); }), "Baustein „ B001“ nicht gefunden. Vorhanden: ");
}

TEST_F(BlockNamesLookup, WireEnds) {
    struct Case {
        const char* text;
        bool input;
        std::size_t block, pin;
    };
    const Case cases[] = {
        {"B002.Trg", true, 1, 0}, {"B002.trg", true, 1, 0}, {"B002.2", true, 1, 1}, {"b2.r", true, 1, 1},
        {"B002.", true, 1, 0},    {"B002", true, 1, 0},     {"B002.Q", false, 1, 0},
        {"Q1", true, 7, 0},       {"Q1.in", true, 7, 0},    {"Q1", false, 7, 0}, {"Q1.q", false, 7, 0},
        {"I1#2.Q", false, 3, 0},  {"Tor.links", true, 9, 0}, {"Tor.links.4", true, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pin(plan(), c.text, c.input), std::make_pair(c.block, c.pin));
    }

    const std::tuple<const char*, bool, std::string> failures[] = {
        {"B002.0", true, "B002 hat keinen Eingang „0“. Möglich: Trg, R"},
        {"B002.9", true, "B002 hat keinen Eingang „9“. Möglich: Trg, R"},
        {"B002. Trg", true, "B002 hat keinen Eingang „ Trg“. Möglich: Trg, R"},
        {"B002.x", false, "B002 hat keinen Ausgang „x“. Möglich: Q"},
        {"I1", true, "I1 hat keine Eingänge."},
        {"X", false, "X hat keine Ausgänge."},
        // The block part's error, not the whole text's.
        {"Nix.1", true, "Baustein „Nix“ nicht gefunden. Vorhanden: " + std::string(kLabels)},
    };
    for (const auto& [text, input, message] : failures)
        EXPECT_EQ(fehlerOf([&] { pin(plan(), text, input); }), message);
}

TEST_F(BlockNamesLookup, PinNames) {
    const auto& b = plan().blocks;
    EXPECT_EQ(pinName(b[7], 0, true), "in");
    EXPECT_EQ(pinName(b[7], 0, false), "Q");
    EXPECT_EQ(pinName(b[1], 1, true), "R");
    EXPECT_EQ(pinName(b[0], 2, true), "3");
    EXPECT_EQ(pinName(b[1], 5, true), "6");
    EXPECT_EQ(pinName(b[6], 0, false), "1");
}

TEST_F(BlockNamesLookup, OperandAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"I3", "I:I3"},     {"i3", "I:I3"},       {"I9", "I:I9"},     {"AI1", "AI:AI1"},
        {"q01", "Q:Q01"},   {"pumpe", "M:M8"},    {"c2", "C:C►"},     {"hi", ":hi"},
        {"B001", "B:B001"}, {"I1#2", "I:I1"},     {"äb3", "ÄB:ÄB3"},  {"I-3", "I:I-3"},
        {"Q99999999999999999999", "Q:Q99999999999999999999"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(address(text, plan()), expected) << text;
    for (const char* text : {"9", "I", "I 3", "3I", " I3", "Lampe", ""})
        EXPECT_EQ(fehlerOf([&] { address(text, plan()); }),
                  "Adresse „" + std::string(text) + "“ unverständlich.");
    EXPECT_EQ(fehlerOf([] { address("Pumpe", Diagram()); }), "Adresse „Pumpe“ unverständlich.");
}

}  // namespace
}  // namespace gatterbau::mcp
