/*
 * Runs the plan-editing tool functions against a real plan file in a temporary folder and checks
 * both the German answer text and the diagram read back from disk. Test and tools meet only in
 * that file: a call names it in its JSON arguments, and the test then loads it or compares its
 * bytes. Names such as B001 result from the blocks set earlier in the same test, so the order of
 * calls matters. Refused calls are caught with errorOf, and several tests also require that the
 * file stayed byte for byte the same. The last test sends its calls as JSON-RPC lines through a
 * server run instead of calling the functions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

#include "arguments.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "plan_folder.hpp"
#include "server_process.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "tool_table.hpp"
#include "util/file_io.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

class McpEditTools : public testing::PlanFolder {
protected:
    // Holds nothing but "datei", for calls that need no other argument.
    Json args;

    void SetUp() override {
        // Must come first: it creates the folder and sets `file`, which with() writes into the
        // arguments.
        PlanFolder::SetUp();
        args = with();
        planNeu(args);
    }

    std::string bytes() const { return readFile(file); }
    Diagram plan() const { return load(file); }
    // Writes a diagram past the tools, so a test can store positions that the tools would snap to
    // the grid.
    void store(const Diagram& diagram) const { save(diagram, file); }
    // Blocks by kind and optional fields, as the assistant sends them.
    std::string put(const Json& blocks) { return bausteinSetzen(with({{"bausteine", blocks}})).get<std::string>(); }
};

TEST_F(McpEditTools, NewPlanAnswersAndRefusesToOverwrite) {
    // Given without an extension; the answer below shows that planNeu appends ".gatterbau".
    const fs::path other = folder / "neu";
    const Json answer = planNeu({{"datei", other.string()}, {"titel", "Tor"}});
    EXPECT_EQ(answer, "Angelegt: " + other.string() + ".gatterbau\nTitel: Tor  Autor: –\n0 Bausteine, 0 Verbindungen\n\n"
                                                      "Bausteine:\n\nVerbindungen (Ausgang → Eingang):");

    // Gives the plan some content, so that an overwrite by mistake would show in the bytes.
    put(Json::array({{{"art", "I"}}}));
    const std::string before = bytes();
    // The null entry stands for leaving the key out. The text "true" and the number 1 are refused
    // just like false: only the JSON boolean true permits overwriting.
    for (const Json& flag : {Json(), Json("true"), Json(1), Json(false)}) {
        Json again = args;
        if (!flag.is_null()) again["ueberschreiben"] = flag;
        EXPECT_EQ(errorOf<Fehler>([&] { planNeu(again); }),
                  file.string() + " gibt es schon. ueberschreiben=true setzen oder plan_lesen nutzen.");
    }
    EXPECT_EQ(bytes(), before);
    // The old plan is replaced, not merged: the input set above is gone, and the author comes from
    // this call.
    planNeu(with({{"ueberschreiben", true}, {"autor", "Ada"}}));
    EXPECT_TRUE(plan().blocks.empty());
    EXPECT_EQ(plan().author, "Ada");
}

TEST_F(McpEditTools, LabelsTitleAndAuthor) {
    EXPECT_EQ(anordnen(args), "Angeordnet: 0 Bausteine.");
    // A number is not accepted as an author, so the author stays empty while the title of the same
    // call is stored.
    EXPECT_EQ(planBeschriften(with({{"titel", "Tor"}, {"autor", 5}})), "Titel „Tor“, Autor „“.");
    EXPECT_EQ(planBeschriften(with({{"autor", "Ada"}})), "Titel „Tor“, Autor „Ada“.");
    // An empty text is a value and clears the title, whereas a key left out, as the author here,
    // keeps what is stored.
    EXPECT_EQ(planBeschriften(with({{"titel", ""}})), "Titel „“, Autor „Ada“.");
    EXPECT_EQ(plan().author, "Ada");
}

TEST_F(McpEditTools, SetsBlocksAtSnappedOrAutomaticPositions) {
    // The second block is placed with the first one already in the plan, so it lands below it at
    // 144 and not on the same spot.
    EXPECT_EQ(put(Json::array({{{"art", "onDelay"}}, {{"art", "onDelay"}}})),
              "Gesetzt: B001 (Einschaltverzögerung) @256,80, B002 (Einschaltverzögerung) @256,144");
    // Coordinates snap to multiples of 8, halves away from zero: 100 / 8 = 12.5 gives 13 * 8 =
    // 104, and -12 / 8 = -1.5 gives -16. Text is read as a number too, even with a decimal comma;
    // if "12,5" were rejected, the gate would land in its automatic column at 256.
    const struct {
        Json x;
        std::string at;
    } cases[] = {{99, "@96,0"}, {100, "@104,0"}, {-12, "@-16,0"}, {11.9, "@8,0"}, {"83", "@80,0"}, {"12,5", "@16,0"}};
    for (const auto& c : cases) {
        const std::string answer = put(Json::array({{{"art", "and"}, {"x", c.x}, {"y", 0}}}));
        // Cuts the answer down to the position, because the block number grows with each case.
        EXPECT_EQ(answer.substr(answer.rfind('@')), c.at) << c.x;
    }
    // Text that is no number counts as missing: the automatic column of inputs.
    EXPECT_EQ(put(Json::array({{{"art", "I"}, {"x", "abc"}, {"y", 8}}})), "Gesetzt: I1 (Eingang) @80,8");
}

TEST_F(McpEditTools, NumbersOfTerminalsAndFunctionBlocks) {
    EXPECT_EQ(errorOf<Fehler>([&] { put(Json::array({{{"art", "I"}, {"nummer", 25}}})); }), "Eingang: Nummer 1…24.");
    // The fraction is cut off, not rounded: 0.5 becomes 0 and falls below the range.
    EXPECT_EQ(errorOf<Fehler>([&] { put(Json::array({{{"art", "I"}, {"nummer", 0.5}}})); }), "Eingang: Nummer 1…24.");
    // 3.9 is cut to 3, and the second input may carry the same number 3. Duplicates are accepted
    // for inputs, unlike for the function blocks below.
    EXPECT_EQ(put(Json::array({{{"art", "I"}, {"nummer", 3.9}}, {{"art", "I"}, {"nummer", 3}}})),
              "Gesetzt: I3 (Eingang) @80,80, I3 (Eingang) @80,128");
    put(Json::array({{{"art", "and"}}}));
    // Function blocks share one sequence of numbers whatever their kind, so an OR cannot take the
    // number of the existing AND.
    EXPECT_EQ(errorOf<Fehler>([&] { put(Json::array({{{"art", "or"}, {"nummer", 1}}})); }), "B001 gibt es schon.");
    // Function blocks have no lower limit. The sign counts towards the padding to three
    // characters, hence B-07.
    EXPECT_EQ(put(Json::array({{{"art", "or"}, {"nummer", -7}, {"x", 0}, {"y", 0}}})),
              "Gesetzt: B-07 (ODER) @0,0");
    // The levels carry no number to check.
    EXPECT_EQ(put(Json::array({{{"art", "high"}, {"nummer", 99}, {"x", 0}, {"y", 0}}})).substr(0, 12), "Gesetzt: hi ");
}

TEST_F(McpEditTools, ValuesNoIntegerHoldsAreRefusedBeforeSaving) {
    put(Json::array({{{"art", "and"}}}));
    const std::string before = bytes();
    // Each entry has one value that cannot become a 64-bit integer: too large, infinite or not a
    // number. The last is 2^66, which divided by the grid of 8 is 2^63, just one above the largest
    // signed value. Text and plain numbers are both covered.
    const Json bad[] = {
        {{"bausteine", {{{"art", "and"}, {"x", "1e300"}}}}},
        {{"bausteine", {{{"art", "and"}, {"y", "-inf"}}}}},
        {{"bausteine", {{{"art", "and"}, {"x", "nan"}}}}},
        {{"bausteine", {{{"art", "and"}, {"nummer", "1e19"}}}}},
        {{"bausteine", {{{"art", "and"}, {"x", 7.3786976294838206e19}}}}},
    };
    for (const auto& call : bad) EXPECT_FALSE(errorOf<Fehler>([&] { bausteinSetzen(with(call)); }).empty()) << call;
    for (const Json& change : {Json{{"x", "inf"}}, Json{{"nummer", "nan"}}, Json{{"y", 1e300}}})
        EXPECT_FALSE(errorOf<Fehler>([&] {
                         Json call = with({{"baustein", "B001"}});
                         // Adds a single bad value to an otherwise valid call, so each field has
                         // to be refused on its own.
                         call.update(change);
                         bausteinAendern(call);
                     }).empty());
    // Compared once after all eight refused calls; a write by one of them would show here.
    EXPECT_EQ(bytes(), before);
}

TEST_F(McpEditTools, NegatedInputs) {
    EXPECT_EQ(put(Json::array({{{"art", "onDelay"}, {"negiert", {"Trg"}}}})).substr(0, 14), "Gesetzt: B001 ");
    // The plan stores inputs as indices from zero, so the name Trg becomes 0.
    EXPECT_EQ(plan().blocks[0].negated, (std::set<std::int64_t>{0}));
    // The message lists the valid input names. The refused block is not stored, so the number B002
    // is still free for the AND that follows.
    EXPECT_EQ(errorOf<Fehler>([&] { put(Json::array({{{"art", "offDelay"}, {"negiert", {"3"}}}})); }),
              "B002 hat keinen Eingang „3“. Möglich: Trg, R");
    // Not a list of texts: as if not given.
    put(Json::array({{{"art", "and"}, {"negiert", {"2", 3}}}}));
    EXPECT_TRUE(plan().blocks[1].negated.empty());

    // Inputs can also be named by position counted from 1: "2" and "4" are stored as 1 and 3.
    bausteinAendern(with({{"baustein", "B002"}, {"negiert", {"2", "4"}}}));
    EXPECT_EQ(plan().blocks[1].negated, (std::set<std::int64_t>{1, 3}));
    // Without "negiert" the negations stay as they are; only an explicit empty list, as in the
    // next call, clears them.
    bausteinAendern(with({{"baustein", "B002"}, {"beschriftung", "x"}}));
    EXPECT_EQ(plan().blocks[1].negated, (std::set<std::int64_t>{1, 3}));
    bausteinAendern(with({{"baustein", "B002"}, {"negiert", Json::array()}}));
    EXPECT_TRUE(plan().blocks[1].negated.empty());
}

TEST_F(McpEditTools, ChangesOneBlock) {
    put(Json::array({{{"art", "I"}}, {{"art", "and"}}, {{"art", "and"}}, {{"art", "and"}}, {{"art", "onDelay"}}}));
    // B004 is the on-delay, after three gates. "3s" is read as a duration and printed in normal
    // form, and the parameter not given appears with its value as well.
    EXPECT_EQ(bausteinAendern(with({{"baustein", "B004"}, {"beschriftung", "Pumpe"}, {"parameter", {{"T", "3s"}}}})),
              "Geändert: B004  [T=3,00 s rem=nein]  „Pumpe“");
    // A change does not check the range 1…24 that applies when an input is set, so 99 passes. x
    // snaps from 12 to 16, while the unreadable y leaves the old row 80.
    EXPECT_EQ(bausteinAendern(with({{"baustein", "I1"}, {"nummer", 99}, {"x", 12}, {"y", "abc"}})),
              "Geändert: I99  [mode=Schalter freq=10]");
    const Diagram changed = plan();
    const Block& moved = changed.blocks[0];
    EXPECT_EQ(moved.x, 16);
    EXPECT_EQ(moved.y, 80);
    // Renumbered without checks; the new number names the block at once.
    EXPECT_EQ(bausteinAendern(with({{"baustein", "B001"}, {"nummer", 2}, {"negiert", {"1"}}})), "Geändert: B002  []");
    // An empty name is reported as a missing parameter, not as an unknown block.
    EXPECT_EQ(errorOf<Fehler>([&] { bausteinAendern(with({{"baustein", ""}})); }), "Parameter „baustein“ fehlt.");
}

TEST_F(McpEditTools, DeletesBlocksWithTheirWires) {
    put(Json::array({{{"art", "I"}}, {{"art", "and"}}, {{"art", "Q"}}}));
    verbinden(with({{"verbindungen", {{{"von", "I1"}, {"nach", "B001"}}, {{"von", "B001"}, {"nach", "Q1"}}}}}));
    // Names ignore case, and the answer repeats them as typed. Naming the same block twice in one
    // call does not fail the way an unknown name would.
    EXPECT_EQ(bausteinLoeschen(with({{"bausteine", {"B001", "b001"}}})), "Gelöscht: B001, b001");
    EXPECT_EQ(plan().blocks.size(), 2u);
    // Both wires had one end at B001, so none may be left pointing to a block that is gone.
    EXPECT_TRUE(plan().wires.empty());
    // A list with anything but texts is empty: nothing deleted, the plan saved.
    EXPECT_EQ(bausteinLoeschen(with({{"bausteine", {"I1", 2}}})), "Gelöscht: ");
    EXPECT_EQ(plan().blocks.size(), 2u);
}

TEST_F(McpEditTools, WiresAndTheirReplacement) {
    put(Json::array({{{"art", "I"}}, {{"art", "I"}}, {{"art", "offDelay"}}, {{"art", "Q"}}, {{"art", "AI"}}}));
    // The entry 5 is no object and is skipped. Without a pin name a wire uses the first output and
    // the first input, so "B001" means Q as the source and Trg as the target.
    EXPECT_EQ(verbinden(with({{"verbindungen", {{{"von", "I1"}, {"nach", "B001"}}, 5, {{"von", "B001"}, {"nach", "Q1"}}}}})),
              "Verbunden: I1.Q → B001.Trg, B001.Q → Q1.in");
    // Two wires into one input: the later stays, both are named.
    EXPECT_EQ(verbinden(with({{"verbindungen", {{{"von", "I1"}, {"nach", "B001.R"}}, {{"von", "I2"}, {"nach", "B001.2"}}}}})),
              "Verbunden: I1.Q → B001.R, I2.Q → B001.R");
    const Diagram wired = plan();
    // Two wires from the first call plus two from the second, less the one replaced at B001.R: I2
    // was connected to "B001.2", which is the same input R.
    ASSERT_EQ(wired.wires.size(), 3u);
    EXPECT_EQ(wired.wires[2].from.block, wired.blocks[1].id);

    const std::string before = bytes();
    // The first wire is valid and would replace the one at B001.Trg, but the second mixes analog
    // with digital. The whole call is dropped, including the valid part.
    EXPECT_EQ(errorOf<Fehler>([&] {
                  verbinden(with({{"verbindungen", {{{"von", "I2"}, {"nach", "B001"}}, {{"von", "AI1"}, {"nach", "Q1"}}}}}));
              }),
              "AI1.AQ → Q1.in geht nicht (digital/analog gemischt oder gleicher Baustein).");
    EXPECT_EQ(errorOf<Fehler>([&] { verbinden(with({{"verbindungen", {{{"von", "B001"}, {"nach", "B001.R"}}}}})); }),
              "B001.Q → B001.R geht nicht (digital/analog gemischt oder gleicher Baustein).");
    EXPECT_EQ(bytes(), before);

    EXPECT_EQ(trennen(with({{"nach", "b001.trg"}})), "Getrennt: b001.trg");
    // Nothing to remove: the answer says so and the plan is still written.
    const std::string saved = bytes();
    // Trailing blank lines do not stop the plan from loading, but they vanish when it is written
    // again. So equal bytes below prove that the tool saved the file even though it removed
    // nothing.
    std::ofstream(file, std::ios::app) << "\n\n";
    EXPECT_EQ(trennen(with({{"nach", "B001.Trg"}})), "An B001.Trg hing keine Leitung.");
    EXPECT_EQ(bytes(), saved);
    EXPECT_EQ(plan().wires.size(), 2u);

    // "von" is read before "nach".
    const std::string both = errorOf<Fehler>([&] { verbinden(with({{"verbindungen", {{{"von", "X9"}, {"nach", "Y9"}}}}})); });
    // Only the beginning is compared; rfind with position 0 acts as a test for a prefix.
    EXPECT_EQ(both.rfind("Baustein „X9“ nicht gefunden.", 0), 0u) << both;
}

// A call that fails anywhere stores nothing: the file keeps every byte.
TEST_F(McpEditTools, FailingCallsLeaveTheFileAsItWas) {
    put(Json::array({{{"art", "I"}}, {{"art", "and"}}}));
    const std::string before = bytes();
    // Pairs a tool with the arguments that make it fail. Several cases put valid entries before
    // the bad one, such as I1 before the unknown B007, so a tool that saved step by step would
    // leave traces.
    const struct {
        Json (*tool)(const Json&);
        Json more;
    } failing[] = {
        {bausteinSetzen, {{"bausteine", {{{"art", "I"}}, {{"art", "and"}}, {{"art", "gibtsnicht"}}, {{"art", "Q"}}}}}},
        {bausteinSetzen, {{"bausteine", {{{"art", "and"}, {"parameter", {{"X", 1}}}}}}}},
        {bausteinSetzen, {{"bausteine", {{{"x", 8}}}}}},
        {bausteinAendern, {{"baustein", "B001"}, {"beschriftung", "neu"}, {"negiert", {"9"}}}},
        {bausteinAendern, {{"baustein", "B009"}}},
        {bausteinLoeschen, {{"bausteine", {"I1", "B007"}}}},
        {verbinden, {{"verbindungen", {{{"von", "I1"}, {"nach", "B001"}}, {{"von", "I1"}, {"nach", "B001.9"}}}}}},
        {verbinden, {{"verbindungen", {{{"von", "I1"}}}}}},
        {trennen, {{"nach", "Q1"}}},
    };
    for (const auto& c : failing) {
        EXPECT_FALSE(errorOf<Fehler>([&] { c.tool(with(c.more)); }).empty()) << c.more;
        // Compared after every call, so a changed file points to the case that caused it.
        EXPECT_EQ(bytes(), before) << c.more;
    }
}

TEST_F(McpEditTools, HintWhenWiresCannotBeRoutedCleanly) {
    // Blocks off the grid leave their wires to the fallback path.
    testing::DiagramBuilder b;
    // Neither 83, 85 nor 301, 87 are multiples of 8, so both blocks lie off the grid.
    const Uuid in = b.add(BlockKind::input, 1, 83, 85);
    const Uuid q = b.add(BlockKind::output, 1, 301, 87);
    b.wire(in, 0, q, 0);
    store(b.diagram());
    // Changing the title does not touch a wire, yet the answer still carries the hint about the
    // routing.
    const std::string answer = planBeschriften(with({{"titel", "x"}}));
    EXPECT_EQ(answer, "Titel „x“, Autor „“.\nHinweis: 1 Leitung(en) konnten nicht überlappungsfrei verlegt werden – "
                      "`anordnen` hilft meist.");
    // The expected text has 24 bytes and the cut allows 25, so a hint appended after it would make
    // the comparison fail.
    EXPECT_EQ(anordnen(args).get<std::string>().substr(0, 25), "Angeordnet: 2 Bausteine.");
}

// What an assistant does first, through one running server; the file it leaves loads and keeps
// the wiring rules.
TEST_F(McpEditTools, TranscriptThroughOneProcess) {
    // A path of its own, because SetUp has already created `file` and plan_neu would refuse to
    // replace it.
    const fs::path fresh = folder / "tor.gatterbau";
    const std::string datei = "\"datei\":\"" + fresh.string() + "\"";
    // Builds one request per line. `more` is pasted right after "datei", so it must be empty or
    // start with a comma.
    const auto call = [&](int id, const std::string& name, const std::string& more) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
               name + R"(","arguments":{)" + datei + more + "}}}\n";
    };
    // Every request after the first builds on what the earlier ones stored, so their order is
    // fixed.
    const std::string input =
        call(1, "plan_neu", R"(,"titel":"Tor")") +
        call(2, "baustein_setzen", R"(,"bausteine":[{"art":"I"},{"art":"I"},{"art":"and"},{"art":"Q"}])") +
        call(3, "verbinden", R"(,"verbindungen":[{"von":"I1","nach":"B001.1"}])") +
        call(4, "verbinden", R"(,"verbindungen":[{"von":"I2","nach":"B001.2"}])") +
        call(5, "verbinden", R"(,"verbindungen":[{"von":"B001","nach":"Q1"}])") + call(6, "anordnen", "") +
        call(7, "plan_lesen", "");
    const auto run = testing::runServer(input);
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> texts;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const Json answer = Json::parse(line);
        // A failing tool reports itself through isError inside the result; a missing flag counts
        // as success.
        EXPECT_FALSE(answer["result"].value("isError", false)) << line;
        texts.push_back(answer["result"]["content"][0]["text"]);
    }
    ASSERT_EQ(texts.size(), 7u);
    // 11 is the length of "Angelegt: " plus the line break after the path.
    EXPECT_EQ(texts[0].substr(0, 11 + fresh.string().size()), "Angelegt: " + fresh.string() + "\n");
    EXPECT_EQ(texts[1], "Gesetzt: I1 (Eingang) @80,80, I2 (Eingang) @80,128, B001 (UND) @256,80, Q1 (Ausgang) @560,80");
    EXPECT_EQ(texts[2], "Verbunden: I1.Q → B001.1");
    EXPECT_EQ(texts[4], "Verbunden: B001.Q → Q1.in");
    EXPECT_EQ(texts[5], "Angeordnet: 4 Bausteine.");
    EXPECT_NE(texts[6].find("4 Bausteine, 3 Verbindungen"), std::string::npos) << texts[6];
    EXPECT_NE(texts[6].find("  B001.Q → Q1.in"), std::string::npos) << texts[6];

    const Diagram saved = load(fresh);
    EXPECT_EQ(saved.title, "Tor");
    std::unordered_set<PinRef> fed;
    for (const Wire& wire : saved.wires) {
        // Takes each wire out of a copy and connects it again, so connect judges it against all
        // the other wires while `saved` stays intact for the loop.
        Diagram again = saved;
        std::erase(again.wires, wire);
        EXPECT_TRUE(again.connect(wire.from, wire.to)) << "a wire the editor would refuse";
        // insert reports false when the input is already in the set, which means that an earlier
        // wire feeds it.
        EXPECT_TRUE(fed.insert(wire.to).second) << "two wires into one input";
    }
}

}  // namespace
}  // namespace gatterbau::mcp
