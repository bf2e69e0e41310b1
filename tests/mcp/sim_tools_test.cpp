/*
 * Tests the simulation tool, which runs a saved plan through a script of steps and reports the
 * observed values as text. Most tests go through the McpSimulate fixture: it saves a plan, calls
 * simulate with a fixed start clock and time zone, and compares the report line by line or the
 * text of the Fehler thrown. The reading of start clocks is tested apart from that, through
 * readClock and small calendars whose offset changes once. Two tests call simulieren, the entry
 * that takes nothing but the tool's arguments. Expected texts use the report's German form, with
 * decimal commas.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "plan_folder.hpp"
#include "sim_script.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "support/sim_clock.hpp"
#include "tool_table.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using gatterbau::testing::at;
using gatterbau::testing::DiagramBuilder;
using gatterbau::testing::errorOf;
using namespace std::chrono_literals;

// Central European time without daylight saving: 06:00 on the wall is 05:00 UTC.
std::shared_ptr<const Calendar> cet() { return Calendar::fixedOffset(1h); }

// The start clock when no "uhr" form matches: 2 January 2030, 04:04 on the wall.
const Date kNow = at(2030, 1, 2, 3, 4);

// I1 → Q1, AI1 → AQ1, a switch softkey B001 → Q2, a message B002 that needs acknowledging
// shown while I2 is on, and an on-delay B003 of 3 s on I1.
Diagram plan() {
    // The order of adding matters: reports list Q1, AQ1, Q2 and the error texts list the blocks in
    // this order. last() means the block added most recently, so its params, text and comment must
    // be set before the next add.
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1);
    const Uuid q1 = b.add(BlockKind::output, 1);
    b.wire(i1, 0, q1, 0);
    const Uuid ai1 = b.add(BlockKind::analogInput, 1);
    const Uuid aq1 = b.add(BlockKind::analogOutput, 1);
    b.wire(ai1, 0, aq1, 0);
    const Uuid hi = b.add(BlockKind::high);
    const Uuid sk = b.add(BlockKind::softkey, 1);
    const Uuid q2 = b.add(BlockKind::output, 2);
    b.wire(hi, 0, sk, 0).wire(sk, 0, q2, 0);
    const Uuid i2 = b.add(BlockKind::input, 2);
    const Uuid message = b.add(BlockKind::messageText, 2);
    b.last().params["ackReq"] = 1;
    b.last().text = "Pumpe an\nDruck {AI1}";
    b.wire(i2, 0, message, 0);
    const Uuid delay = b.add(BlockKind::onDelay, 3);
    b.last().comment = "Nachlauf";
    b.wire(i1, 0, delay, 0);
    return b.diagram();
}

// Holds the plan above in a fresh file for each test, and gives short ways to run it: run returns
// the whole report, failure the message of the Fehler it throws, and steps the lines after the
// start line.
class McpSimulate : public testing::PlanFolder {
protected:
    // The base set-up goes first, because file belongs to PlanFolder and the plan is saved there.
    void SetUp() override {
        PlanFolder::SetUp();
        save(plan(), file);
    }

    // The fixed moment and zone keep the report independent of the machine's clock and time zone.
    std::string run(const Json& more) const { return simulate(with(more), kNow, cet()); }
    std::string failure(const Json& more) const {
        return errorOf<Fehler>([&] { run(more); });
    }
    // The report's lines after the start line.
    std::vector<std::string> steps(const Json& script, const Json& more = Json::object()) const {
        // Works on a copy, and an "ablauf" in more would be replaced by script.
        Json all = more;
        all["ablauf"] = script;
        const std::string report = run(all);
        std::vector<std::string> lines;
        std::size_t from = report.find('\n');
        while (from != std::string::npos) {
            const std::size_t next = report.find('\n', from + 1);
            // from stands on the line feed before the line. For "a\nb" it is 1 and next is npos,
            // so the substring from 2 to the end gives "b". A report without a line feed gives no
            // lines.
            lines.push_back(report.substr(from + 1, next == std::string::npos ? next : next - from - 1));
            from = next;
        }
        return lines;
    }
};

// A step without a wait moves the time on by 0,01 s, and the first one ends at 0,02 s because the
// start has already used 0,01 s. A wait of 1 s therefore ends at 1,01 s. The wait of 30000 s ends
// at 20000,01 s: a step is cut off after 20000 s, though its text still names the full wait.
TEST_F(McpSimulate, ReportsLinesForEachKindOfStep) {
    struct Case {
        Json script;
        std::vector<std::string> lines;
    };
    // The end of a line in which none of the three default outputs is on.
    const std::string rest = "  →  Q1=0  AQ1=0  Q2=0";
    // Number texts are read differently by part: "1,5" is a valid wait, but as the value of AI1 it
    // counts as 0, and "1.5" is needed there. AQ1 then shows 1,5 rounded to 2. Any value other
    // than 0 switches I1 on, as 0,25 does, and 20,7 Hz is cut to 20. A softkey value that is no
    // boolean, such as "ja", switches it off. Inputs survive a power failure, so Q1 returns with
    // the power.
    const Case cases[] = {
        {Json::array({Json::object()}), {"t=0,02 s" + std::string("    →  Q1=0  AQ1=0  Q2=0")}},
        {{{{"warte", 1}}}, {"t=1,01 s  warte 1 s" + rest}},
        {{{{"warte", 0.005}}, {{"warte", 0.005}}}, {"t=0,01 s  warte 0,005 s" + rest, "t=0,02 s  warte 0,005 s" + rest}},
        {{{{"warte", 30000}}}, {"t=20000,01 s  warte 30000 s" + rest}},
        {{{{"warte", "1,5"}}}, {"t=1,51 s  warte 1,5 s" + rest}},
        {{{{"warte", -2}}, {{"warte", "bald"}}}, {"t=0,02 s    →  Q1=0  AQ1=0  Q2=0", "t=0,03 s    →  Q1=0  AQ1=0  Q2=0"}},
        {{{{"setze", {{"I1", true}}}}}, {"t=0,02 s  I1=1  →  Q1=1  AQ1=0  Q2=0"}},
        {{{{"setze", {{"I1", 0.25}}}}}, {"t=0,02 s  I1=0,25  →  Q1=1  AQ1=0  Q2=0"}},
        {{{{"setze", {{"AI1", 500}}}}}, {"t=0,02 s  AI1=500  →  Q1=0  AQ1=500  Q2=0"}},
        {{{{"setze", {{"AI1", "1,5"}}}}}, {"t=0,02 s  AI1=0" + rest}},
        {{{{"setze", {{"AI1", "1.5"}}}}}, {"t=0,02 s  AI1=1,5  →  Q1=0  AQ1=2  Q2=0"}},
        {{{{"setze", {{"AI1", Json::array({7})}}}}}, {"t=0,02 s  AI1=0" + rest}},
        // An unwired output keeps what was written into it.
        {{{{"setze", {{"q9", 1}}}}}, {"t=0,02 s  q9=1" + rest}},
        {{{{"frequenz", {{"I3", 20.7}}}}}, {"t=0,02 s  I3=20 Hz" + rest}},
        {{{{"frequenz", {{"I3", "20"}}}}}, {"t=0,02 s  I3=0 Hz" + rest}},
        {{{{"softkey", {{"B001", true}}}}, {{"softkey", {{"B001", "ja"}}}}},
         {"t=0,02 s  Softkey B001  →  Q1=0  AQ1=0  Q2=1", "t=0,03 s  Softkey B001" + rest}},
        {{{{"setze", {{"I1", true}}}}, {{"netz", false}}, {{"netz", true}}},
         {"t=0,02 s  I1=1  →  Q1=1  AQ1=0  Q2=0", "t=0,03 s  Netzausfall" + rest, "t=0,04 s  Netz ein  →  Q1=1  AQ1=0  Q2=0"}},
        // Wrong types are skipped: the step is an empty one.
        {{{{"setze", 1}, {"softkey", "B001"}, {"quittiere", 2}, {"netz", "aus"}, {"frequenz", true}}},
         {"t=0,02 s    →  Q1=0  AQ1=0  Q2=0"}},
    };
    // The script is printed with a failure, as the loop gives no other hint which case it was.
    for (const auto& c : cases) EXPECT_EQ(steps(c.script), c.lines) << c.script.dump();
}

TEST_F(McpSimulate, StepPartsRunInFixedOrderBeforeTheStepsCycles) {
    // Listed in reverse: the parts still run setze, frequenz, softkey, quittiere, netz, warte.
    // The power-on restart after the softkey puts it back to its start state.
    const Json step = {{"warte", 0.5}, {"netz", true},           {"quittiere", "B002"},
                       {"softkey", {{"B1", true}}}, {"frequenz", {{"I3", 2}}}, {"setze", {{"I1", 1}}}};
    // The time is the 0,5 s wait plus 0,01 s for the start. Operands are echoed as the script
    // wrote them, so B1 appears here although it is the block B001. Acknowledging a message that
    // is not shown is no error.
    EXPECT_EQ(steps(Json::array({step})), (std::vector<std::string>{
                                 "t=0,51 s  I1=1, I3=2 Hz, Softkey B1, quittiert B002, Netz ein, warte 0,5 s  →  "
                                 "Q1=1  AQ1=0  Q2=0"}));
    // A single cycle after the setting already sees it.
    EXPECT_EQ(steps({{{"setze", {{"I1", 1}}}, {"softkey", {{"B001", true}}}}}),
              (std::vector<std::string>{"t=0,02 s  I1=1, Softkey B001  →  Q1=1  AQ1=0  Q2=1"}));
}

TEST_F(McpSimulate, DisplayShowsMessagesUntilAcknowledged) {
    EXPECT_EQ(run({}), "t=0,00 s  Start  →  Q1=0  AQ1=0  Q2=0");
    // Acknowledging while En is on does nothing; once En is off the message still waits for it.
    const Json shown = {{{"setze", {{"I2", true}, {"AI1", 42}}}}, {{"quittiere", "B002"}}, {{"setze", {{"I2", false}}}}};
    // Operands are reported by name, AI1 before I2, although the script sets I2 first. The display
    // line follows after the last step, with the message's line feed shown as ⏎ and {AI1} filled
    // in with 42. The message is still there at the end, since the acknowledgement came while I2
    // was on.
    auto lines = steps(shown);
    EXPECT_EQ(lines, (std::vector<std::string>{"t=0,02 s  AI1=42, I2=1  →  Q1=0  AQ1=42  Q2=0",
                                               "t=0,03 s  quittiert B002  →  Q1=0  AQ1=42  Q2=0",
                                               "t=0,04 s  I2=0  →  Q1=0  AQ1=42  Q2=0",
                                               "Display: B002: Pumpe an ⏎ Druck 42"}));
    Json gone = shown;
    // Now that I2 is off, the same acknowledgement clears the message. With nothing left to show
    // there is no display line, so the step itself is last.
    gone.push_back({{"quittiere", "b2"}});
    lines = steps(gone);
    EXPECT_EQ(lines.back(), "t=0,05 s  quittiert b2  →  Q1=0  AQ1=42  Q2=0");
}

TEST_F(McpSimulate, ObservesNamedOrDefaultOperands) {
    struct Case {
        Json observe;
        std::string start;
    };
    // A named list is taken as it stands: Q1 twice gives two entries, and an empty list leaves
    // nothing after the arrow. One element that is no text, like the 3, discards the whole list in
    // favour of the default.
    const Case cases[] = {
        {Json::array({"Q1", "Q1"}), "t=0,00 s  Start  →  Q1=0  Q1=0"},
        {Json::array(), "t=0,00 s  Start  →  "},
        // Found by comment, reported under the label, with the timer's live text.
        {Json::array({"nachlauf", "ai1", "B002"}), "t=0,00 s  Start  →  B003=0 (Ta 0,00 s)  AI1=0  B002=0"},
        // Not a list of texts: the default.
        {Json::array({"Q1", 3}), "t=0,00 s  Start  →  Q1=0  AQ1=0  Q2=0"},
        {"Q1", "t=0,00 s  Start  →  Q1=0  AQ1=0  Q2=0"},
    };
    for (const auto& c : cases) EXPECT_EQ(run({{"beobachte", c.observe}}), c.start) << c.observe.dump();

    // Only outputs, analog outputs, flags and network outputs, each label once.
    DiagramBuilder b;
    // Of these seven blocks the default shows four. The analog flag and the input are left out,
    // and the second Q1 is dropped because its label is already there. The order is that of
    // adding.
    b.add(BlockKind::flag, 8);
    b.add(BlockKind::analogFlag, 1);
    b.add(BlockKind::output, 1);
    b.add(BlockKind::netAnalogOutput, 2);
    b.add(BlockKind::output, 1);
    b.add(BlockKind::netOutput, 1);
    b.add(BlockKind::input, 1);
    save(b.diagram(), file);
    // M8 is the start-up flag: on in the first cycle only.
    EXPECT_EQ(steps(Json::array({Json::object()}), {{"beobachte", nullptr}}),
              (std::vector<std::string>{"t=0,02 s    →  M8=0  Q1=0  NAQ2=0  NQ1=0"}));
    // The start line reports the first cycle, so M8 is still 1 here, while the empty step above
    // ends after it.
    EXPECT_EQ(run({}), "t=0,00 s  Start  →  M8=1  Q1=0  NAQ2=0  NQ1=0");
}

TEST_F(McpSimulate, RefusesWhatItCannotRun) {
    struct Case {
        Json more;
        std::string error;
    };
    // The hint lists every label in the plan, in the order of adding. The block without a number
    // appears as hi.
    const std::string blocks = "I1, Q1, AI1, AQ1, hi, B001, Q2, I2, B002, B003";
    // Steps are counted from 1 in the messages. The limits come from the 10 ms cycle: 9.3e16 s
    // would be 9.3e18 cycles, just above the 64-bit maximum of about 9.22e18, and -1e19 Hz lies
    // below the minimum. Such waits are refused and not cut down to the 20000 s limit, so the
    // range check has to come before any conversion to an integer.
    const Case cases[] = {
        {{{"ablauf", {{{"warte", 1}}, 5}}}, "Ablauf-Schritt 2 ist kein Objekt."},
        {{{"beobachte", {"Q9"}}}, "Baustein „Q9“ nicht gefunden. Vorhanden: " + blocks},
        {{{"ablauf", {{{"softkey", {{"B9", true}}}}}}}, "Baustein „B9“ nicht gefunden. Vorhanden: " + blocks},
        {{{"ablauf", {{{"quittiere", "Alarm"}}}}}, "Baustein „Alarm“ nicht gefunden. Vorhanden: " + blocks},
        {{{"ablauf", {{{"setze", {{"9", 1}}}}}}}, "Adresse „9“ unverständlich."},
        {{{"ablauf", {{{"frequenz", {{"Pumpe", 1}}}}}}}, "Adresse „Pumpe“ unverständlich."},
        // No 64-bit integer counts these cycles or holds these frequencies.
        {{{"ablauf", {Json::object(), {{"warte", 1e30}}}}},
         "Ablauf-Schritt 2: Wartezeit 1000000000000000019884624838656 s ist keine Zahl im gültigen Bereich."},
        {{{"ablauf", {{{"warte", "inf"}}}}}, "Ablauf-Schritt 1: Wartezeit inf s ist keine Zahl im gültigen Bereich."},
        {{{"ablauf", {{{"warte", 9.3e16}}}}}, "Ablauf-Schritt 1: Wartezeit 93000000000000000 s ist keine Zahl im gültigen Bereich."},
        {{{"ablauf", {{{"frequenz", {{"I3", 1e300}}}}}}}, "Ablauf-Schritt 1: Frequenz für „I3“ ist keine Zahl im gültigen Bereich."},
        {{{"ablauf", {{{"frequenz", {{"I3", -1e19}}}}}}}, "Ablauf-Schritt 1: Frequenz für „I3“ ist keine Zahl im gültigen Bereich."},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.more), c.error) << c.more.dump();
    // These two go through simulieren because run would add the "datei" argument by itself.
    EXPECT_EQ(errorOf<Fehler>([] { simulieren(Json::object()); }), "Parameter „datei“ fehlt.");
    // The name is given without an extension and the message shows the one that was added.
    EXPECT_EQ(errorOf<Fehler>([&] { simulieren({{"datei", (folder / "fehlt").string()}}); }),
              "Datei " + (folder / "fehlt.gatterbau").string() + " gibt es nicht (erst plan_neu).");
}

TEST_F(McpSimulate, NegativeAndNotANumberWaitsRunOneCycle) {
    // The texts "-inf" and "nan" are read as numbers but, unlike "inf", are not refused: the step
    // runs its one cycle and names no wait. The frequency is cut toward zero, so -3.9 becomes -3.
    const auto lines = steps({{{"warte", "-inf"}}, {{"warte", "nan"}}, {{"frequenz", {{"I3", -3.9}}}}});
    EXPECT_EQ(lines, (std::vector<std::string>{"t=0,02 s    →  Q1=0  AQ1=0  Q2=0", "t=0,03 s    →  Q1=0  AQ1=0  Q2=0",
                                               "t=0,04 s  I3=-3 Hz  →  Q1=0  AQ1=0  Q2=0"}));
}

TEST_F(McpSimulate, NeverWritesThePlan) {
    // Both time and size are taken, because rewriting the same content would leave the size
    // unchanged.
    const auto before = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    run({{"ablauf", {{{"setze", {{"I1", 1}}}, {"warte", 2}}}}});
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(fs::file_size(file), size);
}

// Splits moments like Central Europe on 29 March 2026: +1 h before 01:00 UTC, +2 h from then.
// A zone whose offset changes once, at `change` (UTC).
class OffsetChange final : public Calendar {
public:
    OffsetChange(Date change, std::chrono::hours before, std::chrono::hours after)
        : change_(change), before_(Calendar::fixedOffset(before)), after_(Calendar::fixedOffset(after)) {}
    // The moment of the change already belongs to the new offset. With +1 h before and +2 h after
    // 01:00 UTC, 00:59 UTC reads 01:59 and 01:00 UTC reads 03:00.
    CalendarFields fields(Date date) const override {
        return (date >= change_ ? after_ : before_)->fields(date);
    }

private:
    Date change_;
    std::shared_ptr<const Calendar> before_;
    std::shared_ptr<const Calendar> after_;
};

TEST(McpSimulateClock, ReadsTheThreeFormsAsWallTime) {
    struct Case {
        const char* text;
        std::optional<Date> moment;
    };
    const Date morning = at(2026, 10, 29, 5, 0);
    // The whole text has to fit one of the forms, so a leading space, seconds, a trailing Z or a
    // two-digit year give no moment. The hour may have one digit in the dotted form. The half hour
    // after New Year belongs to the previous year in UTC.
    const Case cases[] = {
        {"2026-10-29T06:00", morning},
        {"2026-10-29 06:00", morning},
        {"29.10.2026 06:00", morning},
        {"29.10.2026 6:00", morning},
        {"29.02.2028 23:59", at(2028, 2, 29, 22, 59)},
        {"01.01.2026 00:30", at(2025, 12, 31, 23, 30)},
        // Dates that do not exist are not rolled over into the next day or month.
        {"30.02.2026 06:00", std::nullopt},
        {"2026-02-29T06:00", std::nullopt},
        {"2026-13-01 06:00", std::nullopt},
        {"00.10.2026 06:00", std::nullopt},
        {"29.10.2026 24:00", std::nullopt},
        {"29.10.2026 23:61", std::nullopt},
        {"morgen", std::nullopt},
        {"", std::nullopt},
        {"29.10.26 06:00", std::nullopt},
        {"29.10.2026 06:00:00", std::nullopt},
        {" 29.10.2026 06:00", std::nullopt},
        {"2026-10-29T06:00Z", std::nullopt},
        {"29.10.2026T06:00", std::nullopt},
        {"29.100.2026 06:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readClock(c.text, *cet()), c.moment) << c.text;

    // Across a daylight-saving change, east and west of Greenwich: a skipped wall time moves on
    // by the hour, one shown twice means the later moment.
    const OffsetChange berlinSpring(at(2026, 3, 29, 1, 0), 1h, 2h);
    // 02:30 occurs at 00:30 UTC with +2 h and again at 01:30 UTC with +1 h; the second is
    // expected.
    const OffsetChange berlinAutumn(at(2026, 10, 25, 1, 0), 2h, 1h);
    // West of Greenwich the change at 07:00 UTC is 02:00 on the wall. The skipped 02:30 becomes
    // 07:30 UTC, which reads 03:30.
    const OffsetChange newYorkSpring(at(2026, 3, 8, 7, 0), -5h, -4h);
    // 01:30 occurs at 05:30 and at 06:30 UTC, and again the later one counts.
    const OffsetChange newYorkAutumn(at(2026, 11, 1, 6, 0), -4h, -5h);
    const struct {
        const Calendar& zone;
        const char* text;
        Date moment;
    } changes[] = {
        {berlinSpring, "29.03.2026 01:30", at(2026, 3, 29, 0, 30)},
        {berlinSpring, "29.03.2026 02:30", at(2026, 3, 29, 1, 30)},
        {berlinSpring, "29.03.2026 03:30", at(2026, 3, 29, 1, 30)},
        {berlinSpring, "30.03.2026 12:00", at(2026, 3, 30, 10, 0)},
        {berlinAutumn, "25.10.2026 02:30", at(2026, 10, 25, 1, 30)},
        {newYorkSpring, "08.03.2026 02:30", at(2026, 3, 8, 7, 30)},
        {newYorkSpring, "08.03.2026 01:30", at(2026, 3, 8, 6, 30)},
        {newYorkAutumn, "01.11.2026 01:30", at(2026, 11, 1, 6, 30)},
        {newYorkAutumn, "01.11.2026 03:00", at(2026, 11, 1, 8, 0)},
    };
    for (const auto& c : changes) EXPECT_EQ(readClock(c.text, c.zone), c.moment) << c.text;
}

TEST_F(McpSimulate, StartClockComesFromUhrOrIsNow) {
    DiagramBuilder b;
    const Uuid hi = b.add(BlockKind::high);
    const Uuid message = b.add(BlockKind::messageText, 5);
    // The message is fed by a constant high, so it is on display from the first cycle and makes
    // the start clock visible. The plan has no outputs, which is why nothing follows the arrow in
    // the expected lines.
    b.last().text = "{DATE} {TIME}";
    b.wire(hi, 0, message, 0);
    save(b.diagram(), file);
    struct Case {
        Json clock;
        std::string display;
    };
    // A clock that cannot be read, names no real date or is no text falls back to kNow without an
    // error. kNow is 03:04 UTC, shown as 04:04 in the fixed zone.
    const Case cases[] = {
        {"29.10.2026 06:00", "Display: B005: 29.10.26 06:00"},
        {"2026-10-29T06:00", "Display: B005: 29.10.26 06:00"},
        {"morgen", "Display: B005: 02.01.30 04:04"},
        {"30.02.2026 06:00", "Display: B005: 02.01.30 04:04"},
        {20261029, "Display: B005: 02.01.30 04:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run({{"uhr", c.clock}}), "t=0,00 s  Start  →  \n" + c.display) << c.clock.dump();
    // The clock runs on with simulated time: 60 s after 23:59 it shows 00:00 of the next day.
    EXPECT_EQ(run({{"uhr", "29.10.2026 23:59"}, {"ablauf", {{{"warte", 60}}}}}),
              "t=0,00 s  Start  →  \nt=60,01 s  warte 60 s  →  \nDisplay: B005: 30.10.26 00:00");
}

TEST_F(McpSimulate, ToolTableRunsTheScript) {
    // No start clock is passed here, so the plan must not show the time, or the expected text
    // would change with the moment of the test. The lines come back as one string joined by line
    // feeds.
    const Json answer = simulieren(with({{"ablauf", {{{"setze", {{"I1", 1}}}}}}}));
    EXPECT_EQ(answer, "t=0,00 s  Start  →  Q1=0  AQ1=0  Q2=0\nt=0,02 s  I1=1  →  Q1=1  AQ1=0  Q2=0");
}

}  // namespace
}  // namespace gatterbau::mcp
