#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "arguments.hpp"
#include "plan_folder.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "tool_table.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::DiagramBuilder;
using testing::errorOf;
using K = BlockKind;

class McpTruthTable : public testing::PlanFolder {
protected:
    // The answer for `diagram` stored as the plan, with "nach" when given.
    std::string answer(const Diagram& diagram, const Json& nach = Json()) {
        save(diagram, file);
        Json args{{"datei", file.string()}};
        if (!nach.is_null()) args["nach"] = nach;
        return wahrheitstabelle(args).get<std::string>();
    }
};

// The titles of the answer's sections, in order.
std::vector<std::string> sections(const std::string& answer) {
    std::vector<std::string> titles;
    for (auto at = answer.find("\n== nach "); at != std::string::npos; at = answer.find("\n== nach ", at + 1))
        titles.push_back(answer.substr(at + 1, answer.find('\n', at + 1) - at - 1));
    return titles;
}

TEST_F(McpTruthTable, GatesGiveHeaderAndOneSectionAtZero) {
    DiagramBuilder b;
    const Uuid gate = b.add(K::and_, 1);
    b.wire(b.add(K::input, 1), 0, gate, 0).wire(b.add(K::input, 2), 0, gate, 1).wire(gate, 0, b.add(K::output, 1), 0);
    EXPECT_EQ(answer(b.diagram()),
              "2 Eingänge, 4 Kombinationen, je ab Netz-Ein gehalten. Zeitpunkte: 0,00 s\n"
              "\n"
              "== nach 0,00 s ==\n"
              "I1 I2 │ Q1\n"
              "0  0  │ 0 \n"
              "0  1  │ 0 \n"
              "1  0  │ 0 \n"
              "1  1  │ 1 ");
}

// I1 -> on-delay 2 s -> Q1 and I2 -> interval relay 1.5 s -> Q2: instants 0, 1.5 and 2 s.
TEST_F(McpTruthTable, NachPicksTheLastInstantNotLaterThanIt) {
    DiagramBuilder b;
    for (const auto& [kind, seconds, n] : {std::tuple{K::onDelay, 2.0, 1}, {K::intervalRelay, 1.5, 2}}) {
        const Uuid timer = b.add(kind, n);
        b.last().params["T"] = seconds;
        b.wire(b.add(K::input, n), 0, timer, 0).wire(timer, 0, b.add(K::output, n), 0);
    }
    const std::string header =
        "2 Eingänge, 4 Kombinationen, je ab Netz-Ein gehalten. Zeitpunkte: 0,00 s, 1,50 s, 2,00 s\n";

    const std::vector<std::string> all = {"== nach 0,00 s ==", "== nach 1,50 s ==", "== nach 2,00 s =="};
    const struct {
        Json nach;
        std::vector<std::string> titles;
    } cases[] = {
        {Json(), all},
        {"abc", all},
        {Json::array({2}), all},
        {"2,5", {"== nach 2,00 s =="}},
        {7, {"== nach 2,00 s =="}},
        {"inf", {"== nach 2,00 s =="}},
        {"1.5", {"== nach 1,50 s =="}},
        {1.4999999995, {"== nach 1,50 s =="}},
        {1.49, {"== nach 0,00 s =="}},
        {-1, {"== nach 0,00 s =="}},
        {"nan", {"== nach 0,00 s =="}},
    };
    for (const auto& [nach, titles] : cases) {
        SCOPED_TRACE(nach.dump());
        const std::string text = answer(b.diagram(), nach);
        EXPECT_TRUE(text.starts_with(header)) << text;
        EXPECT_EQ(sections(text), titles);
    }

    // Each section is the table at its instant: Q1 is on in the rows with I1 from 2 s on, Q2
    // only before 1.5 s in the rows with I2.
    EXPECT_EQ(answer(b.diagram(), "2,5"), header +
                                              "\n"
                                              "== nach 2,00 s ==\n"
                                              "I1 I2 │ Q1 Q2\n"
                                              "0  0  │ 0  0 \n"
                                              "0  1  │ 0  0 \n"
                                              "1  0  │ 1  0 \n"
                                              "1  1  │ 1  0 ");
    EXPECT_NE(answer(b.diagram(), 1).find("== nach 0,00 s ==\nI1 I2 │ Q1 Q2\n0  0  │ 0  0 \n0  1  │ 0  1 \n"),
              std::string::npos);
}

TEST_F(McpTruthTable, PlansWithoutATableFailWithTheirReason) {
    DiagramBuilder noInputs;
    noInputs.wire(noInputs.add(K::high, 0), 0, noInputs.add(K::output, 1), 0);
    DiagramBuilder noOutputs;
    noOutputs.add(K::input, 1);
    DiagramBuilder twelve;
    const Uuid gate = twelve.add(K::or_, 1);
    twelve.wire(gate, 0, twelve.add(K::output, 1), 0);
    for (std::int64_t n = 1; n <= 12; ++n) twelve.add(K::input, n);

    const auto error = [&](const DiagramBuilder& b) { return errorOf<Fehler>([&] { answer(b.diagram()); }); };
    EXPECT_EQ(error(noInputs), "Der Plan hat keine digitalen Eingänge (I, NI, C, F).");
    EXPECT_EQ(error(noOutputs), "Der Plan hat keine digitalen Ausgänge oder Merker (Q, NQ, M).");
    EXPECT_EQ(error(twelve), "12 Eingänge ergäben 4096 Zeilen – höchstens 10 Eingänge.");

    EXPECT_EQ(errorOf<Fehler>([] { wahrheitstabelle(Json::object()); }), "Parameter „datei“ fehlt.");
    const fs::path missing = folder / "fehlt.gatterbau";
    EXPECT_EQ(errorOf<Fehler>([&] { wahrheitstabelle({{"datei", missing.string()}}); }),
              "Datei " + missing.string() + " gibt es nicht (erst plan_neu).");
}

}  // namespace
}  // namespace gatterbau::mcp
