/*
 * Checks the value side of the model: what a newly made Block, Wire or Uuid contains, and how
 * Diagram and Block compare. Equality and std::hash are tested together because equal diagrams
 * must hash alike, while sameContent is a second comparison beside == for blocks that hold NaN.
 * The last test pins the text form of a Uuid in both directions.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "model/document.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

TEST(Document, NewBlocksTakeTheCatalogueInitials) {
    const Block timer(BlockKind::onDelay, 10, 20, 1);
    EXPECT_EQ(timer.params, (std::map<std::string, double>{{"T", 3}, {"rem", 0}}));
    EXPECT_TRUE(timer.comment.empty());
    EXPECT_TRUE(timer.text.empty());
    EXPECT_TRUE(timer.negated.empty());
    EXPECT_TRUE(timer.refs.empty());

    EXPECT_EQ(Block(BlockKind::messageText, 0, 0, 1).text, "Meldung\n{TIME}  {DATE}");
    EXPECT_TRUE(Block(BlockKind::and_, 0, 0, 1).params.empty());
    const Block weekly(BlockKind::weeklyTimer, 0, 0, 1);
    EXPECT_EQ(weekly.params.size(), 10u);
    EXPECT_EQ(weekly.params.at("off2"), -1);
    EXPECT_EQ(Block(BlockKind::yearlyTimer, 0, 0, 1).params.at("onD"), 20260101);
    EXPECT_EQ(Block(BlockKind::input, 0, 0, 1).params,
              (std::map<std::string, double>{{"mode", 0}, {"freq", 10}}));
}

TEST(Document, NewRecordsGetFreshIds) {
    std::unordered_set<Uuid> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(Block(BlockKind::and_, 0, 0, 1).id);
    EXPECT_EQ(ids.size(), 1000u);
    const Uuid id = Uuid::random();
    EXPECT_EQ(id.bytes[6] >> 4, 4);         // version 4
    EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);    // RFC 4122 variant
    const Wire a(PinRef(id, 0), PinRef(id, 1));
    const Wire b(PinRef(id, 0), PinRef(id, 1));
    EXPECT_NE(a.id, b.id);
}

TEST(Document, EqualityAndHashFollowTheValues) {
    testing::DiagramBuilder builder;
    const Uuid in = builder.add(BlockKind::input, 1);
    const Uuid out = builder.add(BlockKind::output, 1, 100, 0);
    builder.wire(in, 0, out, 0).title("Licht");
    const Diagram original = builder.diagram();
    const std::hash<Diagram> hash;

    Diagram copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(hash(copy), hash(original));

    // Negative zero equals zero.
    copy.blocks[0].x = -0.0;
    // -0.0 and 0.0 compare equal but differ in their bits, so a hash over the raw bytes would
    // break the rule that equal values hash alike.
    EXPECT_EQ(copy, original);
    EXPECT_EQ(hash(copy), hash(original));

    // Order of blocks and wires matters; a change through a copy is not seen elsewhere.
    Diagram swapped = original;
    std::swap(swapped.blocks[0], swapped.blocks[1]);
    EXPECT_NE(swapped, original);
    copy.blocks[1].params["T"] = 1;
    EXPECT_NE(copy, original);
    // Writing to the copy's params must not reach original, whose output block still has none.
    EXPECT_TRUE(original.blocks[1].params.empty());
    copy = original;
    copy.author = "Ich";
    EXPECT_NE(copy, original);
}

TEST(Document, SameContentTakesNaNAsEqualToNaN) {
    Block plain(BlockKind::onDelay, 0, 0, 1);
    Block edited = plain;
    EXPECT_TRUE(sameContent(edited, plain));
    edited.params["T"] = 4;
    EXPECT_FALSE(sameContent(edited, plain));

    Block hostile = plain;
    hostile.params["T"] = std::numeric_limits<double>::quiet_NaN();
    Block shown = hostile;
    // NaN is unequal even to itself, so == reports a difference between a block and its own copy.
    // sameContent must not, or an unedited block would look edited for as long as it holds NaN.
    EXPECT_NE(shown, hostile);
    EXPECT_TRUE(sameContent(shown, hostile));
    shown.comment = "Flur";
    EXPECT_FALSE(sameContent(shown, hostile));
}

TEST(Document, UuidTextIsUpperCaseAndParsesEitherCase) {
    const auto id = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::parse(id->text()), id);
    // Besides the empty text, each entry is close to a valid id: one digit short, one too many, a
    // hyphen one place late at the right length, a G for a hex digit, and a brace in place of the
    // first digit.
    for (const char* bad : {"", "0F8FAD5B-D9CB-469F-A165-70867728950",
                            "0F8FAD5B-D9CB-469F-A165-70867728950EA",
                            "0F8FAD5BD-9CB-469F-A165-70867728950E",
                            "0F8FAD5B-D9CB-469F-A165-70867728950G",
                            "{F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace gatterbau
