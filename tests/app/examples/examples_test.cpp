// The example plans, compared against their listing: blocks, positions, comments, parameters,
// numbers, texts and every wire, in order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "examples/examples.hpp"
#include "model/document_json.hpp"
#include "support/fresh_ids.hpp"

namespace {

using namespace gatterbau;
using gatterbau::testing::withIdsOf;

// One expected block. The row holds no block number: the test compares the finished label text
// instead, and DirectChangesInsideTheDiagram checks some numbers on their own.
struct BlockRow {
    BlockKind kind;
    double x, y;
    const char* label;
    const char* comment;
    std::map<std::string, double> params;  // the ones set; every other stays at its initial value
};

// One expected wire. Blocks count from 1 but pins from 0, so {2, 0, 3, 1} in the first listing
// runs from the first output of the second block (I2) to the second input of the third (B001).
struct WireRow {
    int from;  // 1-based place in the block list
    int outPin;
    int to;
    int inPin;
};

// Expected form of one example. The menu title and the diagram's own title may differ, as in
// "Selbsthaltung mit Not-Aus" and "Motor mit Selbsthaltung".
struct Listing {
    const char* menuTitle;
    const char* title;
    std::vector<BlockRow> blocks;
    std::vector<WireRow> wires;
};

using K = BlockKind;

// Order matters twice here. Listings are matched with Examples::all() by index, and wire rows
// point at blocks by place, so inserting a block into a list means raising every from and to at or
// after that place. The table is built on the first call and stays until the program ends, so the
// reference remains valid.
const std::vector<Listing>& listings() {
    static const std::vector<Listing> all = {
        {"Treppenhauslicht", "Treppenhauslicht",
         {{K::input, 80, 120, "I1", "Taster EG", {{"mode", 1}}},
          {K::input, 80, 168, "I2", "Taster OG", {{"mode", 1}}},
          {K::or_, 208, 104, "B001", "", {}},
          {K::stairwell, 336, 112, "B002", "Licht", {{"T", 20}, {"Tw", 5}, {"TwL", 1}}},
          {K::output, 496, 120, "Q1", "Treppenlicht", {}}},
         {{1, 0, 3, 0}, {2, 0, 3, 1}, {3, 0, 4, 0}, {4, 0, 5, 0}}},
        {"Selbsthaltung mit Not-Aus", "Motor mit Selbsthaltung",
         {{K::input, 80, 104, "I1", "Start", {{"mode", 1}}},
          {K::input, 80, 168, "I2", "Stopp (Öffner)", {{"mode", 2}}},
          {K::input, 80, 232, "I3", "Not-Aus (Öffner)", {{"mode", 2}}},
          {K::nand, 208, 176, "B001", "", {}},
          {K::latchingRelay, 336, 104, "B002", "Motor", {}},
          {K::onDelay, 480, 168, "B003", "Hochlauf", {{"T", 3}}},
          {K::output, 640, 112, "Q1", "Motorschütz", {}},
          {K::output, 640, 176, "Q2", "Meldeleuchte Betrieb", {}}},
         {{1, 0, 5, 0}, {2, 0, 4, 0}, {3, 0, 4, 1}, {4, 0, 5, 1}, {5, 0, 7, 0}, {5, 0, 6, 0}, {6, 0, 8, 0}}},
        {"Teilezähler mit Wochenschaltuhr", "Teilezähler",
         {{K::input, 80, 120, "I1", "Lichtschranke", {{"mode", 3}, {"freq", 2}}},
          {K::input, 80, 72, "I2", "Quittieren", {{"mode", 1}}},
          {K::weeklyTimer, 80, 216, "B001", "Schicht", {{"d1", 31}, {"on1", 360}, {"off1", 1320}}},
          {K::and_, 208, 120, "B002", "", {}},
          {K::upDownCounter, 336, 72, "B003", "Karton voll", {{"On", 12}, {"Off", 0}}},
          {K::output, 496, 88, "Q1", "Karton wechseln", {}},
          {K::messageText, 496, 168, "B004", "Meldung", {{"prio", 10}}}},
         {{2, 0, 5, 0}, {1, 0, 4, 0}, {3, 0, 4, 1}, {4, 0, 5, 1}, {5, 0, 6, 0}, {5, 0, 7, 0}}},
        {"Temperaturregelung (PI-Regler)", "Temperaturregelung",
         {{K::input, 80, 96, "I1", "Automatik", {}},
          {K::analogFlag, 80, 176, "AM1", "Isttemperatur", {}},
          {K::piController, 224, 96, "B001", "Heizung", {{"SP", 600}, {"KC", 1.2}, {"TI", 8}}},
          {K::analogFilter, 384, 176, "B002", "Strecke (träge)", {{"Sn", 5}}},
          {K::analogFlag, 528, 176, "AM1", "Isttemperatur", {}},
          {K::analogOutput, 528, 104, "AQ1", "Heizventil", {}},
          {K::analogThreshold, 384, 264, "B003", "Übertemperatur", {{"On", 700}, {"Off", 650}}},
          {K::output, 528, 272, "Q1", "Warnleuchte", {}}},
         {{1, 0, 3, 0}, {2, 0, 3, 2}, {3, 0, 6, 0}, {3, 0, 4, 0}, {4, 0, 5, 0}, {2, 0, 7, 0}, {7, 0, 8, 0}}},
        {"Lauflicht mit Schieberegister", "Lauflicht",
         {{K::input, 80, 120, "I1", "Ein", {}},
          {K::asyncPulse, 208, 112, "B001", "Takt", {{"TH", 0.3}, {"TL", 0.3}}},
          {K::nor, 208, 216, "B002", "", {}},
          {K::shiftBit, 80, 216, "S1.1", "", {{"reg", 1}, {"bit", 1}}},
          {K::shiftBit, 80, 248, "S1.2", "", {{"reg", 1}, {"bit", 2}}},
          {K::shiftBit, 80, 280, "S1.3", "", {{"reg", 1}, {"bit", 3}}},
          {K::shiftRegister, 352, 104, "B003", "Lauflicht", {{"out", 1}}},
          {K::output, 640, 72, "Q1", "Lampe 1", {}},
          {K::shiftBit, 512, 72, "S1.1", "", {{"reg", 1}, {"bit", 1}}},
          {K::output, 640, 120, "Q2", "Lampe 2", {}},
          {K::shiftBit, 512, 120, "S1.2", "", {{"reg", 1}, {"bit", 2}}},
          {K::output, 640, 168, "Q3", "Lampe 3", {}},
          {K::shiftBit, 512, 168, "S1.3", "", {{"reg", 1}, {"bit", 3}}},
          {K::output, 640, 216, "Q4", "Lampe 4", {}},
          {K::shiftBit, 512, 216, "S1.4", "", {{"reg", 1}, {"bit", 4}}}},
         {{4, 0, 3, 0}, {5, 0, 3, 1}, {6, 0, 3, 2}, {9, 0, 8, 0}, {11, 0, 10, 0}, {13, 0, 12, 0},
          {15, 0, 14, 0}, {1, 0, 2, 0}, {2, 0, 7, 1}, {3, 0, 7, 0}}},
    };
    return all;
}

// Takes the starting values from the catalogue, so a changed initial value there moves the
// expectation along with it; only the values a row sets itself are pinned down.
std::map<std::string, double> initialParams(BlockKind kind) {
    std::map<std::string, double> params;
    for (const ParamSpec& spec : info(kind).params) params[spec.key] = spec.initial;
    return params;
}

TEST(Examples, BuildExactlyTheListedBlocksAndWires) {
    const auto& entries = Examples::all();
    // Has to be fatal: the loop below uses the position in entries to index listings(), and a
    // surplus entry would read past the end.
    ASSERT_EQ(entries.size(), listings().size());
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const Listing& listing = listings()[n];
        SCOPED_TRACE(listing.menuTitle);
        EXPECT_EQ(entries[n].name, listing.menuTitle);
        const Diagram d = entries[n].build();
        EXPECT_EQ(d.title, listing.title);
        EXPECT_EQ(d.author, "");

        ASSERT_EQ(d.blocks.size(), listing.blocks.size());
        for (std::size_t i = 0; i < d.blocks.size(); ++i) {
            const Block& block = d.blocks[i];
            const BlockRow& row = listing.blocks[i];
            SCOPED_TRACE(row.label);
            EXPECT_EQ(block.kind, row.kind);
            EXPECT_EQ(block.x, row.x);
            EXPECT_EQ(block.y, row.y);
            EXPECT_EQ(block.label(), row.label);
            EXPECT_EQ(block.comment, row.comment);
            // Starts from all initial values and lays the row's own over them. For the stairwell
            // block that sets T, Tw and TwL to 20, 5 and 1. The whole maps are compared
            // afterwards, so a missing or extra parameter fails too.
            auto params = initialParams(row.kind);
            for (const auto& [key, value] : row.params) {
                // A misspelt key would only add a parameter that nothing reads.
                EXPECT_TRUE(params.contains(key)) << key;
                params[key] = value;
            }
            EXPECT_EQ(block.params, params);
            EXPECT_TRUE(block.negated.empty());
            EXPECT_TRUE(block.refs.empty());
            // BlockRow has no column for a message text; the one such block is checked in the next
            // test.
            if (block.kind != K::messageText) {
                EXPECT_EQ(block.text, "");
            }
        }

        ASSERT_EQ(d.wires.size(), listing.wires.size());
        for (std::size_t w = 0; w < d.wires.size(); ++w) {
            const WireRow& row = listing.wires[w];
            SCOPED_TRACE("wire " + std::to_string(w + 1));
            // Ids are new in each build, so a row's place is turned into the id of the block
            // standing there: place 3 is blocks[2]. Places must lie between 1 and the block count,
            // as the indexing checks nothing.
            EXPECT_EQ(d.wires[w].from, PinRef(d.blocks[row.from - 1].id, row.outPin));
            EXPECT_EQ(d.wires[w].to, PinRef(d.blocks[row.to - 1].id, row.inPin));
        }
    }
}

TEST(Examples, DirectChangesInsideTheDiagram) {
    const Diagram counter = Examples::counter();
    EXPECT_EQ(counter.blocks[6].text, "Karton voll!\nTeile: {B003}\n{TIME}");

    // Both analog flags are the one flag AM1.
    const Diagram pi = Examples::pi();
    // Rows 2 and 5 of the listing. The first feeds the controller, the second takes the filter's
    // output, so the control loop closes through the shared flag without a wire back.
    EXPECT_EQ(pi.blocks[1].number, 1);
    EXPECT_EQ(pi.blocks[4].number, 1);
    EXPECT_EQ(pi.blocks[1].address(), pi.blocks[4].address());

    // Shift-register bits keep the numbers adding gave them, in creation order.
    std::vector<std::int64_t> bitNumbers;
    // Naming the member directly keeps a returned temporary Diagram alive for the whole loop.
    // Before C++23, fetching the blocks through a function that returns a reference would not.
    for (const Block& block : Examples::runningLight().blocks)
        if (block.kind == K::shiftBit) bitNumbers.push_back(block.number);
    // Bits 1 to 3 feed the NOR block, 4 to 7 the lamps. Bits 1 and 4 both carry the label S1.1, so
    // that label follows the reg and bit parameters and not the number.
    EXPECT_EQ(bitNumbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Examples, WiresFollowTheCoreRulesAndSurviveTheDocumentForm) {
    for (const auto& entry : Examples::all()) {
        SCOPED_TRACE(entry.name);
        const Diagram d = entry.build();
        // Replaying every wire through the core's own check: each is accepted and none replaces
        // another, so types match and every input has one source.
        Diagram replay = d;
        replay.wires.clear();
        for (const Wire& wire : d.wires) EXPECT_TRUE(replay.connect(wire.from, wire.to));
        // If a second wire pushed an earlier one off the same input, each connect() could still
        // succeed; the lower count is what would show it.
        EXPECT_EQ(replay.wires.size(), d.wires.size());

        // Equality covers the ids as well, so they too must come back unchanged from the encoded
        // form.
        EXPECT_EQ(decodeDiagram(encodeDiagram(d)), d);
    }
}

TEST(Examples, EachBuildIsNewButOtherwiseEqual) {
    for (const auto& entry : Examples::all()) {
        SCOPED_TRACE(entry.name);
        const Diagram first = entry.build();
        const Diagram second = entry.build();
        // front() needs at least one block and one wire, which every listed example has. Only the
        // first id of each sort is compared, as a sample.
        EXPECT_NE(first.blocks.front().id, second.blocks.front().id);
        EXPECT_NE(first.wires.front().id, second.wires.front().id);
        EXPECT_EQ(withIdsOf(first, second), first);
    }
}

TEST(Examples, NamedLeavesAForeignBlockAlone) {
    Diagram d = Examples::stairwell();
    const Diagram before = d;
    // Built on its own and not added to d, so named() finds no such block there and must hand it
    // back without a trace of "fremd" or x.
    const Block stranger(K::and_, 0, 0, 9);
    EXPECT_EQ(Examples::named(d, stranger, "fremd", {{"x", 1}}), stranger);
    EXPECT_EQ(d, before);
}

}  // namespace
