/*
 * Checks how a block names itself and how its parameters and its place in the diagram are looked
 * up. Label and address are derived from the kind, the number and, for shift bits, the parameters;
 * the cases include numbers and parameter values far outside the usual range. Parameter reads fall
 * through from the block's own map to the catalogue and then to zero. Lookups by id are tested on
 * a diagram in which two blocks share one id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/document.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

// One row of the label table. The address is the part before the colon followed by the label, and
// that part may be empty, as in ":hi".
struct LabelCase {
    BlockKind kind;
    std::int64_t number;
    std::map<std::string, double> params;  // stored over the initials
    const char* label;
    const char* address;  // nullptr: none
};

TEST(Labels, LabelAndAddressFollowTheKind) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const double nan = std::nan("");
    // Cursor numbers are clamped to 1 to 4, so 0 gives the first arrow and 7 the last. Block
    // numbers are padded to three characters with the sign included: 7 gives 007 and -7 gives -07,
    // while 1234 stays whole. A shift bit ignores its number and cuts its parameters to integers,
    // 2.9 to 2; NaN or 1e300 becomes a question mark.
    const LabelCase cases[] = {
        {BlockKind::cursorKey, 0, {}, "C▲", "C:C▲"},
        {BlockKind::cursorKey, 2, {}, "C►", "C:C►"},
        {BlockKind::cursorKey, 3, {}, "C▼", "C:C▼"},
        {BlockKind::cursorKey, 7, {}, "C◄", "C:C◄"},
        {BlockKind::cursorKey, kMin, {}, "C▲", "C:C▲"},
        {BlockKind::cursorKey, kMax, {}, "C◄", "C:C◄"},
        {BlockKind::open, 17, {}, "X", "X:X"},
        {BlockKind::high, 0, {}, "hi", ":hi"},
        {BlockKind::low, 5, {}, "lo", ":lo"},
        {BlockKind::input, 3, {}, "I3", "I:I3"},
        {BlockKind::input, -2, {}, "I-2", "I:I-2"},
        {BlockKind::netAnalogInput, 1, {}, "NAI1", "NAI:NAI1"},
        {BlockKind::analogFlag, 2, {}, "AM2", "AM:AM2"},
        {BlockKind::flag, 8, {}, "M8", "M:M8"},
        {BlockKind::netAnalogOutput, 1, {}, "NAQ1", "NAQ:NAQ1"},
        {BlockKind::and_, 7, {}, "B007", nullptr},
        {BlockKind::onDelay, 1234, {}, "B1234", nullptr},
        {BlockKind::or_, -7, {}, "B-07", nullptr},
        {BlockKind::or_, kMax, {}, "B9223372036854775807", nullptr},
        {BlockKind::or_, kMin, {}, "B-9223372036854775808", nullptr},
        {BlockKind::shiftBit, 9, {}, "S1.1", "S:S1.1"},
        {BlockKind::shiftBit, 1, {{"reg", 2.9}, {"bit", 8}}, "S2.8", "S:S2.8"},
        {BlockKind::shiftBit, 1, {{"reg", 1e300}, {"bit", nan}}, "S?.?", "S:S?.?"},
    };
    for (const auto& c : cases) {
        Block block(c.kind, 0, 0, c.number);
        // Overwrites single keys, so the first shift bit row, which has none, still shows the
        // initial values as S1.1.
        for (const auto& [key, value] : c.params) block.params[key] = value;
        SCOPED_TRACE(c.label);
        EXPECT_EQ(block.label(), c.label);
        if (c.address)
            EXPECT_EQ(block.address(), std::optional<std::string>(c.address));
        else
            EXPECT_EQ(block.address(), std::nullopt);
    }
}

TEST(Labels, ParamFallsBackToTheCatalogueThenZero) {
    Block timer(BlockKind::onDelay, 0, 0, 1);
    // Without this the initial values stored in the block would answer, and the fallback would go
    // untested.
    timer.params.clear();
    EXPECT_EQ(timer.param("T"), 3);
    EXPECT_EQ(timer.param("rem"), 0);
    EXPECT_EQ(timer.param("X"), 0);
    EXPECT_EQ(timer.param("t"), 0);  // keys are case-sensitive
    timer.params["T"] = 12.5;
    timer.params["extra"] = 4;  // undeclared keys are read like any other
    EXPECT_EQ(timer.param("T"), 12.5);
    EXPECT_EQ(timer.param("extra"), 4);
}

TEST(Labels, LookupsFindTheFirstBlockWithTheId) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::input, 1);
    const Uuid twice = builder.add(BlockKind::and_, 1);
    builder.add(BlockKind::or_, 2);
    // Gives the third block the id of the second. The first match must win here, whereas the
    // router lets the later of two such blocks count.
    builder.last().id = twice;
    Diagram diagram = builder.diagram();

    // Must stop the test on a null pointer, since the next line dereferences it.
    ASSERT_NE(diagram.block(twice), nullptr);
    EXPECT_EQ(diagram.block(twice)->kind, BlockKind::and_);
    EXPECT_EQ(diagram.index(twice), 1u);
    EXPECT_EQ(diagram.block(Uuid::random()), nullptr);
    EXPECT_EQ(diagram.index(Uuid::random()), std::nullopt);
}

}  // namespace
}  // namespace gatterbau
