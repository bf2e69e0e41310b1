#include "describe.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "router/router.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau::mcp {
namespace {

using testing::DiagramBuilder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// The block lines, between "Bausteine:" and the empty line after them.
std::vector<std::string> blockLines(const Diagram& d) {
    const auto all = lines(describe(d));
    return {all.begin() + 4, all.begin() + 4 + static_cast<std::ptrdiff_t>(d.blocks.size())};
}

TEST(Describe, EmptyPlan) {
    EXPECT_EQ(describe(Diagram{}),
              "Titel: –  Autor: –\n0 Bausteine, 0 Verbindungen\n\nBausteine:\n\nVerbindungen (Ausgang → Eingang):");
}

TEST(Describe, TerminalsFirstThenLabelsByCodePoint) {
    DiagramBuilder b;
    b.add(BlockKind::input, 2);
    b.add(BlockKind::and_, 2);
    b.add(BlockKind::input, 10);
    b.add(BlockKind::low);
    b.add(BlockKind::output, 1);
    b.add(BlockKind::and_, 1);
    b.add(BlockKind::analogInput, 1);
    b.add(BlockKind::input, 1);
    b.last().comment = "erster";
    b.add(BlockKind::input, 1);
    b.last().comment = "zweiter";
    std::vector<std::string> labels;
    for (const auto& line : blockLines(b.diagram())) labels.push_back(line.substr(0, line.find("  ", 2)));
    const std::vector<std::string> expected = {"  AI1", "  I1", "  I1", "  I10", "  I2",
                                               "  Q1",  "  lo", "  B001", "  B002"};
    EXPECT_EQ(labels, expected);
    const auto text = describe(b.diagram());
    EXPECT_LT(text.find("„erster“"), text.find("„zweiter“"));
}

TEST(Describe, BlocksAndWires) {
    DiagramBuilder b;
    b.title("Ampel").diagram();
    const auto i1 = b.add(BlockKind::input, 1, 80, 80);
    const auto gate = b.add(BlockKind::and_, 1, 256, 80);
    b.last().negated = {1};
    b.last().comment = "Freigabe";
    const auto q1 = b.add(BlockKind::output, 1, 40.7, -12.9);
    b.wire(i1, 0, gate, 0).wire(gate, 0, q1, 0);
    const std::vector<std::string> expected = {
        "Titel: Ampel  Autor: –",
        "3 Bausteine, 2 Verbindungen",
        "",
        "Bausteine:",
        "  I1  input (Eingang) @ 80,80  [mode=Schalter freq=10]",
        "  Q1  output (Ausgang) @ 40,-12",
        "  B001  and (UND) @ 256,80  „Freigabe“  negiert: 2  offen: 2,3,4",
        "",
        "Verbindungen (Ausgang → Eingang):",
        "  I1.Q → B001.1",
        "  B001.Q → Q1.in",
    };
    auto got = lines(describe(b.diagram()));
    // Q1 stands off the grid, so the router may add its hint; that line is tested on its own.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);
}

TEST(Describe, MessageTextShowsItsLinesEvenWhenEmpty) {
    DiagramBuilder b;
    b.add(BlockKind::messageText, 1, 0, 0);
    b.last().text = "Pumpe\nläuft";
    b.add(BlockKind::messageText, 2, 0, 0);
    b.last().text = "";
    const auto got = blockLines(b.diagram());
    EXPECT_NE(got[0].find("]  Text: Pumpe ⏎ läuft  offen: En"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("]  Text:   offen: En"), std::string::npos) << got[1];
}

Block with(BlockKind kind, std::initializer_list<std::pair<const char*, double>> params) {
    Block block(kind, 0, 0, 1);
    for (const auto& [key, value] : params) block.params[key] = value;
    return block;
}

TEST(ParamText, EveryParameterTypeHasItsText) {
    Block ref = with(BlockKind::mathError, {});
    ref.refs["ref"] = 3;
    struct Case {
        Block block;
        std::string expected;
    };
    const Case cases[] = {
        {with(BlockKind::onDelay, {{"T", 3}, {"rem", 0}}), "T=3,00 s rem=nein"},
        {with(BlockKind::onDelay, {{"T", 125}, {"rem", 1}}), "T=2:05 min rem=ja"},
        {with(BlockKind::weeklyTimer, {{"d1", 31}, {"on1", 390}}),
         "d1=Mo,Di,Mi,Do,Fr on1=06:30 off1=22:00 d2= on2=--:-- off2=--:-- d3= on3=--:-- off3=--:-- pulse=nein"},
        {with(BlockKind::weeklyTimer, {{"d1", 127}, {"d2", 64}}), "d1=Mo,Di,Mi,Do,Fr,Sa,So"},
        {ref, "ref=→B003 err=ZD/OF autoRst=nein"},
        {with(BlockKind::mathError, {{"ref", 2.5}, {"err", 7}}), "ref=2,5 err=7.0 autoRst=nein"},
        {with(BlockKind::mathError, {{"err", -1}}), "err=-1.0"},
        {with(BlockKind::mathError, {{"err", 100000}}), "err=100000.0"},
        {with(BlockKind::mathError, {{"err", -2.5}}), "err=-2.5"},
        {with(BlockKind::mathError, {{"err", 1e16}}), "err=1e+16"},
        {with(BlockKind::mathError, {{"err", 1.9}}), "err=OF (Überlauf)"},
        {with(BlockKind::yearlyTimer, {{"onD", 20260315}}), "onD=20260315"},
        {with(BlockKind::input, {{"freq", 0.1236}}), "mode=Schalter freq=0,124"},
        {with(BlockKind::and_, {}), ""},
    };
    for (const auto& c : cases) {
        const std::string text = paramText(c.block);
        if (c.expected.empty()) EXPECT_EQ(text, "");
        else EXPECT_NE(text.find(c.expected), std::string::npos) << text << "\n  wanted: " << c.expected;
    }
}

TEST(Describe, HostilePlanGivesText) {
    constexpr double kHuge = 1e300;
    DiagramBuilder b;
    const auto gate = b.add(BlockKind::and_, 1, kHuge, kNaN);
    b.last().negated = {-5, 1, std::numeric_limits<std::int64_t>::max()};
    b.add(BlockKind::weeklyTimer, 2, -kHuge, std::numeric_limits<double>::infinity());
    b.last().params = {{"d1", kNaN}, {"on1", kNaN}, {"off1", kHuge}, {"d2", -kHuge}};
    b.add(BlockKind::mathError, 3);
    b.last().params["err"] = kNaN;
    b.last().refs["ref"] = std::numeric_limits<std::int64_t>::min();
    b.add(BlockKind::and_, 4);
    b.last().id = gate;  // a duplicate id
    b.add(BlockKind::mathError, 5);
    b.last().params["err"] = kHuge;
    const Uuid missing = Uuid::random();
    b.wire(gate, 0, missing, 0).wire(missing, 0, gate, 0);
    b.wire(gate, std::numeric_limits<std::int64_t>::max(), gate, -1);
    const auto text = describe(b.diagram());
    EXPECT_NE(text.find("B001  and (UND) @ ?,?  negiert: -4,2,9223372036854775807  offen: 2,3,4"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("@ ?,?  [d1=? on1=? off1=? d2=?"), std::string::npos) << text;
    EXPECT_NE(text.find("[ref=→B-9223372036854775808 err=nan"), std::string::npos) << text;
    EXPECT_NE(text.find("err=1e+300"), std::string::npos) << text;
    // Only the wire with both ends present has a line; its pin numbers are the stored ones plus one.
    EXPECT_NE(text.find("Eingang):\n  B001.9223372036854775807 → B001.0"), std::string::npos) << text;
}

TEST(Describe, OverlapHintCountsUnroutedWires) {
    DiagramBuilder b;
    // Off-grid pins cannot be routed on the grid.
    const auto i1 = b.add(BlockKind::input, 1, 81, 81);
    const auto i2 = b.add(BlockKind::input, 2, 81, 161);
    const auto q1 = b.add(BlockKind::output, 1, 403, 83);
    const auto q2 = b.add(BlockKind::output, 2, 403, 163);
    b.wire(i1, 0, q1, 0).wire(i2, 0, q2, 0);
    const auto unrouted = Router::route(b.diagram(), {}, {}).unrouted;
    ASSERT_EQ(unrouted, 2);
    const auto text = describe(b.diagram());
    const std::string hint = "  I2.Q → Q2.in\n\nHinweis: 2 Leitung(en) überlappen (Werkzeug `anordnen`).";
    ASSERT_GE(text.size(), hint.size());
    EXPECT_EQ(text.substr(text.size() - hint.size()), hint);

    DiagramBuilder clean;
    const auto a = clean.add(BlockKind::input, 1, 80, 80);
    const auto z = clean.add(BlockKind::output, 1, 400, 80);
    clean.wire(a, 0, z, 0);
    EXPECT_EQ(describe(clean.diagram()).find("Hinweis"), std::string::npos);
}

}  // namespace
}  // namespace gatterbau::mcp
