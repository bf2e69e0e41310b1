/*
 * Checks the plan geometry against numbers worked out by hand: grid snapping, block sizes, pin
 * anchors, fallback wire paths, text rectangles and character counts. The block's kind fixes its
 * size, and its position and size together give the frame from which anchors and text rectangles
 * are placed. Tables of cases run through a single call, and several stream the input or index
 * into the failure message so that the failing row can be found. The tests share no state and may
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "model/geo.hpp"
#include "support/geo_print.hpp"
#include "util/utf8.hpp"

namespace gatterbau {
namespace {

void expectNear(const std::vector<Rect>& actual, const std::vector<Rect>& expected) {
    // A failed ASSERT leaves only this helper, not the calling test, which is enough to keep the
    // loop from indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Equal to within 4 units in the last place, because sums such as 21.6 + 4 + pumpe may
        // round differently here than in Geo.
        EXPECT_DOUBLE_EQ(actual[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y);
        EXPECT_DOUBLE_EQ(actual[i].width, expected[i].width);
        EXPECT_DOUBLE_EQ(actual[i].height, expected[i].height);
    }
}

TEST(Geo, SnapRoundsHalvesAwayFromZero) {
    // The step is 8: 12 / 8 = 1.5 rounds to 2 and gives 16, while 11.9 / 8 = 1.4875 rounds to 1
    // and gives 8. Negative values mirror this, so -12 gives -16, not -8.
    const std::pair<double, double> cases[] = {
        {12, 16}, {11.9, 8}, {-12, -16}, {4, 8}, {-4, -8}, {3.9, 0}, {0, 0}, {800, 800},
    };
    for (const auto& [value, snapped] : cases) EXPECT_EQ(Geo::snap(value), snapped) << value;
}

TEST(Geo, BlockSizes) {
    const std::pair<BlockKind, Size> cases[] = {
        {BlockKind::not_, {48, 40}},          {BlockKind::xor_, {48, 40}},
        {BlockKind::and_, {48, 72}},          {BlockKind::or_, {48, 72}},
        {BlockKind::onDelay, {64, 40}},       {BlockKind::weeklyTimer, {64, 40}},
        {BlockKind::upDownCounter, {64, 56}}, {BlockKind::analogRamp, {64, 56}},
        {BlockKind::shiftRegister, {64, 72}}, {BlockKind::analogMath, {64, 88}},
        {BlockKind::analogMux, {64, 120}},    {BlockKind::messageText, {64, 40}},
    };
    for (const auto& [kind, size] : cases) EXPECT_EQ(Geo::size(kind), size) << rawValue(kind);
    // The table names single kinds; this loop holds whatever allBlockKinds() lists to the general
    // rule, so a newly added kind is checked without a row of its own.
    for (BlockKind kind : allBlockKinds()) {
        const Size size = Geo::size(kind);
        if (info(kind).isConnector()) {
            EXPECT_EQ(size, (Size{48, 24})) << rawValue(kind);
        } else {
            EXPECT_EQ(size.width, info(kind).category == Category::basic ? 48 : 64);
            EXPECT_GE(size.height, 40) << rawValue(kind);
        }
    }
}

TEST(Geo, PinAnchorsAreCentredSixteenApart) {
    const Block gate(BlockKind::and_, 100, 200, 1);
    EXPECT_EQ(Geo::frame(gate), (Rect{100, 200, 48, 72}));
    // The inputs are centred on the middle of the frame, 200 + 72 / 2 = 236: four pins 16 apart
    // span 48, so the first sits at 236 - 24 = 212. Anchors stand 8 outside the frame, at 100 - 8
    // = 92 and 100 + 48 + 8 = 156.
    const double ys[] = {212, 228, 244, 260};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Geo::inputPoint(gate, i), (Point{92, ys[i]}));
    EXPECT_EQ(Geo::outputPoint(gate, 0), (Point{156, 236}));

    const Block terminal(BlockKind::input, 0, 0, 1);
    EXPECT_EQ(Geo::outputPoint(terminal, 0), (Point{56, 12}));
}

TEST(Geo, FallbackPaths) {
    using Path = std::vector<Point>;
    // With 16 or more between start and target, four points suffice: the middle (56 + 92) / 2 = 74
    // snaps to 72. A positive lane moves the vertical run left, a negative one right, held 8 away
    // from both ends, here within 64 to 84. A gap of 15.9 takes six points, leaving 12 to the
    // right and entering from 12 left of the target.
    const struct {
        Point from, to;
        std::int64_t lane;
        Path path;
    } cases[] = {
        {{56, 12}, {92, 212}, 0, {{56, 12}, {72, 12}, {72, 212}, {92, 212}}},
        {{56, 12}, {92, 212}, 1, {{56, 12}, {64, 12}, {64, 212}, {92, 212}}},
        {{56, 12}, {92, 212}, 1000, {{56, 12}, {64, 12}, {64, 212}, {92, 212}}},
        {{56, 12}, {92, 212}, -1000, {{56, 12}, {84, 12}, {84, 212}, {92, 212}}},
        {{0, 0}, {16, 40}, 0, {{0, 0}, {8, 0}, {8, 40}, {16, 40}}},
        {{156, 236}, {92, 212}, 0,
         {{156, 236}, {168, 236}, {168, 224}, {80, 224}, {80, 212}, {92, 212}}},
        {{0, 0}, {15.9, 10}, 3,
         {{0, 0}, {12, 0}, {12, 42}, {15.9 - 12, 42}, {15.9 - 12, 10}, {15.9, 10}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Geo::route(cases[i].from, cases[i].to, cases[i].lane), cases[i].path) << i;
}

TEST(Geo, CaptionAndSummaryRectangles) {
    // The caption is the label B001, four characters of 9 * 0.6 = 5.4 each, so 21.6 wide, and
    // begins 14 above the frame. The summary begins 3 below it, at 40 + 3 = 43.
    Block timer(BlockKind::onDelay, 0, 0, 1);
    expectNear(Geo::textRects(timer), {{0, -14, 21.6, 11}, {0, 43, 8 * 5.4, 11}});  // "T 3,00 s"

    // "Pumpe" in DejaVu Sans: 7088 font units of 2048, at 9 points, widened by 4 % plus 1.
    const double pumpe = 7088.0 / 2048 * 9 * 1.04 + 1;
    EXPECT_DOUBLE_EQ(Geo::textWidth("Pumpe"), pumpe);
    Block gate(BlockKind::and_, 10, 20, 1);
    gate.comment = "Pumpe";
    expectNear(Geo::textRects(gate), {{10, 6, 21.6 + 4 + pumpe, 11}});  // a gate has no summary

    Block terminal(BlockKind::input, 0, 0, 1);
    // An input terminal's caption holds its comment without the label, so no comment means no
    // rectangle.
    EXPECT_TRUE(Geo::textRects(terminal).empty());
    terminal.comment = "Pumpe";
    expectNear(Geo::textRects(terminal), {{0, -14, pumpe, 11}});

    // "06:00–22:00" is 11 characters in 13 bytes.
    Block weekly(BlockKind::weeklyTimer, 0, 0, 1);
    expectNear(Geo::textRects(weekly), {{0, -14, 21.6, 11}, {0, 43, 11 * 9 * 0.6, 11}});
    for (const char* days : {"d1", "d2", "d3"}) weekly.params[days] = 0;
    EXPECT_EQ(Geo::textRects(weekly).size(), 1u);  // no cam, no summary rectangle
}

// Neighbours that share an edge must not both claim a point on it, and a NaN point hits nothing.
TEST(Geo, RectanglesAreHalfOpenAndGrowOnBothSides) {
    // Covers x from 10 up to but not including 40, and y from 20 up to but not including 60.
    const Rect r{10, 20, 30, 40};
    const std::tuple<double, double, bool> cases[] = {
        {10, 20, true}, {39.9, 59.9, true}, {40, 30, false}, {20, 60, false}, {9.9, 30, false},
        {std::nan(""), 30, false}, {20, std::nan(""), false},
    };
    for (const auto& [x, y, inside] : cases) EXPECT_EQ(r.contains(x, y), inside) << x << "," << y;
    // The margin counts twice in the size: x becomes 10 - 4 = 6 and the width 30 + 2 * 4 = 38. A
    // negative margin shrinks, 30 - 2 * 5 = 20.
    EXPECT_EQ(r.grown(4, 0), (Rect{6, 20, 38, 40}));
    EXPECT_EQ(r.grown(-5, 2), (Rect{15, 18, 20, 44}));
}

TEST(Geo, CharactersAreCountedAsUsersSeeThem) {
    // What counts is the visible character, not the byte or code point: an emoji with a skin tone,
    // or two joined into one, is 1, and invalid UTF-8 counts per byte.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0}, {"Pumpe", 5}, {"Größe", 5}, {"e\u0301", 1}, {"\u0301", 1},
        {"→ B003", 6}, {"\xff\xfe", 2}, {"👍🏽", 1}, {"👩‍🔧", 1},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(characterCount(text), count) << text;
    // A combining accent adds no width; a character the font lacks gets an estimate.
    EXPECT_DOUBLE_EQ(Geo::textWidth("e\u0301"), Geo::textWidth("e"));
    EXPECT_GT(Geo::textWidth("水"), Geo::textWidth("e"));
    EXPECT_EQ(Geo::textWidth(""), 1);
}

}  // namespace
}  // namespace gatterbau
