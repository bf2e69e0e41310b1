#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <unordered_set>

#include "transfer/logo_eingabe.hpp"

namespace gatterbau::LogoEingabe {

// Failures show a step by its line.
void PrintTo(const Schritt& schritt, std::ostream* out) { *out << text(schritt); }

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

TEST(LogoEingabe, EachStepKindHasItsLine) {
    const std::pair<Schritt, const char*> cases[] = {
        {Text{"OK drücken."}, "OK drücken."},
        {Ausgang{"Q1"}, "Mit ▲/▼ den Ausgang Q1 auswählen."},
        {Eingang{1, "Trg"}, "Cursor mit ◄ bzw. ▲/▼ auf Eingang „Trg“, OK."},
        {Klemme{"I3", "I"}, "Mit ▲/▼ die Liste „I“ wählen, ► zur Nummer, ▲/▼ bis I3, OK."},
        {Klemme{"AI2", "AI"}, "Mit ▲/▼ die Liste „AI“ wählen, ► zur Nummer, ▲/▼ bis AI2, OK."},
        {Klemme{"C◄", "C"}, "Mit ▲/▼ die Liste „C“ wählen, ► zur Nummer, ▲/▼ bis C◄, OK."},
        {Klemme{"hi", "hi"}, "Mit ▲/▼ „hi“ wählen, OK."},
        {Klemme{"lo", "lo"}, "Mit ▲/▼ „lo“ wählen, OK."},
        {Klemme{"X", "x"}, "Mit ▲/▼ „x“ wählen, OK."},
        {NeuerBlock{"SF", "On-delay", BlockKind::onDelay, 3, "B001"},
         "Mit ▲/▼ „SF“ wählen, OK, OK, dann ▲/▼ bis „On-delay“, OK. → wird B3 (im Plan B001)"},
        {NeuerBlock{"SF", "On-delay", BlockKind::onDelay, 3, "B3"},
         "Mit ▲/▼ „SF“ wählen, OK, OK, dann ▲/▼ bis „On-delay“, OK. → wird B3"},
        {Vorhanden{2, "B007"}, "Mit ▲/▼ die Blockliste „B“ wählen, ► zur Nummer, ▲/▼ bis B2 (Plan B007), OK."},
        {Vorhanden{2, "B2"}, "Mit ▲/▼ die Blockliste „B“ wählen, ► zur Nummer, ▲/▼ bis B2, OK."},
        {Parameter{"T", "T = 03:00s"}, "„Par“ ▸ OK, Wert einstellen: T = 03:00s, OK."},
        {Negieren{0, "1"}, "Eingang „1“ negieren: Cursor darauf, OK, ▲/▼ bis Negation, ESC."},
        {Zurueck{"B4"}, "► zurück zu B4."},
        {Hinweis{"Achtung"}, "Hinweis: Achtung"},
    };
    for (const auto& [schritt, line] : cases) EXPECT_EQ(text(schritt), line);
}

TEST(LogoEingabe, StepsHashByCaseAndPayload) {
    const std::unordered_set<Schritt> set = {Text{"a"}, Hinweis{"a"}, Text{"a"}, Eingang{1, "a"}, Negieren{1, "a"}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(std::hash<Abschnitt>{}({"T", {Text{"a"}}}), std::hash<Abschnitt>{}({"T", {Text{"a"}}}));
}

TEST(LogoEingabe, ZeitSwitchesRangeAtOneHundredAndSixThousandSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00s"},        {1.5, "01:50s"},      {0.004, "00:00s"},    {0.006, "00:01s"},
        {99.994, "99:99s"},   {99.999, "100:00s"},  {100, "01:40m"},      {150, "02:30m"},
        {5999.4, "99:59m"},   {5999.6, "100:00m"},  {6000, "01:40h"},     {7200, "02:00h"},
        {7229, "02:00h"},     {7231, "02:01h"},     {359999, "99:00h"},   {400000, "99:07h"},
        {-1.5, "-1:-50s"},    {kNan, "?"},          {kInf, "?"},          {-kInf, "?"},
        {1e300, "?"},         {-1e300, "?"},
    };
    for (const auto& [seconds, line] : cases) EXPECT_EQ(zeit(seconds), line) << seconds;
}

TEST(LogoEingabe, ParamTextPerParameterType) {
    const struct {
        BlockKind kind;
        const char* key;
        std::optional<double> value;  // none: the catalogue's initial
        std::optional<std::string> line;
    } cases[] = {
        {BlockKind::upDownCounter, "On", 2.5, "On = 3"},
        {BlockKind::upDownCounter, "On", kNan, "On = ?"},
        {BlockKind::analogAmplifier, "A", {}, "A = 1,00"},
        {BlockKind::astroClock, "lat", -3.5, "lat = -3,50"},
        {BlockKind::astroClock, "lat", kInf, "lat = ?"},
        {BlockKind::analogMath, "pr1", {}, "Priorität 1 = Hoch"},
        {BlockKind::analogMath, "pr1", 7, "Priorität 1 = 7"},
        {BlockKind::analogMath, "pr1", -1.5, "Priorität 1 = -1"},
        {BlockKind::onDelay, "T", 1.5, "T = 01:50s"},
        {BlockKind::onDelay, "rem", 1, "Remanenz: R (ein)"},
        {BlockKind::onDelay, "rem", 0, std::nullopt},
        {BlockKind::yearlyTimer, "monthly", 1, "Monatlich: ein"},
        {BlockKind::yearlyTimer, "monthly", 0, std::nullopt},
        {BlockKind::weeklyTimer, "d1", {}, "Nocken 1: Tage: D=MTWTF--"},
        {BlockKind::weeklyTimer, "d1", 96, "Nocken 1: Tage: D=-----SS"},
        {BlockKind::weeklyTimer, "d1", kNan, "Nocken 1: Tage: D=?"},
        {BlockKind::weeklyTimer, "on1", {}, "Nocken 1: Ein = 06:00"},
        {BlockKind::weeklyTimer, "on2", {}, "Nocken 2: Ein = --:--"},
        {BlockKind::yearlyTimer, "onD", 20240315, "Einschaltdatum = 2024-03-15"},
        {BlockKind::yearlyTimer, "onD", 315, "Einschaltdatum = 0000-03-15"},
        {BlockKind::yearlyTimer, "onD", 1e300, "Einschaltdatum = ?"},
        {BlockKind::mathError, "ref", 3, "Arithmetikblock = B3"},
        // The device shows no parameters of these terminals.
        {BlockKind::input, "freq", {}, std::nullopt},
        {BlockKind::shiftBit, "reg", {}, std::nullopt},
        {BlockKind::netInput, "x", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Block block(c.kind, 0, 0, 1);
        if (c.value) block.params[c.key] = *c.value;
        ParamSpec spec{c.key, "?", ParamType::toggle(), 0};
        for (const auto& row : info(c.kind).params)
            if (row.key == c.key) spec = row;
        EXPECT_EQ(paramText(block, spec), c.line) << rawValue(c.kind) << " " << c.key;
    }
}

TEST(LogoEingabe, DeviceNamesForFunctionBlocksAndListsForTerminals) {
    int named = 0;
    for (BlockKind kind : allBlockKinds()) {
        EXPECT_EQ(logoName(kind).has_value(), !info(kind).isConnector()) << rawValue(kind);
        named += logoName(kind).has_value();
    }
    EXPECT_EQ(named, 44);
    EXPECT_EQ(logoName(BlockKind::andEdge), "AND (Flanke)");
    EXPECT_EQ(logoName(BlockKind::intervalRelay), "Wiping relay");
    EXPECT_EQ(logoName(BlockKind::shiftRegister), "Shift register");

    const std::pair<BlockKind, const char*> lists[] = {
        {BlockKind::high, "hi"},      {BlockKind::low, "lo"},        {BlockKind::open, "x"},
        {BlockKind::input, "I"},      {BlockKind::analogFlag, "AM"}, {BlockKind::cursorKey, "C"},
        {BlockKind::netAnalogInput, "NAI"}, {BlockKind::and_, "?"},
    };
    for (const auto& [kind, list] : lists) EXPECT_EQ(liste(Block(kind, 0, 0, 1)), list) << rawValue(kind);
}

TEST(LogoEingabe, MarkdownNumbersStepsThroughTheWholeGuide) {
    Anleitung anleitung;
    anleitung.abschnitte = {{"Eins", {Text{"a"}, Text{"b"}, Text{"c"}, Text{"d"}}},
                            {"Zwei", {Text{"e"}, Text{"f"}, Hinweis{"g"}}}};
    anleitung.nummern = {{"B100", 100}, {"B3", 3}};
    EXPECT_EQ(markdown(anleitung, ""),
              "# Schaltplan – Eingabe an der LOGO! 8\n\n"
              "Nach dem Siemens-Handbuch (Kap. 3.7): vom Ausgang zum Eingang. Die LOGO! vergibt die "
              "Blocknummern in Eingabereihenfolge.\n\n"
              "## Eins\n1. a\n2. b\n3. c\n4. d\n\n"
              "## Zwei\n5. e\n6. f\n7. Hinweis: g\n\n");

    anleitung.nummern = {{"B100", 100}, {"B001", 1}, {"B020", 2}};
    const std::string text = markdown(anleitung, "Tor");
    EXPECT_TRUE(text.starts_with("# Tor – Eingabe an der LOGO! 8\n")) << text;
    EXPECT_TRUE(text.ends_with("7. Hinweis: g\n\n## Blocknummern\nPlan → LOGO!: B001 → B1, B020 → B2")) << text;
}

}  // namespace
}  // namespace gatterbau::LogoEingabe
