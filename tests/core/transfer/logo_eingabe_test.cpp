/*
 * Covers the module that turns a circuit diagram into a numbered guide for typing it in at the
 * device. erstellen walks from each wired terminal back through its inputs and gives sections of
 * typed steps, warnings and the map from plan names to device numbers; text renders one step, and
 * markdown the whole guide. The first tests take the texts alone, for steps, times and parameters.
 * The later ones build plans with DiagramBuilder and compare the resulting steps, so the order in
 * which blocks are added matters in several of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <unordered_set>

#include "support/diagram_builder.hpp"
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
        // The list's characters are cut off the label: a mark with its base, a malformed byte alone.
        {Klemme{"A\u03087", "A"}, "Mit ▲/▼ die Liste „A“ wählen, ► zur Nummer, ▲/▼ bis A7, OK."},
        {Klemme{"\xE2\x96" "7", "\xE2\x96"},
         "Mit ▲/▼ die Liste „\xE2\x96“ wählen, ► zur Nummer, ▲/▼ bis \xE2\x96" "7, OK."},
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
    // Five steps, four distinct: the second Text is a duplicate, while Hinweis against Text, and
    // Negieren against Eingang, have equal contents and differ by their case alone.
    const std::unordered_set<Schritt> set = {Text{"a"}, Hinweis{"a"}, Text{"a"}, Eingang{1, "a"}, Negieren{1, "a"}};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(std::hash<Abschnitt>{}({"T", {Text{"a"}}}), std::hash<Abschnitt>{}({"T", {Text{"a"}}}));
}

TEST(LogoEingabe, ZeitSwitchesRangeAtOneHundredAndSixThousandSeconds) {
    // The unit is chosen from the raw value, and rounding comes after. 99.999 is below 100, so it
    // stays in seconds and its 10000 hundredths show as 100:00s, while 100 itself is 01:40m.
    // Likewise 5999.6 gives 100:00m and 6000 gives 01:40h. Halves round away from zero: 150.5 s
    // becomes 151 s, or 02:31m. Hours stop at 99 while the minutes still count, so 400000 s, which
    // is 6667 minutes or 111 h 7 min, shows 99:07h. Values that are not finite or far too large
    // give a question mark.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00s"},        {1.5, "01:50s"},      {0.004, "00:00s"},    {0.006, "00:01s"},
        {99.994, "99:99s"},   {99.999, "100:00s"},  {100, "01:40m"},      {150, "02:30m"},
        {5999.4, "99:59m"},   {5999.6, "100:00m"},  {6000, "01:40h"},     {7200, "02:00h"},
        {7229, "02:00h"},     {7231, "02:01h"},     {359999, "99:00h"},   {400000, "99:07h"},
        {150.5, "02:31m"},    {6030, "01:41h"},     {-0.125, "00:-13s"},
        {-1.5, "-1:-50s"},    {kNan, "?"},          {kInf, "?"},          {-kInf, "?"},
        {1e300, "?"},         {-1e300, "?"},
    };
    for (const auto& [seconds, line] : cases) EXPECT_EQ(zeit(seconds), line) << seconds;
}

TEST(LogoEingabe, ParamTextPerParameterType) {
    // Fractions are treated by parameter type: the counter's On goes to the nearest whole number,
    // 2.5 to 3, while a choice is cut towards zero, -1.5 to -1, and a choice without a matching
    // option shows its number. A switch that is off gives no line at all. Weekdays are bits from
    // Monday up, so 96 is 32 + 64, Saturday and Sunday. A date is year, month and day in decimal
    // digits, so 315 is year 0, month 3, day 15.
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
        {BlockKind::netInput, "freq", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Block block(c.kind, 0, 0, 1);
        // Without a value no entry is set here, so the line has to show the catalogue's initial,
        // as in A = 1,00.
        if (c.value) block.params[c.key] = *c.value;
        // A placeholder, overwritten by the catalogue's row with the same key, which brings the
        // real label, type and initial.
        ParamSpec spec{c.key, "?", ParamType::toggle(), 0};
        for (const auto& row : info(c.kind).params)
            if (row.key == c.key) spec = row;
        EXPECT_EQ(paramText(block, spec), c.line) << rawValue(c.kind) << " " << c.key;
    }
}

TEST(LogoEingabe, DeviceNamesForFunctionBlocksAndListsForTerminals) {
    int named = 0;
    for (BlockKind kind : allBlockKinds()) {
        // Connectors are picked from a list and have no name here; any other kind must have one.
        EXPECT_EQ(logoName(kind).has_value(), !info(kind).isConnector()) << rawValue(kind);
        named += logoName(kind).has_value();
    }
    // The count equals the rows in the table below, so that table names every function block; a
    // new one needs a row there and a higher number here.
    EXPECT_EQ(named, 44);
    using K = BlockKind;
    const std::pair<BlockKind, const char*> names[] = {
        {K::and_, "AND"}, {K::andEdge, "AND (Flanke)"}, {K::nand, "NAND"}, {K::nandEdge, "NAND (Flanke)"},
        {K::or_, "OR"}, {K::nor, "NOR"}, {K::xor_, "XOR"}, {K::not_, "NOT"},
        {K::onDelay, "On-delay"}, {K::offDelay, "Off-delay"}, {K::onOffDelay, "On-/off-delay"},
        {K::retentiveOnDelay, "Retentive on-delay"}, {K::intervalRelay, "Wiping relay"},
        {K::edgeIntervalRelay, "Edge-triggered wiping relay"}, {K::asyncPulse, "Asynchronous pulse generator"},
        {K::randomGenerator, "Random generator"}, {K::stairwell, "Stairway lighting switch"},
        {K::multiSwitch, "Multiple function switch"}, {K::weeklyTimer, "Weekly timer"},
        {K::yearlyTimer, "Yearly timer"}, {K::astroClock, "Astronomical clock"}, {K::stopwatch, "Stopwatch"},
        {K::upDownCounter, "Up/down counter"}, {K::hoursCounter, "Hours counter"},
        {K::frequencyTrigger, "Threshold trigger"}, {K::analogThreshold, "Analog threshold trigger"},
        {K::analogDiffTrigger, "Analog differential trigger"}, {K::analogComparator, "Analog comparator"},
        {K::analogWatchdog, "Analog watchdog"}, {K::analogAmplifier, "Analog amplifier"},
        {K::pwm, "Pulse width modulator (PWM)"}, {K::analogMath, "Mathematic instruction"},
        {K::mathError, "Mathematic instruction error detection"}, {K::analogMux, "Analog multiplexer"},
        {K::analogRamp, "Analog ramp"}, {K::piController, "PI controller"}, {K::analogFilter, "Analog filter"},
        {K::maxMin, "Max/Min"}, {K::average, "Average value"}, {K::latchingRelay, "Latching relay"},
        {K::pulseRelay, "Pulse relay"}, {K::messageText, "Message texts"}, {K::softkey, "Softkey"},
        {K::shiftRegister, "Shift register"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(logoName(kind), name) << rawValue(kind);

    // The question mark for and_ is the answer for a kind that is no terminal.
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
    // Both names already equal their device numbers, so the guide ends without a table of block
    // numbers.
    anleitung.nummern = {{"B100", 100}, {"B3", 3}};
    // Numbers run on across the sections instead of starting again in each, and a note takes a
    // number like any other step.
    EXPECT_EQ(markdown(anleitung, ""),
              "# Schaltplan – Eingabe an der LOGO! 8\n\n"
              "Nach dem Siemens-Handbuch (Kap. 3.7): vom Ausgang zum Eingang. Die LOGO! vergibt die "
              "Blocknummern in Eingabereihenfolge.\n\n"
              "## Eins\n1. a\n2. b\n3. c\n4. d\n\n"
              "## Zwei\n5. e\n6. f\n7. Hinweis: g\n");
    EXPECT_EQ(markdown(Anleitung{}, "Leer"),
              "# Leer – Eingabe an der LOGO! 8\n\nNach dem Siemens-Handbuch (Kap. 3.7): vom Ausgang zum Eingang. "
              "Die LOGO! vergibt die Blocknummern in Eingabereihenfolge.\n");

    // Only names that differ are listed: B001 is B1 and B020 is B2 on the device, while B100 keeps
    // its number and is left out.
    anleitung.nummern = {{"B100", 100}, {"B001", 1}, {"B020", 2}};
    const std::string text = markdown(anleitung, "Tor");
    EXPECT_TRUE(text.starts_with("# Tor – Eingabe an der LOGO! 8\n")) << text;
    EXPECT_TRUE(text.ends_with("7. Hinweis: g\n\n## Blocknummern\nPlan → LOGO!: B001 → B1, B020 → B2")) << text;
}

using testing::DiagramBuilder;

// A terminal of `kind` fed by `from`.
void addSink(DiagramBuilder& plan, BlockKind kind, std::int64_t number, const Uuid& from) {
    const Uuid id = plan.add(kind, number);
    plan.wire(from, 0, id, 0);
}

std::vector<std::string> titles(const Anleitung& anleitung) {
    std::vector<std::string> out;
    for (const auto& abschnitt : anleitung.abschnitte) out.push_back(abschnitt.titel);
    return out;
}

// The steps of the section with this title; empty when there is none.
std::vector<Schritt> steps(const Anleitung& anleitung, std::string_view titel) {
    for (const auto& abschnitt : anleitung.abschnitte)
        if (abschnitt.titel == titel) return abschnitt.schritte;
    return {};
}

// Runs one plan through erstellen and markdown together. The plan brings out each part of the
// guide: a warning, a wired output with a comment, a block that no output reaches, and the number
// table.
TEST(LogoEingabe, GoldenMarkdownOfASmallPlan) {
    DiagramBuilder plan;
    plan.title("Tor");
    const Uuid i1 = plan.add(BlockKind::input, 1);
    const Uuid i2 = plan.add(BlockKind::input, 2);
    const Uuid q1 = plan.add(BlockKind::output, 1);
    // last() is the block added just before, so its settings must follow at once, ahead of the
    // next add.
    plan.last().comment = "Licht";
    const Uuid gate = plan.add(BlockKind::and_, 5);
    // Inputs count from 0, so this is the terminal labelled 2, negated in step 12 after its I2 has
    // been chosen.
    plan.last().negated = {1};
    // Wired to nothing, so it is entered at the free terminal x1, after the gate, and takes device
    // number 2. It still appears in the number table because B002 and B2 are different names.
    plan.add(BlockKind::onDelay, 2);
    plan.last().params["T"] = 1.5;
    // A network terminal that feeds nothing: it brings the warning at the top and no section.
    plan.add(BlockKind::netInput, 1);
    plan.wire(gate, 0, q1, 0).wire(i1, 0, gate, 0).wire(i2, 0, gate, 1);

    const Anleitung anleitung = erstellen(plan.diagram());
    // The number table follows the order of entry, B005 before B002, not the order of the names.
    EXPECT_EQ(markdown(anleitung, plan.diagram().title),
              "# Tor – Eingabe an der LOGO! 8\n"
              "\n"
              "Nach dem Siemens-Handbuch (Kap. 3.7): vom Ausgang zum Eingang. Die LOGO! vergibt die Blocknummern in "
              "Eingabereihenfolge.\n"
              "\n"
              "## Achtung\n"
              "- Netzwerk-Klemmen (NI/NAI/NQ/NAQ) lassen sich am Gerät nicht anlegen (Handbuch 3.7.3) – nur über "
              "LOGO!Soft Comfort.\n"
              "\n"
              "## Vorbereitung\n"
              "1. LOGO! läuft (RUN)? ESC drücken, „Stop“ wählen, OK, „Yes“, OK.\n"
              "2. Altes Programm löschen: Hauptmenü „Program“ ▸ OK ▸ „Clear Prog“ ▸ OK ▸ „Yes“ ▸ OK, dann ESC.\n"
              "3. Hauptmenü: mit ▼ auf „Program“, OK. „Edit Prog“, OK (ggf. Passwort).\n"
              "4. Im Programmfenster OK drücken: Cursor als volles Quadrat. OK – die LOGO! zeigt den ersten "
              "Ausgang.\n"
              "\n"
              "## Ausgang Q1 – Licht\n"
              "5. Mit ▲/▼ den Ausgang Q1 auswählen.\n"
              "6. Cursor mit ◄ bzw. ▲/▼ auf Eingang „In“, OK.\n"
              "7. Mit ▲/▼ „GF“ wählen, OK, OK, dann ▲/▼ bis „AND“, OK. → wird B1 (im Plan B005)\n"
              "8. Cursor mit ◄ bzw. ▲/▼ auf Eingang „1“, OK.\n"
              "9. Mit ▲/▼ die Liste „I“ wählen, ► zur Nummer, ▲/▼ bis I1, OK.\n"
              "10. Cursor mit ◄ bzw. ▲/▼ auf Eingang „2“, OK.\n"
              "11. Mit ▲/▼ die Liste „I“ wählen, ► zur Nummer, ▲/▼ bis I2, OK.\n"
              "12. Eingang „2“ negieren: Cursor darauf, OK, ▲/▼ bis Negation, ESC.\n"
              "13. ► zurück zu Q1.\n"
              "\n"
              "## B002 an offene Klemme x1\n"
              "14. Mit ▲/▼ den Ausgang x1 auswählen.\n"
              "15. Cursor mit ◄ bzw. ▲/▼ auf Eingang „In“, OK.\n"
              "16. Mit ▲/▼ „SF“ wählen, OK, OK, dann ▲/▼ bis „On-delay“, OK. → wird B2 (im Plan B002)\n"
              "17. „Par“ ▸ OK, Wert einstellen: T = 01:50s, OK.\n"
              "18. ► zurück zu x1.\n"
              "\n"
              "## Starten\n"
              "19. ESC bis ins Programmiermenü, ESC ins Hauptmenü.\n"
              "20. Optional auf microSD sichern: „Card“ ▸ „Save Prog -> Card“, OK, ESC. Weitere LOGO!: „Card“ ▸ "
              "„Load Prog <- Card“.\n"
              "21. „Start“ wählen, OK. „Start Program?“ – „Yes“, OK. Die LOGO! läuft (RUN).\n"
              "\n"
              "## Blocknummern\n"
              "Plan → LOGO!: B005 → B1, B002 → B2");
}

TEST(LogoEingabe, EmptyPlanGivesOnlyTheFixedSections) {
    const Anleitung anleitung = erstellen(Diagram{});
    EXPECT_EQ(titles(anleitung), (std::vector<std::string>{"Vorbereitung", "Starten"}));
    // Four steps of preparation and three to start are there even without a block, which is why
    // the first terminal's section is found at index 1.
    EXPECT_EQ(anleitung.abschnitte[0].schritte.size(), 4u);
    EXPECT_EQ(anleitung.abschnitte[1].schritte.size(), 3u);
    EXPECT_TRUE(anleitung.warnungen.empty());
    EXPECT_TRUE(anleitung.nummern.empty());
}

TEST(LogoEingabe, SinksComeByKindThenNumberEachTerminalOnce) {
    DiagramBuilder plan;
    const Uuid in = plan.add(BlockKind::input, 1);
    const Uuid ain = plan.add(BlockKind::analogInput, 1);
    const Uuid in2 = plan.add(BlockKind::input, 2);
    plan.add(BlockKind::output, 1);  // not wired: no section, and Q1 is still free
    // These are added out of order; the sections come as outputs, analog outputs, flags and open
    // terminals, by number within a kind.
    addSink(plan, BlockKind::open, 9, in);
    addSink(plan, BlockKind::flag, 1, in);
    addSink(plan, BlockKind::output, 2, in);
    addSink(plan, BlockKind::output, 1, in);
    addSink(plan, BlockKind::analogOutput, 1, ain);
    addSink(plan, BlockKind::output, 1, in2);  // the second Q1: left out

    const Anleitung anleitung = erstellen(plan.diagram());
    EXPECT_EQ(titles(anleitung), (std::vector<std::string>{"Vorbereitung", "Ausgang Q1", "Ausgang Q2", "Ausgang AQ1",
                                                           "Ausgang M1", "Ausgang X", "Starten"}));
    EXPECT_EQ(anleitung.warnungen, (std::vector<std::string>{
                                       "Q1 ist mehrfach belegt – die LOGO! hat jede Klemme nur einmal; nur die erste "
                                       "Belegung wird eingegeben."}));
    EXPECT_EQ(steps(anleitung, "Ausgang Q1"), (std::vector<Schritt>{Ausgang{"Q1"}, Eingang{0, "In"}, Klemme{"I1", "I"}}));
    EXPECT_EQ(steps(anleitung, "Ausgang AQ1"),
              (std::vector<Schritt>{Ausgang{"AQ1"}, Eingang{0, "In"}, Klemme{"AI1", "AI"}}));
}

TEST(LogoEingabe, BlocksAreNumberedInEntryOrderAndReusedLater) {
    DiagramBuilder plan;
    const Uuid q1 = plan.add(BlockKind::output, 1);
    const Uuid q2 = plan.add(BlockKind::output, 2);
    const Uuid gate = plan.add(BlockKind::and_, 7);
    const Uuid either = plan.add(BlockKind::or_, 3);
    const Uuid delay = plan.add(BlockKind::onDelay, 1);
    // Switched off it would give no step; switched on, it adds a second Parameter step after T.
    plan.last().params["rem"] = 1;
    const Uuid i1 = plan.add(BlockKind::input, 1);
    const Uuid hi = plan.add(BlockKind::high);
    plan.wire(gate, 0, q1, 0).wire(either, 0, gate, 0).wire(delay, 0, gate, 1);
    // Input 0 of the OR stays unwired and so gets no step; its entry begins at input 1, the
    // terminal labelled 2.
    plan.wire(i1, 0, either, 1).wire(hi, 0, delay, 0).wire(either, 0, q2, 0);

    const Anleitung anleitung = erstellen(plan.diagram());
    // The walk finishes one input completely before the next. The AND becomes B1, the OR on its
    // first input B2 and the delay on its second input B3, whatever their plan numbers 7, 3 and 1.
    // A new block sets its parameters before its inputs are followed, and Zurueck names the block
    // or terminal one level up.
    EXPECT_EQ(steps(anleitung, "Ausgang Q1"),
              (std::vector<Schritt>{
                  Ausgang{"Q1"}, Eingang{0, "In"},
                  NeuerBlock{"GF", "AND", BlockKind::and_, 1, "B007"},
                  Eingang{0, "1"}, NeuerBlock{"GF", "OR", BlockKind::or_, 2, "B003"},
                  Eingang{1, "2"}, Klemme{"I1", "I"}, Zurueck{"B1"},
                  Eingang{1, "2"}, NeuerBlock{"SF", "On-delay", BlockKind::onDelay, 3, "B001"},
                  Parameter{"T", "T = 03:00s"}, Parameter{"rem", "Remanenz: R (ein)"},
                  Eingang{0, "Trg"}, Klemme{"hi", "hi"}, Zurueck{"B1"},
                  Zurueck{"Q1"},
              }));
    // The OR already has number 2, so it is picked from the block list and its inputs are not
    // entered again.
    EXPECT_EQ(steps(anleitung, "Ausgang Q2"), (std::vector<Schritt>{Ausgang{"Q2"}, Eingang{0, "In"}, Vorhanden{2, "B003"}}));
    EXPECT_EQ(anleitung.nummern, (std::map<std::string, std::int64_t>{{"B007", 1}, {"B003", 2}, {"B001", 3}}));
    EXPECT_TRUE(anleitung.warnungen.empty());
}

TEST(LogoEingabe, NegatedInputsAreNegatedAfterWhatFeedsThem) {
    DiagramBuilder plan;
    const Uuid q1 = plan.add(BlockKind::output, 1);
    const Uuid gate = plan.add(BlockKind::nand, 1);
    // Counted from 0, these are the inputs labelled 1 and 3. The middle one, neither wired nor
    // negated, gets no step.
    plan.last().negated = {0, 2};
    const Uuid inverter = plan.add(BlockKind::not_, 2);
    const Uuid i1 = plan.add(BlockKind::input, 1);
    plan.wire(gate, 0, q1, 0).wire(inverter, 0, gate, 0).wire(i1, 0, inverter, 0);

    // Negieren for the first input follows Zurueck B1, when the whole branch behind that input is
    // entered and the cursor is at the NAND again.
    EXPECT_EQ(steps(erstellen(plan.diagram()), "Ausgang Q1"),
              (std::vector<Schritt>{
                  Ausgang{"Q1"}, Eingang{0, "In"},
                  NeuerBlock{"GF", "NAND", BlockKind::nand, 1, "B001"},
                  Eingang{0, "1"}, NeuerBlock{"GF", "NOT", BlockKind::not_, 2, "B002"},
                  Eingang{0, "1"}, Klemme{"I1", "I"}, Zurueck{"B1"},
                  Negieren{0, "1"},
                  Eingang{2, "3"}, Negieren{2, "3"},  // negated but not wired
                  Zurueck{"Q1"},
              }));
}

TEST(LogoEingabe, FeedbackIsWarnedAndEnteredAsAReference) {
    DiagramBuilder plan;
    const Uuid q1 = plan.add(BlockKind::output, 1);
    const Uuid a = plan.add(BlockKind::or_, 1);
    const Uuid b = plan.add(BlockKind::and_, 2);
    // The two blocks feed each other. The walk ends because a block has its number from the moment
    // it is inserted, before its inputs are followed, so meeting B001 again gives Vorhanden 1
    // instead of another new block.
    plan.wire(a, 0, q1, 0).wire(b, 0, a, 0).wire(a, 0, b, 0);

    const Anleitung anleitung = erstellen(plan.diagram());
    EXPECT_EQ(steps(anleitung, "Ausgang Q1"),
              (std::vector<Schritt>{
                  Ausgang{"Q1"}, Eingang{0, "In"}, NeuerBlock{"GF", "OR", BlockKind::or_, 1, "B001"},
                  Eingang{0, "1"}, NeuerBlock{"GF", "AND", BlockKind::and_, 2, "B002"},
                  Eingang{0, "1"}, Vorhanden{1, "B001"}, Zurueck{"B1"}, Zurueck{"Q1"},
              }));
    EXPECT_EQ(anleitung.warnungen, (std::vector<std::string>{
                                       "Rückkopplung an B001: Die LOGO! erlaubt keine Verbindung zurück in denselben "
                                       "Pfad – über einen Merker (M) führen."}));
}

TEST(LogoEingabe, UnreachedBlocksGoToOpenTerminalsAfterTheHighest) {
    // B002 feeds B001; whichever of them the plan lists first starts the first section.
    const struct {
        bool fedFirst;
        std::vector<std::string> titles;
        std::vector<Schritt> lastSection;
    } cases[] = {
        {true,
         {"Vorbereitung", "B001 an offene Klemme x4", "Starten"},
         {Ausgang{"x4"}, Eingang{0, "In"}, NeuerBlock{"GF", "NOT", BlockKind::not_, 1, "B001"}, Eingang{0, "1"},
          NeuerBlock{"GF", "NOT", BlockKind::not_, 2, "B002"}, Zurueck{"B1"}, Zurueck{"x4"}}},
        {false,
         {"Vorbereitung", "B002 an offene Klemme x4", "B001 an offene Klemme x5", "Starten"},
         {Ausgang{"x5"}, Eingang{0, "In"}, NeuerBlock{"GF", "NOT", BlockKind::not_, 2, "B001"}, Eingang{0, "1"},
          Vorhanden{1, "B002"}, Zurueck{"x5"}}},
    };
    for (const auto& c : cases) {
        DiagramBuilder plan;
        // Open terminals in the plan count even when nothing feeds them: 3 is the highest, so the
        // first new one is x4.
        plan.add(BlockKind::open, 3);
        plan.add(BlockKind::open, 1);
        Uuid fed, feeding;
        // The order in the plan decides. With B001 first, its section pulls in B002 and nothing is
        // left over; with B002 first, that block is entered at x4 and B001 then needs x5, where
        // B002 is only referred to.
        if (c.fedFirst) {
            fed = plan.add(BlockKind::not_, 1);
            feeding = plan.add(BlockKind::not_, 2);
        } else {
            feeding = plan.add(BlockKind::not_, 2);
            fed = plan.add(BlockKind::not_, 1);
        }
        plan.wire(feeding, 0, fed, 0);

        const Anleitung anleitung = erstellen(plan.diagram());
        EXPECT_EQ(titles(anleitung), c.titles) << c.fedFirst;
        // The last title is Starten, so the one before it belongs to the last block section.
        EXPECT_EQ(steps(anleitung, c.titles[c.titles.size() - 2]), c.lastSection) << c.fedFirst;
        EXPECT_TRUE(anleitung.warnungen.empty()) << c.fedFirst;
    }
}

TEST(LogoEingabe, ReferencesNameTheEnteredTargetAndMessageTextsGetANote) {
    DiagramBuilder plan;
    // Adds a block whose parameter ref points to another by its plan number, and returns its id
    // for wiring.
    const auto referring = [&](std::int64_t number, std::int64_t target) {
        const Uuid id = plan.add(BlockKind::mathError, number);
        plan.last().refs["ref"] = target;
        return id;
    };
    addSink(plan, BlockKind::output, 1, referring(8, 12));  // before its target is entered
    addSink(plan, BlockKind::output, 2, plan.add(BlockKind::analogMath, 12));
    addSink(plan, BlockKind::output, 3, referring(9, 12));  // after it
    addSink(plan, BlockKind::output, 4, referring(10, 3));  // only a terminal carries number 3
    const Uuid message = plan.add(BlockKind::messageText, 11);
    plan.last().text = "Pumpe\nläuft";
    addSink(plan, BlockKind::flag, 1, message);

    const Anleitung anleitung = erstellen(plan.diagram());
    // Picks the reference parameter and the notes out of a section and drops its other steps.
    const auto refAndNote = [&](std::string_view titel) {
        std::vector<std::string> out;
        for (const auto& s : steps(anleitung, titel)) {
            if (const auto* p = std::get_if<Parameter>(&s); p && p->key == "ref") out.push_back(p->text);
            if (const auto* h = std::get_if<Hinweis>(&s)) out.push_back(h->text);
        }
        return out;
    };
    // A target has a device number only once it is entered: in Q1 it is still unknown and shown as
    // B?, in Q3 it is B2, since the first referring block took 1. Number 3 belongs to no function
    // block, so Q4 shows the plan number as it stands.
    EXPECT_EQ(refAndNote("Ausgang Q1"), std::vector<std::string>{"Referenz auf B? (Plan B012)"});
    EXPECT_EQ(refAndNote("Ausgang Q3"), std::vector<std::string>{"Referenz auf B2 (Plan B012)"});
    EXPECT_EQ(refAndNote("Ausgang Q4"), std::vector<std::string>{"Referenz auf B3"});
    EXPECT_EQ(refAndNote("Ausgang M1"),
              std::vector<std::string>{"Meldetext im Parameterfenster zeichenweise eingeben: „Pumpe ⏎ läuft“"});
    // The other parameters of a referring block are set as usual.
    EXPECT_EQ(steps(anleitung, "Ausgang Q3")[4], Schritt(Parameter{"err", "Fehler = ZD/OF"}));
    const std::string warning =
        " ist eine Parameter-Referenz – am Gerät nur auswählbar, wenn der Zielblock schon eingegeben ist.";
    // Each referring block gives a warning, even B009, whose target is already entered by then.
    EXPECT_EQ(anleitung.warnungen,
              (std::vector<std::string>{"B008.ref" + warning, "B009.ref" + warning, "B010.ref" + warning}));
}

TEST(LogoEingabe, NetworkTerminalsAreWarnedOnce) {
    DiagramBuilder plan;
    plan.add(BlockKind::netInput, 1);
    plan.add(BlockKind::netAnalogOutput, 1);
    EXPECT_EQ(erstellen(plan.diagram()).warnungen,
              (std::vector<std::string>{"Netzwerk-Klemmen (NI/NAI/NQ/NAQ) lassen sich am Gerät nicht anlegen "
                                        "(Handbuch 3.7.3) – nur über LOGO!Soft Comfort."}));
}

TEST(LogoEingabe, MoreThanFourHundredBlocksDoNotFitTheDevice) {
    // Both sides of the limit: 400 passes without a warning, while 401 adds one and is still
    // numbered and entered in full.
    for (const int count : {400, 401}) {
        DiagramBuilder plan;
        for (int i = 1; i <= count; ++i) plan.add(BlockKind::and_, i);
        const Anleitung anleitung = erstellen(plan.diagram());
        EXPECT_EQ(anleitung.nummern.size(), static_cast<std::size_t>(count));
        // Each gate is wired to nothing and so gets a section of its own; the 2 are Vorbereitung
        // and Starten.
        EXPECT_EQ(anleitung.abschnitte.size(), static_cast<std::size_t>(count) + 2);
        const std::vector<std::string> expected =
            count > 400 ? std::vector<std::string>{"Mehr als 400 Funktionsblöcke – passt nicht in eine LOGO! 8."}
                        : std::vector<std::string>{};
        EXPECT_EQ(anleitung.warnungen, expected) << count;
    }
}

TEST(LogoEingabe, InputFedByAMissingBlockGetsOnlyItsCursorStep) {
    DiagramBuilder plan;
    const Uuid q1 = plan.add(BlockKind::output, 1);
    const Uuid gone = plan.add(BlockKind::input, 1);
    plan.wire(gone, 0, q1, 0);
    Diagram diagram = plan.diagram();
    // Removes the input, second in the list, but leaves its wire, which now starts at a block that
    // does not exist.
    diagram.blocks.erase(diagram.blocks.begin() + 1);
    EXPECT_EQ(steps(erstellen(diagram), "Ausgang Q1"), (std::vector<Schritt>{Ausgang{"Q1"}, Eingang{0, "In"}}));
}

TEST(LogoEingabe, AChainOfAHundredThousandBlocksIsEnteredWhole) {
    constexpr std::int64_t count = 100'000;
    DiagramBuilder plan;
    const Uuid q1 = plan.add(BlockKind::output, 1);
    Uuid fed = q1;
    // fed is the block whose input is still open, so each NOT feeds the one added before it and
    // the highest number lies deepest.
    for (std::int64_t i = 1; i <= count; ++i) {
        const Uuid inverter = plan.add(BlockKind::not_, i);
        plan.wire(inverter, 0, fed, 0);
        fed = inverter;
    }
    const Uuid i1 = plan.add(BlockKind::input, 1);
    plan.wire(i1, 0, fed, 0);

    const Anleitung anleitung = erstellen(plan.diagram());
    const auto& section = anleitung.abschnitte.at(1).schritte;
    // Per block: insert, its input, and back; the terminal ends the chain.
    ASSERT_EQ(section.size(), static_cast<std::size_t>(3 * count + 3));
    EXPECT_EQ(section[2], Schritt(NeuerBlock{"GF", "NOT", BlockKind::not_, 1, "B001"}));
    // Two opening steps and two per block come before the terminal; from there on only Zurueck
    // follows.
    EXPECT_EQ(section[2 * count + 2], Schritt(Klemme{"I1", "I"}));
    // The first return leaves the innermost block, B100000, for the one it feeds.
    EXPECT_EQ(section[2 * count + 3], Schritt(Zurueck{"B99999"}));
    EXPECT_EQ(section.back(), Schritt(Zurueck{"Q1"}));
    EXPECT_EQ(anleitung.nummern.at("B100000"), count);
    EXPECT_EQ(anleitung.warnungen,
              std::vector<std::string>{"Mehr als 400 Funktionsblöcke – passt nicht in eine LOGO! 8."});
}

}  // namespace
}  // namespace gatterbau::LogoEingabe
