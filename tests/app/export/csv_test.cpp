// The parameter list's bytes and the parameter text. The suite runs once more under a German
// locale, where any printf-style number would come out with a decimal comma.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "export/csv.hpp"
#include "support/diagram_builder.hpp"

namespace {

using namespace gatterbau;
using gatterbau::testing::DiagramBuilder;

std::string bytes(const QByteArray& data) { return data.toStdString(); }

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = "Block;Funktion;Parameter;Kommentar";

// Each row brings its line break in front of itself, so without rows there is none, and the filled
// list below does not end in one either.
TEST(CsvExport, EmptyDiagramIsMarkAndHeaderWithoutLineEnd) {
    EXPECT_EQ(bytes(Exporter::csv(Diagram{})), kBom + kHeader);
}

// Blocks are added out of order to show the sorting. Labels compare character by character: I10
// comes before I2 because 1 is less than 2, and Q1 before hi because capitals precede small
// letters. Function blocks follow as a group, though B would sort ahead of I. The two Q1 outputs
// keep the order they were added in.
TEST(CsvExport, TerminalsFirstByLabelTextThenFunctionBlocksWithQuotedFields) {
    DiagramBuilder b;
    b.add(BlockKind::onDelay, 5);
    b.add(BlockKind::and_, 1);
    // Holds three characters that could break a row: the quotes come out doubled, while the
    // semicolon and the bare line feed stay as they are inside the quoted field.
    b.last().comment = "Sag \"Hallo\"; dann\nweiter";
    b.add(BlockKind::low);
    b.add(BlockKind::output, 1);
    b.last().comment = "erste";
    b.add(BlockKind::input, 2);
    b.add(BlockKind::high);
    b.add(BlockKind::input, 10);
    b.add(BlockKind::output, 1);
    b.last().comment = "zweite";

    const std::string expected = kBom + kHeader +
        "\r\n\"I10\";\"Eingang\";\"Simulation: Schalter · Frequenz (Hz): 10\";\"\""
        "\r\n\"I2\";\"Eingang\";\"Simulation: Schalter · Frequenz (Hz): 10\";\"\""
        "\r\n\"Q1\";\"Ausgang\";\"\";\"erste\""
        "\r\n\"Q1\";\"Ausgang\";\"\";\"zweite\""
        "\r\n\"hi\";\"Pegel hi\";\"\";\"\""
        "\r\n\"lo\";\"Pegel lo\";\"\";\"\""
        "\r\n\"B001\";\"UND\";\"\";\"Sag \"\"Hallo\"\"; dann\nweiter\""
        "\r\n\"B005\";\"Einschaltverzögerung\";\"Zeit T: 3,00 s · Remanenz: nein\";\"\"";
    EXPECT_EQ(bytes(Exporter::csv(b.diagram())), expected);
}

// The entry of one parameter in the block's text, found by its place in the catalogue row.
std::string entryOf(const Block& block, const std::string& key) {
    const std::string text = Exporter::paramText(block);
    // The middle dot takes two bytes in UTF-8, so the separator is four bytes long, not three; the
    // step below therefore uses its size.
    const std::string separator = " · ";
    std::vector<std::string> entries;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last entry end is npos and the length becomes huge; substr() cuts it at the end
        // of the text. An empty text gives one empty entry.
        entries.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + separator.size();
    }
    // Relies on paramText() writing one entry per catalogue parameter in the same order. If it
    // writes fewer, "<missing>" appears in the failure message instead of a read past the end.
    const auto& params = info(block.kind).params;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].key == key) return i < entries.size() ? entries[i] : "<missing>";
    return "<no such key>";
}

TEST(CsvExport, ParamTextEntryPerParameterType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        BlockKind kind;
        const char* key;
        double value;
        const char* expected;
    };
    // Times are in seconds: 100 is 1:40 min, and 6000, or 100 minutes, is 1:40 h. Day values are
    // bit masks with Monday at bit 0, so 31 sets Monday to Friday and 64 only Sunday. Clock values
    // are minutes since midnight: 360 is 06:00. NaN, infinity and 1e300 fit no integer type, so
    // they must be caught before any conversion.
    const Case cases[] = {
        // number: fixed decimals with a point, whatever the locale
        {BlockKind::piController, "KC", 1.2, "Verstärkung KC: 1.20"},
        {BlockKind::upDownCounter, "On", 12, "Einschaltschwelle On: 12"},
        {BlockKind::upDownCounter, "On", -3, "Einschaltschwelle On: -3"},
        {BlockKind::piController, "KC", nan, "Verstärkung KC: ?"},
        // choice: index cut toward zero, "?" outside the list
        {BlockKind::input, "mode", 3, "Simulation: Frequenz"},
        {BlockKind::input, "mode", 1.9, "Simulation: Taster (Schließer)"},
        {BlockKind::input, "mode", 5, "Simulation: ?"},
        {BlockKind::input, "mode", -1, "Simulation: ?"},
        {BlockKind::input, "mode", nan, "Simulation: ?"},
        {BlockKind::input, "mode", 1e300, "Simulation: ?"},
        // time: decimal comma below 100 s, minutes and hours above
        {BlockKind::onDelay, "T", 1.5, "Zeit T: 1,50 s"},
        {BlockKind::onDelay, "T", 100, "Zeit T: 1:40 min"},
        {BlockKind::onDelay, "T", 6000, "Zeit T: 1:40 h"},
        // toggle
        {BlockKind::onDelay, "rem", 0, "Remanenz: nein"},
        {BlockKind::onDelay, "rem", 1, "Remanenz: ja"},
        // days: Monday first, en dash for a clear bit
        {BlockKind::weeklyTimer, "d1", 31, "Nocken 1: Tage: Mo Di Mi Do Fr – –"},
        {BlockKind::weeklyTimer, "d1", 0, "Nocken 1: Tage: – – – – – – –"},
        {BlockKind::weeklyTimer, "d1", 64, "Nocken 1: Tage: – – – – – – So"},
        {BlockKind::weeklyTimer, "d1", inf, "Nocken 1: Tage: ?"},
        // clock: negative is off
        {BlockKind::weeklyTimer, "on1", -1, "Nocken 1: Ein: --:--"},
        {BlockKind::weeklyTimer, "on1", 360, "Nocken 1: Ein: 06:00"},
        // date
        {BlockKind::yearlyTimer, "onD", 20240301, "Einschaltdatum: 01.03.2024"},
        {BlockKind::yearlyTimer, "onD", nan, "Einschaltdatum: ?"},
        // block reference
        {BlockKind::mathError, "ref", 0, "Arithmetikblock: –"},
        {BlockKind::mathError, "ref", 7, "Arithmetikblock: B007"},
        {BlockKind::mathError, "ref", nan, "Arithmetikblock: –"},
        {BlockKind::mathError, "ref", inf, "Arithmetikblock: ?"},
    };
    for (const Case& c : cases) {
        Block block(c.kind, 0, 0, 1);
        block.params[c.key] = c.value;
        EXPECT_EQ(entryOf(block, c.key), c.expected) << c.key << " = " << c.value;
    }
}

TEST(CsvExport, ParamTextJoinsAllEntriesAndShowsReferencesWithoutColon) {
    Block reference(BlockKind::mathError, 0, 0, 1);
    // Set in refs, not in params: this form is shown with an arrow, while the ref parameter in the
    // table above gives a colon, as in "Arithmetikblock: B007".
    reference.refs["ref"] = 12;
    EXPECT_EQ(Exporter::paramText(reference), "Arithmetikblock → B012 · Fehler: ZD/OF · AutoRst: nein");
    EXPECT_EQ(Exporter::paramText(Block(BlockKind::or_, 0, 0, 1)), "");
}

}  // namespace
