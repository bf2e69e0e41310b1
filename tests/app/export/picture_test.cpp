/*
 * Checks the PNG export from the plan's extent through to single pixels. Exporter::bounds() gives
 * the rectangle to draw, fittedScale() lowers the asked scale where the picture would grow too
 * large, and png() returns encoded bytes or nothing. A plan point p therefore lands at pixel (p -
 * extent origin) × scale, which is how the tests choose where to look. Most pictures are decoded
 * and sampled, while the largest is judged by its header alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <cmath>
#include <cstdint>
#include <limits>

#include "export/picture.hpp"
#include "support/colour_test.hpp"
#include "support/diagram_builder.hpp"

namespace {

using gatterbau::BlockKind;
using gatterbau::Diagram;
using gatterbau::testing::DiagramBuilder;

// A missing picture becomes a null QImage, so a size check fails cleanly instead of the test
// reading an empty optional.
QImage decode(const std::optional<QByteArray>& bytes) {
    if (!bytes) return {};
    return QImage::fromData(*bytes, "PNG");
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return gatterbau::testing::colourNear(a, b, tolerance);
}

Diagram oneTerminal(double x, double y) {
    DiagramBuilder b;
    b.add(BlockKind::input, 1, x, y);
    return b.diagram();
}

TEST(Picture, ExtentOfEmptyPlanAndOfBlocksWithMargins) {
    EXPECT_EQ(Exporter::bounds(Diagram{}), QRectF(0, 0, 400, 300));
    // A terminal without comment: its frame grown by 48 on every side, also at negative places.
    EXPECT_EQ(Exporter::bounds(oneTerminal(0, 0)), QRectF(-48, -48, 144, 120));
    // Only the origin moves: -200 - 48 = -248 and -96 - 48 = -144, while the size stays 48 + 96 by
    // 24 + 96.
    EXPECT_EQ(Exporter::bounds(oneTerminal(-200, -96)), QRectF(-248, -144, 144, 120));
}

TEST(Picture, ExtentHoldsEveryRoutedPointFortyInside) {
    // The output sits right of the input, so its wire has to come back around both blocks.
    DiagramBuilder b;
    const auto in = b.add(BlockKind::input, 1, 400, 0);
    const auto out = b.add(BlockKind::output, 1, 0, 400);
    b.wire(in, 0, out, 0);
    const Diagram& d = b.diagram();
    const auto routes = gatterbau::Router::route(d, {}, {});
    const QRectF extent = Exporter::bounds(d);
    // One wire, one path. This has to hold before begin() is dereferenced below.
    ASSERT_EQ(routes.paths.size(), 1U);
    for (const auto& p : routes.paths.begin()->second) {
        // Each difference is the distance to one side and turns negative for a point outside, so a
        // wire that leaves the extent fails as well.
        EXPECT_GE(p.x - extent.left(), 40);
        EXPECT_GE(extent.right() - p.x, 40);
        EXPECT_GE(p.y - extent.top(), 40);
        EXPECT_GE(extent.bottom() - p.y, 40);
    }
}

TEST(Picture, EmptyPlanIsWhitePicture) {
    const QImage image = decode(Exporter::png(Diagram{}, 3));
    // The fixed extent of 400 × 300 for an empty plan, times 3.
    ASSERT_EQ(image.size(), QSize(1200, 900));
    for (const QPoint p : {QPoint(0, 0), QPoint(600, 450), QPoint(1199, 899)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::white));
}

TEST(Picture, TerminalAtOriginLies144PixelsIn) {
    const QImage image = decode(Exporter::png(oneTerminal(0, 0), 3));
    ASSERT_EQ(image.size(), QSize(432, 360));
    const QColor body = gatterbau::Theme::connectorIn.in(gatterbau::Appearance::light);
    // At scale 3 the 48 of margin makes 144 pixels, so (155, 150) is about 3.7 by 2 points inside
    // the terminal. Below, (140, 140) is outside both edges, and (147, 140) is right of the left
    // edge but still above the top.
    EXPECT_TRUE(near(image.pixelColor(155, 150), body)) << image.pixelColor(155, 150).name().toStdString();
    EXPECT_EQ(image.pixelColor(140, 140), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(147, 140), QColor(Qt::white));
}

TEST(Picture, SameLightPictureUnderDarkPalette) {
    DiagramBuilder b;
    const auto in = b.add(BlockKind::input, 1, 0, 0);
    const auto gate = b.add(BlockKind::and_, 1, 96, 0);
    b.wire(in, 0, gate, 0);
    const auto light = Exporter::png(b.diagram(), 1);
    std::optional<QByteArray> underDark;
    {
        const gatterbau::testing::PaletteGuard guard;
        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QApplication::setPalette(dark);
        // Makes sure the palette really switches the theme; otherwise the two pictures would match
        // without proving anything.
        ASSERT_EQ(gatterbau::Theme::current(), gatterbau::Appearance::dark);
        underDark = Exporter::png(b.diagram(), 1);
    }
    // Two missing pictures would decode to two null images, which compare equal, so one has to be
    // known to exist.
    ASSERT_TRUE(light.has_value());
    EXPECT_EQ(decode(underDark), decode(light));
}

TEST(Picture, LaterBlockDrawnOnTop) {
    // A terminal and a gate over each other: the pixel shows whichever comes later.
    const QColor terminal = gatterbau::Theme::connectorIn.in(gatterbau::Appearance::light);
    const QColor gate = gatterbau::Theme::body.in(gatterbau::Appearance::light);
    for (const bool terminalLast : {false, true}) {
        DiagramBuilder b;
        if (!terminalLast) b.add(BlockKind::input, 1, 0, 16);
        b.add(BlockKind::or_, 1, 0, 0);
        if (terminalLast) b.add(BlockKind::input, 1, 0, 16);
        const QImage image = decode(Exporter::png(b.diagram(), 2));
        const QRectF extent = Exporter::bounds(b.diagram());
        // Plan point (4, 28), halfway down the terminal, which spans 16 to 40, and also within the
        // gate. Subtracting the extent's origin and doubling turns it into a pixel.
        const QPoint at(static_cast<int>((4 - extent.x()) * 2), static_cast<int>((28 - extent.y()) * 2));
        EXPECT_TRUE(near(image.pixelColor(at), terminalLast ? terminal : gate, 3))
            << terminalLast << " " << image.pixelColor(at).name().toStdString();
    }
}

// A picture that would pass the pixel bound at the asked scale is drawn at the largest smaller
// scale that stays within it, down to a quarter pixel per point.
TEST(Picture, LargePlansAreDrawnAtTheLargestScaleWithinThePixelBound) {
    // Both sides are rounded up to whole pixels before they are multiplied, so the product grows
    // in steps.
    const auto pixels = [](double w, double h, double s) { return std::ceil(w * s) * std::ceil(h * s); };
    const double bound = static_cast<double>(Exporter::kMaxPngPixels);
    // 1500 × 900 pixels fit, so the asked scale has to come back unchanged.
    EXPECT_EQ(Exporter::fittedScale(500, 300, 3), 3.0);
    for (const double side : {3100.0, 5000.0, 17000.0}) {
        const auto s = Exporter::fittedScale(side, side, 3);
        ASSERT_TRUE(s) << side;
        EXPECT_LT(*s, 3) << side;
        EXPECT_LE(pixels(side, side, *s), bound) << side;
        // At the largest scale a side just fills its last whole pixel, so growing by one part in a
        // billion adds a pixel and breaks the bound.
        EXPECT_GT(pixels(side, side, *s * (1 + 1e-9)), bound) << side << ": not the largest";
    }
    // A quarter of 40000 is 10000, or 100 million pixels. Side 3100 at scale 3 is already refused
    // with 9300 × 9300, about 86 million.
    EXPECT_FALSE(Exporter::fittedScale(40000, 40000, 3)) << "below a quarter pixel per point";
    EXPECT_FALSE(Exporter::fittedScale(std::nan(""), 100, 3));

    // Two inputs at (0, 0) and (2960, 2960): about 3100 points square, too large at scale 3.
    DiagramBuilder b;
    b.add(BlockKind::input, 1, 0, 0);
    b.add(BlockKind::input, 2, 2960, 2960);
    const auto bytes = Exporter::png(b.diagram(), 3);
    // A PNG starts with 8 signature bytes, then the first chunk's length and type, 4 bytes each.
    // Width and height follow at 16 and 20, so more than 24 bytes must be there before they are
    // read.
    ASSERT_TRUE(bytes && bytes->size() > 24 && bytes->startsWith("\x89PNG"));
    // The size from the PNG header: decoding the whole bitmap passes Qt's reading limit.
    const auto word = [&](int at) {
        std::uint32_t v = 0;
        // Most significant byte first, as PNG stores numbers. The cast keeps a byte above 0x7F
        // from being sign-extended and flooding the upper bits.
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes->at(at + i));
        return static_cast<double>(v);
    };
    const double width = word(16);
    const double height = word(20);
    const QRectF extent = Exporter::bounds(b.diagram());
    EXPECT_LE(width * height, bound);
    EXPECT_LT(width, extent.width() * 3);
    // The extent is 3104 wide, so the width must lie between 7760 and 9312 pixels: reduced, but no
    // more than the bound calls for.
    EXPECT_GT(width, extent.width() * 2.5);
}

TEST(Picture, NoPictureBeyondThePixelBoundOrForABadScale) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        Diagram diagram;
        // The last four cases use a plan that draws well at scale 3, so only the scale can be the
        // cause of the refusal.
        double scale;
    } cases[] = {
        {"block at 1e300", oneTerminal(1e300, 0), 3},
        {"two blocks too far apart even at a quarter pixel per point", [] {
             DiagramBuilder b;
             b.add(BlockKind::input, 1, 0, 0);
             b.add(BlockKind::input, 2, 40000, 40000);
             return b.diagram();
         }(), 3},
        {"NaN coordinate", oneTerminal(std::nan(""), 0), 3},
        {"zero scale", oneTerminal(0, 0), 0},
        {"negative scale", oneTerminal(0, 0), -1},
        {"infinite scale", oneTerminal(0, 0), inf},
        {"NaN scale", oneTerminal(0, 0), std::nan("")},
    };
    for (const auto& c : cases) EXPECT_FALSE(Exporter::png(c.diagram, c.scale).has_value()) << c.name;
}

}  // namespace
