/*
 * Tests the export of a Diagram into a project file built from template bytes. Each exporting test
 * builds a plan, passes it to lsc::exportieren with the bundled or an edited template, and checks
 * the warnings, the error thrown, or the object graph that lsc::laden reads back from the result.
 * Blocks, comments and wires are found by their position in project.figuren, so the order of the
 * written figures is itself under test. The template bytes are loaded once and shared; edits work
 * on a freshly parsed copy.
 */
#include "transfer/lsc_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "support/diagram_builder.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_figuren.hpp"
#include "transfer/lsc_graph.hpp"
#include "transfer/lsc_vorlagen.hpp"
#include "util/bytes.hpp"

namespace gatterbau {
namespace {

using lsc::Datei;
using lsc::Instance;
using lsc::intField;
using lsc::objectField;
using lsc::Value;

// The function-local static loads the templates on first use and keeps them for the whole run. If
// none are found it yields empty bytes instead of dereferencing an empty optional, so
// TemplateComesWithTheProgram can name the cause.
const Bytes& vorlagen() {
    static const Bytes bytes = [] {
        auto found = lsc::mitgelieferteVorlagen();
        return found ? *found : Bytes{};
    }();
    return bytes;
}

// Returns a marker text instead of failing, so a broken chain of fields shows up in the EXPECT_EQ
// output: "<kein Objekt>" when the object itself was null, "<kein Text>" when the field is absent
// or holds no string.
std::string textAt(const Instance* object, std::string_view name) {
    if (!object) return "<kein Objekt>";
    const auto v = object->get(name);
    const auto s = v ? v->string() : std::nullopt;
    return s ? *s : "<kein Text>";
}

// Gives the first match, or null when there is none; textAt accepts that null, so calls can be
// nested without a check.
Instance* subFigure(const Instance& figure, std::string_view suffix) {
    const std::vector<Instance*> found = lsc::subFigures(figure, suffix);
    return found.empty() ? nullptr : found.front();
}

// The project with a template changed by `edit` first.
Bytes editedTemplate(const std::function<void(Datei&)>& edit) {
    // Parsing the shared bytes anew for each call keeps an edit from reaching the templates other
    // tests use.
    Datei datei = lsc::laden(vorlagen());
    edit(datei);
    return lsc::speichern(datei);
}

// One block of every kind with a comment and a position off the grid, and every wire that the
// editor accepts between neighbours.
Diagram allKinds() {
    Diagram diagram;
    diagram.title = "Alle Bausteine";
    diagram.author = "Prüfung";
    for (std::size_t i = 0; i < allBlockKinds().size(); ++i) {
        const BlockKind kind = allBlockKinds()[i];
        // Eight blocks to a row: index 9 lands in column 1, row 1, at 170.25 and 137.5. The
        // fractions make the export round, here to 170 and 138.
        diagram.add(kind, 20.25 + 150.0 * static_cast<double>(i % 8), 17.5 + 120.0 * static_cast<double>(i / 8));
        diagram.blocks.back().comment = "Notiz " + diagram.blocks.back().label();
    }
    for (Block& block : diagram.blocks) {
        switch (block.kind) {
            case BlockKind::onDelay: block.params["T"] = 5.5; break;
            case BlockKind::upDownCounter: block.params["On"] = 7; break;
            case BlockKind::analogThreshold: block.params["On"] = 500; break;
            case BlockKind::messageText: block.text = "Pumpe läuft\n{TIME}"; break;
            default: break;
        }
    }
    // Output pin 0 of each block goes to input pin 0 of the next. A refused pair simply leaves no
    // wire, so the number of wires is not known in advance and the tests read it from
    // diagram.wires.
    for (std::size_t i = 0; i + 1 < diagram.blocks.size(); ++i) {
        diagram.connect(PinRef(diagram.blocks[i].id, 0), PinRef(diagram.blocks[i + 1].id, 0));
    }
    return diagram;
}

TEST(LscExport, TemplateComesWithTheProgram) { ASSERT_FALSE(vorlagen().empty()); }

TEST(LscExport, AllKindsReadBackWithFiguresWiresAndLinks) {
    const Diagram diagram = allKinds();
    // Keeps the wire loop below from passing with little or nothing to check if connect refused
    // most pairs.
    ASSERT_GT(diagram.wires.size(), 20u);
    const lsc::Ergebnis result = lsc::exportieren(diagram, vorlagen(), 1.0);
    // Exporting the same plan twice must give identical bytes, so nothing in the output may depend
    // on time, addresses or chance.
    EXPECT_EQ(lsc::exportieren(diagram, vorlagen(), 1.0).data, result.data);

    Datei project = lsc::laden(result.data);
    // The header's figure count, behind the stream magic and the block-data tag and length.
    EXPECT_EQ(bigEndian(std::span(result.data).subspan(18, 4)), project.figuren.size());
    const std::size_t blocks = diagram.blocks.size();
    // Connector kinds get no comment figure; their comments go into the input names instead. All
    // blocks here have a comment, so counting the other kinds gives the number of comment figures.
    const std::size_t comments = std::count_if(diagram.blocks.begin(), diagram.blocks.end(),
                                               [](const Block& b) { return !info(b.kind).isConnector(); });
    // The figures come in three runs: blocks, then comments, then wires. The index arithmetic
    // below depends on this, hence ASSERT rather than EXPECT.
    ASSERT_EQ(project.figuren.size(), blocks + comments + diagram.wires.size());
    ASSERT_EQ(project.bausteine().size(), blocks);

    for (std::size_t i = 0; i < blocks; ++i) {
        const Block& block = diagram.blocks[i];
        SCOPED_TRACE(block.label());
        const Instance* figure = project.figuren[i];
        const Instance* box = objectField(figure, "fDisplayBox");
        EXPECT_EQ(intField(box, "x"), std::lround(block.x));
        EXPECT_EQ(intField(box, "y"), std::lround(block.y));
        EXPECT_EQ(objectField(figure, "fBlock"), project.bausteine()[i]);
        // The constant levels are written with block number 0, whatever number the diagram gave
        // them.
        const bool level = block.kind == BlockKind::high || block.kind == BlockKind::low;
        EXPECT_EQ(intField(objectField(figure, "fBlock"), "fBlockNumber"), level ? 0 : block.number);
        if (!info(block.kind).isConnector()) {
            EXPECT_EQ(textAt(objectField(figure, "fCommentParameter"), "fText"), block.comment);
            // blocks - comments is the number of connector kinds. Subtracting it from i gives the
            // position among the function blocks, which holds only while allBlockKinds lists all
            // connectors first. With 10 connectors, block 12 would own comment figure blocks + 2.
            EXPECT_EQ(objectField(figure, "fCommentFigure"), project.figuren[blocks + (i - (blocks - comments))])
                << "comment figures follow the block figures in order";
        }
    }

    for (std::size_t w = 0; w < diagram.wires.size(); ++w) {
        const Wire& wire = diagram.wires[w];
        const Instance* figure = project.figuren[blocks + comments + w];
        ASSERT_TRUE(figure->className().ends_with("FixedElbowConnection"));
        const auto fromIndex = *diagram.index(wire.from.block);
        const auto toIndex = *diagram.index(wire.to.block);
        // connectorFigures returns the inputs first and the outputs second, each indexed by pin.
        // The at() calls below turn a missing pin into a test failure instead of a read past the
        // end.
        const auto outs = lsc::connectorFigures(*project.figuren[fromIndex]).second;
        const auto ins = lsc::connectorFigures(*project.figuren[toIndex]).first;
        const Instance* start = objectField(objectField(figure, "fStart"), "fOwner");
        const Instance* end = objectField(objectField(figure, "fEnd"), "fOwner");
        EXPECT_EQ(start, outs.at(static_cast<std::size_t>(wire.from.pin)));
        EXPECT_EQ(end, ins.at(static_cast<std::size_t>(wire.to.pin)));
        const Instance* output = objectField(start, "fBlockConnector");
        const Instance* input = objectField(end, "fBlockConnector");
        // A connection is stored from both sides: the input names its single predecessor, while
        // the output keeps a list, since one output can feed several inputs. Both must agree with
        // the wire figure.
        EXPECT_EQ(objectField(input, "fPreviousConnector"), output);
        const auto next = lsc::elements(output->get("fNextConnectors"));
        EXPECT_TRUE(std::any_of(next.begin(), next.end(), [&](const Value& v) { return v.instance() == input; }));
        // The wire runs from the output's outer point to the input's outer point.
        const auto points = lsc::points(*figure);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(intField(points.front(), "x"), intField(lsc::points(*start).back(), "x"));
        EXPECT_EQ(intField(points.back(), "y"), intField(lsc::points(*end).front(), "y"));
    }

    const Instance* properties = objectField(project.schaltprogramm(), "fDrawingProperties");
    EXPECT_EQ(textAt(properties, "fProgramName"), "Alle Bausteine");
    EXPECT_EQ(textAt(properties, "fCreator"), "Prüfung");

    // Terminal comments become input names; function block comments fill the comment table.
    const auto names = lsc::hashEntries(*objectField(objectField(project.zeichnung, "fInputNamesManager"), "fHashtable"));
    // No label repeats in this plan, so the table sizes equal the block counts. Repeated labels
    // are covered by CommentTablesHoldEachFigureLabelOnce.
    EXPECT_EQ(names.size(), blocks - comments);
    const auto table = lsc::hashEntries(*objectField(objectField(project.zeichnung, "fCommentManager"), "fHashtable"));
    EXPECT_EQ(table.size(), comments);

    // Exactly what the project format has no place for here.
    EXPECT_EQ(result.warnungen, (std::vector<std::string>{
        "B019 (Wochenschaltuhr): Parameter d1, on1, off1, d2, on2, off2, d3, on3, off3, pulse noch nicht übertragen – in LOGO!Soft prüfen",
        "B021 (Astronomische Uhr): Parameter dst noch nicht übertragen – in LOGO!Soft prüfen",
        "B036 (PI-Regler): Parameter Min, Max noch nicht übertragen – in LOGO!Soft prüfen",
        "B039 (Mittelwert): Parameter St noch nicht übertragen – in LOGO!Soft prüfen",
        "B042: Platzhalter im Meldetext ({TIME}, {B001} …) werden nicht übertragen – in LOGO!Soft als Parameter einfügen",
    }));
}

// The templates contain figures, blocks and a comment table of their own; none of their content
// may remain in an exported empty plan.
TEST(LscExport, EmptyPlanGivesAnEmptyProjectWithoutWarnings) {
    const lsc::Ergebnis result = lsc::exportieren(Diagram{}, vorlagen(), 1.0);
    EXPECT_TRUE(result.warnungen.empty());
    Datei project = lsc::laden(result.data);
    EXPECT_TRUE(project.figuren.empty());
    EXPECT_TRUE(project.bausteine().empty());
    EXPECT_TRUE(lsc::hashEntries(*objectField(objectField(project.zeichnung, "fCommentManager"), "fHashtable")).empty());
}

TEST(LscExport, NumbersLabelsAndPositions) {
    testing::DiagramBuilder plan;
    // Halves round away from zero: -0.5 becomes -1 and 2.5 becomes 3.
    plan.add(BlockKind::high, 7, -0.5, 2.5);
    plan.add(BlockKind::low, 9, 10.25, 7.5);
    plan.add(BlockKind::and_, 12, 10.25, 7.5);
    plan.last().negated = {5};
    // The title has 21 characters, and the program name keeps the first 16, "Ein Titel mit zw".
    plan.title("Ein Titel mit zwanzig");
    const Diagram& diagram = plan.diagram();

    // Collects one label per figure in project order. The plan has neither comments nor wires, so
    // the list must hold exactly the three blocks.
    const auto labels = [](const Datei& project) {
        std::vector<std::string> result;
        for (const Instance* figure : project.figuren) {
            result.push_back(textAt(subFigure(*figure, "BlockTextFigure"), "fLineText"));
        }
        return result;
    };
    const lsc::Ergebnis once = lsc::exportieren(diagram, vorlagen(), 1.0);
    EXPECT_TRUE(once.warnungen.empty());
    Datei project = lsc::laden(once.data);
    // Constant levels show "hi" and "lo" without their numbers 7 and 9. Figure labels are not
    // zero-padded, unlike the block names in warnings, where number 3 reads B003.
    EXPECT_EQ(labels(project), (std::vector<std::string>{"hi", "lo", "B12"}));
    EXPECT_EQ(intField(objectField(project.figuren[0], "fDisplayBox"), "x"), -1);
    EXPECT_EQ(intField(objectField(project.figuren[0], "fDisplayBox"), "y"), 3);
    EXPECT_EQ(textAt(objectField(project.schaltprogramm(), "fDrawingProperties"), "fProgramName"), "Ein Titel mit zw");

    Datei doubled = lsc::laden(lsc::exportieren(diagram, vorlagen(), 2.0).data);
    // The scale applies before rounding: 10.25 * 2 = 20.5 gives 21, whereas rounding first would
    // give 20.
    EXPECT_EQ(intField(objectField(doubled.figuren[1], "fDisplayBox"), "x"), 21);
    EXPECT_EQ(intField(objectField(doubled.figuren[1], "fDisplayBox"), "y"), 15);

    // Without a number prefix in the template the label is B and the number.
    const Bytes noPrefix = editedTemplate([](Datei& t) {
        for (Instance* block : t.bausteine()) {
            if (lsc::simple(*block) == "AndBlock") block->set("fBlockNumberPrefix", Value());
        }
    });
    EXPECT_EQ(labels(lsc::laden(lsc::exportieren(diagram, noPrefix, 1.0).data)).back(), "B12");
}

// Of two template figures for one block class the first in the project's order serves.
TEST(LscExport, FirstTemplateFigureOfAClassServes) {
    testing::DiagramBuilder plan;
    plan.add(BlockKind::and_, 5);
    // Placing the copy once before and once after the original shows that the position in the list
    // decides.
    for (const bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst);
        const Bytes twoAnds = editedTemplate([secondFirst](Datei& t) {
            const lsc::Teilung teilung(t);
            const auto found = std::find_if(t.figuren.begin(), t.figuren.end(), [](const Instance* f) {
                const Instance* block = objectField(f, "fBlock");
                return block && lsc::simple(*block) == "AndBlock";
            });
            // The copy must be made before the insert below, which can invalidate found.
            // Dereferencing found relies on the templates holding an AndBlock figure.
            Instance* second = lsc::copy(*t.graph, Value(*found), teilung.keepRule()).instance();
            // The different prefix reveals which template served: number 5 reads "Z5" from the
            // copy and "B5" from the original.
            objectField(second, "fBlock")->set("fBlockNumberPrefix", Value(t.graph->string("Z")));
            t.figuren.insert(secondFirst ? t.figuren.begin() : t.figuren.end(), second);
        });
        Datei project = lsc::laden(lsc::exportieren(plan.diagram(), twoAnds, 1.0).data);
        ASSERT_EQ(project.figuren.size(), 1u);
        EXPECT_EQ(textAt(subFigure(*project.figuren[0], "BlockTextFigure"), "fLineText"), secondFirst ? "Z5" : "B5");
    }
}

TEST(LscExport, PositionsNoIntegerHoldsAreReportedNotWritten) {
    testing::DiagramBuilder plan;
    plan.add(BlockKind::and_, 1, std::nan(""), 1e300);
    // 1e12 would fit 64 bits but not a 32-bit integer field, so it must be reported too.
    plan.add(BlockKind::or_, 2, 1e12, 0);
    const lsc::Ergebnis result = lsc::exportieren(plan.diagram(), vorlagen(), 1.0);
    // Three unusable coordinates in two blocks give two warnings, and both blocks are still
    // exported.
    EXPECT_EQ(result.warnungen.size(), 2u);
    EXPECT_EQ(lsc::laden(result.data).figuren.size(), 2u);
}

TEST(LscExport, MessageTextWarningsInOrder) {
    testing::DiagramBuilder plan;
    plan.add(BlockKind::messageText, 3);
    plan.last().text = "{TIME}\nDiese Zeile ist zu lang";
    plan.last().params["tick"] = 0;
    // Works on a copy of the plan, so one tick value does not carry over into the next case.
    const auto ticking = [&](double tick) {
        Diagram d = plan.diagram();
        d.blocks[0].params["tick"] = tick;
        return lsc::exportieren(d, vorlagen(), 1.0).warnungen;
    };
    const std::string placeholder =
        "B003: Platzhalter im Meldetext ({TIME}, {B001} …) werden nicht übertragen – in LOGO!Soft als Parameter einfügen";
    // The second line has 23 characters, over the limit of 16. With tick 0 it is reported as cut
    // off; with tick 1 that warning gives way to one about tickT. The placeholder warning comes
    // first in both cases.
    EXPECT_EQ(ticking(0), (std::vector<std::string>{
        placeholder, "B003: Meldetext-Zeile länger als 16 Zeichen – ohne Laufschrift abgeschnitten"}));
    EXPECT_EQ(ticking(1), (std::vector<std::string>{
        placeholder, "B003 (Meldetext): Parameter tickT noch nicht übertragen – in LOGO!Soft prüfen"}));
}

TEST(LscExport, MissingTemplatesAreReportedOnce) {
    testing::DiagramBuilder plan;
    const Uuid i1 = plan.add(BlockKind::input, 1);
    const Uuid b1 = plan.add(BlockKind::and_, 1, 100, 0);
    const Uuid q1 = plan.add(BlockKind::output, 1, 200, 0);
    plan.wire(i1, 0, b1, 0).wire(b1, 0, q1, 0);

    const Bytes noAnd = editedTemplate([](Datei& t) {
        std::erase_if(t.figuren, [](const Instance* f) {
            const Instance* block = objectField(f, "fBlock");
            return block && lsc::simple(*block) == "AndBlock";
        });
    });
    // Dropping the block also takes away one end of both wires, yet they add no warnings of their
    // own.
    EXPECT_EQ(lsc::exportieren(plan.diagram(), noAnd, 1.0).warnungen,
              (std::vector<std::string>{"B001 (UND): noch keine LOGO!Soft-Vorlage – weggelassen"}));

    const Bytes noWire = editedTemplate([](Datei& t) {
        std::erase_if(t.figuren, [](const Instance* f) { return f->className().ends_with("FixedElbowConnection"); });
    });
    // Two wires are affected, but the missing wire template is reported once for the whole plan.
    EXPECT_EQ(lsc::exportieren(plan.diagram(), noWire, 1.0).warnungen,
              (std::vector<std::string>{"Vorlagen ohne Leitungsvorlage – Leitungen fehlen"}));
}

// Java refuses to read a hash table that holds one key twice, so a terminal placed twice, a
// second constant level or a repeated block number must give one entry per figure label.
TEST(LscExport, CommentTablesHoldEachFigureLabelOnce) {
    testing::DiagramBuilder plan;
    plan.add(BlockKind::input, 1);
    plan.last().comment = "Start";
    plan.add(BlockKind::input, 1, 0, 100);
    plan.last().comment = "Start zweimal";
    plan.add(BlockKind::high, 0, 0, 200);
    plan.last().comment = "Immer an";
    plan.add(BlockKind::high, 0, 0, 300);
    plan.last().comment = "Auch an";
    plan.add(BlockKind::and_, 4, 100, 0);
    plan.last().comment = "Freigabe";
    plan.add(BlockKind::or_, 4, 100, 100);
    plan.last().comment = "Gleiche Nummer";
    const lsc::Ergebnis result = lsc::exportieren(plan.diagram(), vorlagen(), 1.0);
    Datei project = lsc::laden(result.data);

    // Reads a table as key and text pairs. A value may be a parameter object holding fText or a
    // plain string, so both forms are accepted.
    const auto keysAndTexts = [&](std::string_view manager) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, value] : lsc::hashEntries(*objectField(objectField(project.zeichnung, manager), "fHashtable"))) {
            const Instance* parameter = value.instance();
            out.emplace_back(key.string().value_or("<kein Text>"),
                             parameter ? textAt(parameter, "fText") : value.string().value_or("<kein Text>"));
        }
        return out;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The first comment in plan order wins: "Start" stays and "Start zweimal" is left out. Both
    // constant levels share the key "hi", so "Auch an" is left out as well.
    EXPECT_EQ(keysAndTexts("fInputNamesManager"), (Entries{{"I1", "Start"}, {"hi", "Immer an"}}));
    // The AND and OR blocks both carry number 4 and so share the key B4; only the first one's
    // comment enters the table.
    EXPECT_EQ(keysAndTexts("fCommentManager"), (Entries{{"B4", "Freigabe"}}));
    // Every block keeps its own comment on its figure.
    EXPECT_EQ(project.figuren.size(), 6u + 2u);
}

// A missing block or wire template only gives a warning, but templates without a wiring diagram,
// or bytes that are no project at all, must throw, even for an empty diagram.
TEST(LscExport, UnusableTemplatesAreErrors) {
    const Bytes noWiring = editedTemplate([](Datei& t) { t.zeichnung->set("fWiringDiagram", Value()); });
    EXPECT_THROW(lsc::exportieren(Diagram{}, noWiring, 1.0), lsc::FormatFehler);
    const Bytes garbage{0x01, 0x02, 0x03};
    EXPECT_THROW(lsc::exportieren(Diagram{}, garbage, 1.0), lsc::FormatFehler);
}

}  // namespace
}  // namespace gatterbau
