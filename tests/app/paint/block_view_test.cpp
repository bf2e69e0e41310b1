/*
 * Paints single blocks into an image and reads the pixels back to check how paintBlock shows
 * state. The fixture's paint() puts the block at (0, 0) and replaces the previous image, so an
 * expectation speaks of the latest paint() above it. BlockViewFlags carry the state: lit output,
 * running simulation, selection, chrome, live text. Most checks count pixels near a palette colour
 * or sample one point, which tolerates antialiased edges; the density test instead compares two
 * whole images it makes itself. The tests at the end need no painter and ask for label sizes and
 * outline shapes directly.
 */
#include "paint/block_view.hpp"

#include <gtest/gtest.h>

#include "app/paint/paint_fixture.hpp"
#include "model/geo.hpp"

namespace gatterbau::testing {
namespace {

using paint::BlockViewFlags;

class BlockViewTest : public PaintTest {
protected:
    // Paints the block at (0, 0) with room for caption and footer around it.
    void paint(const Block& block, const BlockViewFlags& flags) {
        // The region runs from (-20, -30) to (120, 110), 560 by 560 pixels at the fixture's scale
        // of 4. Rectangles counted later are clipped to it, so ink beyond these limits would go
        // unnoticed.
        render(QRectF(-20, -30, 140, 140), [&](QPainter& p) { paint::paintBlock(p, block, flags, QPointF(0, 0), colors); });
    }
    // outputOn is set either way; only the simulation differs, so a pair of calls shows that both
    // flags together are needed for the lit look.
    static BlockViewFlags lit(bool simulating) {
        BlockViewFlags f;
        f.outputOn = true;
        f.simulating = simulating;
        return f;
    }
};

TEST_F(BlockViewTest, OutputLampGlowsOnlyWhenLitWhileSimulating) {
    const Block q(BlockKind::output, 0, 0, 1);
    const QRectF tag(0, 0, 48, 24);
    paint(q, lit(true));
    // The limits are pixels, not points: a square point holds 4 * 4 = 16 of them, so 20 pixels are
    // little more than one square point of lamp.
    EXPECT_GT(count(tag, colors.lampOn, 30), 20);
    EXPECT_GT(count(tag, colors.signal, 30), 5) << "the label turns to the signal colour";
    paint(q, lit(false));
    EXPECT_EQ(count(tag, colors.lampOn, 30), 0) << "outputOn without a simulation changes nothing";
    EXPECT_EQ(count(tag, colors.signal, 30), 0);
}

TEST_F(BlockViewTest, TagPointsAwayFromTheSignal) {
    // An input's signal leaves to the right: an arrow point there, rounded corners on the left.
    paint(Block(BlockKind::input, 0, 0, 1), {});
    // The tag is 48 by 24, so y = 12 lies on the axis where a point or notch reaches furthest, and
    // y = 3 near the top edge, where a slanted side has already left the corner empty.
    EXPECT_TRUE(near(at(5, 12), colors.connectorIn, 6));
    EXPECT_TRUE(near(at(46, 3), colors.paper, 6)) << "beside the arrow point";
    EXPECT_TRUE(near(at(46, 12), colors.connectorIn, 6)) << "just inside the point";
    // A flag takes its signal in from the left: a notch there, rounded corners on the right.
    paint(Block(BlockKind::flag, 0, 0, 1), {});
    EXPECT_TRUE(near(at(3, 12), colors.paper, 6)) << "inside the notch";
    EXPECT_TRUE(near(at(5, 3), colors.connectorOut, 6));
    EXPECT_TRUE(near(at(46, 3), colors.connectorOut, 6));
    // The levels point right like inputs; the open terminal is notched like outputs.
    paint(Block(BlockKind::high, 0, 0, 0), {});
    EXPECT_TRUE(near(at(46, 3), colors.paper, 6));
    paint(Block(BlockKind::open, 0, 0, 1), {});
    EXPECT_TRUE(near(at(3, 12), colors.paper, 6));
}

TEST_F(BlockViewTest, SelectedBlockIsEnlargedWithAnAccentOutline) {
    const Block gate(BlockKind::onDelay, 0, 0, 1);
    const double midY = Geo::size(gate.kind).height / 2;
    paint(gate, {});
    EXPECT_EQ(count(QRectF(-2, -2, 68, 60), kTestAccent), 0);
    BlockViewFlags selected;
    selected.selected = true;
    paint(gate, selected);
    // Enlarged by 3.5 % about the centre, the 2-point border now reaches a point left of the frame.
    EXPECT_TRUE(near(at(-0.5, midY), kTestAccent, 40));
    // With a frame 64 wide, 3.5 % adds 2.24 points, 1.12 on each side, so the right edge moves
    // from 64 to 65.12. A 2-point line centred there covers 64.12 to 66.12, which includes 64.3.
    EXPECT_TRUE(near(at(64.3, midY), kTestAccent, 40));
    paint(Block(BlockKind::input, 0, 0, 1), selected);
    EXPECT_GT(count(QRectF(-2, -2, 52, 28), kTestAccent), 50);
}

TEST_F(BlockViewTest, GlyphTakesTheSignalColourWhenLit) {
    const Block gate(BlockKind::and_, 0, 0, 1);
    // Kept 4 points away from the frame so that the border's own ink or signal colour is not
    // counted as the glyph's.
    const QRectF inside(4, 4, 40, Geo::size(gate.kind).height - 8);
    paint(gate, lit(true));
    EXPECT_GT(count(inside, colors.signal, 30), 10);
    paint(gate, lit(false));
    EXPECT_EQ(count(inside, colors.signal, 30), 0);
    EXPECT_GT(count(inside, colors.ink, 30), 10);
}

TEST_F(BlockViewTest, GlyphMakesRoomForPinNames) {
    // The horizontal centre of the glyph's ink: the frame's centre, 7 points further right when
    // pin names stand on the left.
    const struct {
        // The gate is 48 wide, giving 24; the other two are 64 wide, giving 32, and analogMath
        // adds the 7 points for its pin names: 39.
        BlockKind kind;
        double centre;
    } cases[] = {{BlockKind::and_, 24}, {BlockKind::analogMath, 39}, {BlockKind::weeklyTimer, 32}};
    for (const auto& c : cases) {
        const Block block(c.kind, 0, 0, 1);
        const Size size = Geo::size(c.kind);
        paint(block, {});
        double sum = 0;
        int n = 0;
        // A step of 0.25 points is one pixel at scale 4, so each pixel is sampled once and the
        // mean of x is the centre of the ink. The 3-point margin leaves out the border.
        for (double y = 3; y < size.height - 3; y += 0.25)
            for (double x = 3; x < size.width - 3; x += 0.25)
                if (near(at(x, y), colors.ink, 40)) {
                    sum += x;
                    ++n;
                }
        // Without ink the mean below would divide by zero, so the test stops here.
        ASSERT_GT(n, 0) << rawValue(c.kind);
        EXPECT_NEAR(sum / n, c.centre, 2) << rawValue(c.kind);
    }
}

TEST_F(BlockViewTest, CaptionAndFooterFollowChromeCommentAndLiveText) {
    // Both bands keep 3 points away from the frame and are 11 high, so neither the border nor a
    // selection-free block body counts as text.
    const QRectF captionBand(0, -14, 120, 11);
    const auto footerBand = [](const Block& b) { return QRectF(0, Geo::size(b.kind).height + 3, 120, 11); };
    BlockViewFlags chrome;
    chrome.chrome = true;

    Block input(BlockKind::input, 0, 0, 1);
    paint(input, chrome);
    EXPECT_EQ(inked(captionBand), 0) << "a terminal without a comment has no caption";
    input.comment = "Ein sehr langer Kommentar, der nicht passt";
    paint(input, chrome);
    EXPECT_GT(inked(captionBand), 0);
    EXPECT_EQ(inked(QRectF(50, -14, 70, 11)), 0) << "cut off at the terminal's width";
    paint(input, {});
    EXPECT_EQ(inked(captionBand), 0) << "no chrome, no caption";

    const Block timer(BlockKind::onDelay, 0, 0, 1);
    paint(timer, chrome);
    EXPECT_GT(inked(captionBand), 0) << "a function block always shows its label";
    EXPECT_GT(count(footerBand(timer), colors.inkSoft, 30), 0) << "the parameter summary";
    EXPECT_EQ(count(footerBand(timer), colors.signal, 30), 0);

    BlockViewFlags live = chrome;
    live.live = "1,50 s";
    paint(timer, live);
    EXPECT_EQ(count(footerBand(timer), colors.signal, 30), 0) << "live text only while simulating";
    live.simulating = true;
    paint(timer, live);
    EXPECT_GT(count(footerBand(timer), colors.signal, 30), 0);

    // Unset and empty differ: without live text the summary stays, while an empty one during
    // simulation leaves the footer blank.
    live.live = "";
    paint(timer, live);
    EXPECT_EQ(inked(footerBand(timer)), 0) << "an empty live text replaces the summary too";

    paint(Block(BlockKind::and_, 0, 0, 1), chrome);
    EXPECT_EQ(inked(footerBand(Block(BlockKind::and_, 0, 0, 1))), 0) << "gates have no summary";
}

TEST_F(BlockViewTest, HighDensityDeviceGetsFiguresAtItsOwnResolution) {
    // Painting into a device of pixel ratio 2 gives the pixels of painting at scale 2.
    const Block q(BlockKind::output, 10.25, 6.5, 1);
    BlockViewFlags flags = lit(true);
    flags.chrome = true;
    QImage dense(240, 120, QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2);
    QImage scaled(240, 120, QImage::Format_ARGB32_Premultiplied);
    for (QImage* image : {&dense, &scaled}) {
        image->fill(colors.paper);
        QPainter p(image);
        // Qt applies the ratio of 2 to the dense image by itself; the plain one needs the explicit
        // scale. The x of 10.25 lands on device pixel 20.5, so a figure drawn at the wrong
        // resolution or snapped differently would show up in the comparison.
        if (image == &scaled) p.scale(2, 2);
        paint::paintBlock(p, q, flags, QPointF(q.x, q.y + 20), colors);
    }
    dense.setDevicePixelRatio(1);
    EXPECT_EQ(dense, scaled);
}

TEST(TerminalLabel, FourCharactersOrFewerDrawLarger) {
    const struct {
        const char* label;
        int size;
    } cases[] = {{"I1", 11}, {"AI8", 11}, {"NQ12", 11}, {"C\u25B2", 11}, {"NAI12", 9}, {"S1.1", 11}};
    // NQ12 and S1.1 sit exactly on the limit of four characters; NAI12 with five drops to size 9.
    for (const auto& c : cases) EXPECT_EQ(paint::terminalLabelSize(c.label), c.size) << c.label;
}

TEST(TagPath, NotchDepthFollowsTheHeight) {
    const QPainterPath right = paint::tagPath(QRectF(0, 0, 48, 24), true);
    EXPECT_TRUE(right.contains(QPointF(47, 12)));
    // One point short of the tip the outline is narrow: the middle is inside, the height near the
    // corner is not.
    EXPECT_FALSE(right.contains(QPointF(47, 2)));
    const QPainterPath notched = paint::tagPath(QRectF(0, 0, 48, 24), false);
    EXPECT_FALSE(notched.contains(QPointF(9, 12)));  // the notch is 10 deep
    EXPECT_TRUE(notched.contains(QPointF(11, 12)));
}

}  // namespace
}  // namespace gatterbau::testing
