/*
 * Draws the block, lamp and switch glyphs onto transparent images, a colour sheet and a PDF, and
 * judges the results by reading pixels or the bytes written. A typical test makes a canvas, paints
 * inside an inner block so that the painter has ended before the image is read, then samples fixed
 * points or scans the whole picture for ink. Expected colours come from the theme, which depends
 * on the application palette, so these tests either hold a light scope or run in a fixture that
 * puts the palette back. Sample points are worked out from the frame passed to the drawing call
 * and must move with it.
 */
#include "pictograms/pictograms.hpp"
#include "support/colour_test.hpp"
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>

#include <cstdlib>

namespace gatterbau {
namespace {

// A new QImage holds undefined memory. Clearing it to transparent is what lets the tests read
// alpha 0 as "nothing painted here".
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The most opaque pixel inside rect, and whether anything is painted outside it.
struct Coverage {
    QColor strongest;
    bool outside = false;
};

Coverage coverage(const QImage& image, const QRect& rect) {
    Coverage c;
    // The alpha of a default QColor is not specified, so the search starts from an explicit alpha
    // of 0. If nothing is painted inside the rectangle, this transparent value is returned and the
    // opacity checks fail.
    c.strongest = QColor(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.alpha() == 0) continue;
            // A single faint pixel outside is enough to set the flag. QRect counts whole pixels:
            // the frame (5, 6, 30, 20) covers x 5 to 34 and y 6 to 25, so x = 35 is already
            // outside.
            if (!rect.contains(x, y)) c.outside = true;
            else if (p.alpha() > c.strongest.alpha()) c.strongest = p;
        }
    return c;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) { return testing::colourNear(a, b, tolerance); }

TEST(BlockGlyphPixels, EveryKindDrawsInItsTintAndStaysInItsFrame) {
    const QColor tint(0x20, 0x60, 0xC0);
    // In the 40 by 32 image this frame leaves 5 empty pixels left and right and 6 above and below,
    // where a stroke that overruns its frame becomes visible.
    const QRect frame(5, 6, 30, 20);
    for (BlockKind kind : allBlockKinds()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        QImage image = canvas(40, 32);
        {
            QPainter painter(&image);
            drawBlockGlyph(painter, QRectF(frame), kind, tint);
        }
        const Coverage c = coverage(image, frame);
        EXPECT_FALSE(c.outside);
        // Thin antialiased strokes need not cover any pixel fully, so the strongest pixel only has
        // to reach 180 of 255. The colour is then compared on that same pixel, where rounding at
        // low alpha disturbs it least.
        EXPECT_GE(c.strongest.alpha(), 180);
        EXPECT_TRUE(near(c.strongest, tint)) << c.strongest.name().toStdString();
    }
}

TEST(BlockGlyphPixels, TranslucentSymbolKeepsItsOpacityWhereStrokesOverlap) {
    QImage image = canvas(40, 32);
    {
        QPainter painter(&image);
        drawBlockGlyph(painter, QRectF(5, 6, 30, 20), BlockKind::hoursCounter, QColor(0, 0, 0, 128));
    }
    const Coverage c = coverage(image, QRect(5, 6, 30, 20));
    // Two strokes of alpha 128 blended one over the other would give about 128 + 128 * 127 / 255 =
    // 192. A result within 3 of 128 therefore means that overlaps are not blended twice.
    EXPECT_NEAR(c.strongest.alpha(), 128, 3);
}

// Restores the application palette a test changed.
class PaletteTest : public ::testing::Test {
    // Built before each test body and destroyed after it, so the palette comes back even when an
    // assertion ends the test early.
    testing::PaletteGuard palette_;
};
using TerminalGlyphs = PaletteTest;
using GlyphSheet = PaletteTest;

// Writes every kind's glyph, the lamps and the switches, light and dark, into one PNG when
// GATTERBAU_GLYPH_SHEET names a file; always checks that every cell got ink.
TEST_F(GlyphSheet, EveryCellOfTheSheetIsInked) {
    const int cell = 48, columns = 10, rows = 7, zoom = 2;
    // The sheet is 960 by 1344 pixels: ten columns of 48 points at zoom 2, and seven rows for each
    // appearance, light above dark. It needs no clearing, as the two background fills below cover
    // it completely.
    QImage sheet(columns * cell * zoom, 2 * rows * cell * zoom, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.scale(zoom, zoom);
    for (Appearance look : {Appearance::light, Appearance::dark}) {
        QPalette palette;
        palette.setColor(QPalette::Window, look == Appearance::dark ? Qt::black : Qt::white);
        // Must come before the theme colours of this half are fetched, or they would be resolved
        // for the previous appearance.
        QGuiApplication::setPalette(palette);
        const double top = look == Appearance::dark ? rows * cell : 0;
        painter.fillRect(QRectF(0, top, columns * cell, rows * cell), Theme::paper());
        for (BlockKind kind : allBlockKinds()) {
            // The index picks the cell by whole-number division: 23 gives column 3, row 2, so its
            // box starts at (148, 100) in the light half and the 30 by 20 glyph is centred on
            // (168, 120).
            const int i = static_cast<int>(index(kind));
            const QRectF box(i % columns * cell + 4, top + i / columns * cell + 4, cell - 8, cell - 8);
            painter.fillRect(box, Theme::body());
            drawBlockGlyph(painter, QRectF(box.center().x() - 15, box.center().y() - 10, 30, 20), kind,
                           Theme::ink());
        }
        // The seventh row belongs to the lamps, the switches and a glyph in signal colour. Block
        // kinds must keep to indices below 60, or they would be drawn into this row.
        const double y = top + 6 * cell + 14;
        drawLampGlyph(painter, QRectF(10, y, 14, 14), false);
        drawLampGlyph(painter, QRectF(58, y, 14, 14), true);
        drawSwitchGlyph(painter, QRectF(106, y + 3, 12, 8), false);
        drawSwitchGlyph(painter, QRectF(154, y + 3, 12, 8), true);
        drawBlockGlyph(painter, QRectF(200, y - 4, 30, 22), BlockKind::onDelay, Theme::signal());
    }
    painter.end();
    for (BlockKind kind : allBlockKinds()) {
        const int i = static_cast<int>(index(kind));
        // Back in image pixels, so the zoom is applied by hand: index 23 has its centre at (336,
        // 240). No offset for the dark half is added, so only the light half is examined.
        const QPoint centre((i % columns * cell + cell / 2) * zoom, (i / columns * cell + cell / 2) * zoom);
        const QImage cellImage = sheet.copy(QRect(centre - QPoint(15, 10) * zoom, QSize(30, 20) * zoom));
        bool inked = false;
        for (int yy = 0; yy < cellImage.height() && !inked; ++yy)
            for (int xx = 0; xx < cellImage.width() && !inked; ++xx)
                inked = cellImage.pixelColor(xx, yy).rgb() != QColor(Qt::white).rgb();
        EXPECT_TRUE(inked) << rawValue(kind);
    }
    if (const char* path = std::getenv("GATTERBAU_GLYPH_SHEET")) sheet.save(QString::fromLocal8Bit(path));
}

TEST_F(TerminalGlyphs, LampFillsAndGlowsOnlyWhenOn) {
    const Theme::LightScope light;
    const QRectF frame(10, 10, 20, 20);  // centre (20, 20), radius 10
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        QImage image = canvas(40, 40);
        {
            QPainter painter(&image);
            drawLampGlyph(painter, frame, on);
        }
        const QColor inside = image.pixelColor(25, 20);  // off the cross
        const QColor glow = image.pixelColor(32, 20);    // two points past the ring
        if (on) {
            EXPECT_EQ(inside.rgb(), Theme::lampOn().rgb());
            EXPECT_GT(glow.alpha(), 25);
            EXPECT_TRUE(near(glow, Theme::lampOn(), 8));
            // Centre 20 plus radius 10 plus the glow width, and one pixel more: the glow must have
            // faded out completely by then.
            EXPECT_EQ(image.pixelColor(20 + 10 + int(kLampGlow) + 1, 20).alpha(), 0);
        } else {
            EXPECT_EQ(inside.alpha(), 0);
            EXPECT_EQ(glow.alpha(), 0);
            // Pixel 29 spans 29 to 30, just within the radius of 10 around 20, so the ring has to
            // lie inside the frame.
            EXPECT_TRUE(near(image.pixelColor(29, 20), Theme::ink()));  // the ring
        }
    }
}

TEST_F(TerminalGlyphs, LampFollowsTheAppearance) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x22, 0x22, 0x22));
    QGuiApplication::setPalette(dark);
    QImage image = canvas(40, 40);
    {
        QPainter painter(&image);
        drawLampGlyph(painter, QRectF(10, 10, 20, 20), true);
    }
    EXPECT_EQ(image.pixelColor(25, 20).rgb(), Theme::lampOn.in(Appearance::dark).rgb());
    {
        QPainter painter(&image);  // a caller that resolved its own appearance
        // The palette is still dark here, so the light result shows that the argument wins over
        // it. The lamp is painted over the first one without clearing, and an exact match needs an
        // opaque fill.
        drawLampGlyph(painter, QRectF(10, 10, 20, 20), true, Appearance::light);
    }
    EXPECT_EQ(image.pixelColor(25, 20).rgb(), Theme::lampOn.in(Appearance::light).rgb());
}

TEST_F(TerminalGlyphs, SwitchLeverClosesInSignalColour) {
    const Theme::LightScope light;
    const int zoom = 4;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        QImage image = canvas(12 * zoom, 8 * zoom);
        {
            QPainter painter(&image);
            painter.scale(zoom, zoom);
            drawSwitchGlyph(painter, QRectF(QPointF(0, 0), kSwitchGlyphSize), on);
        }
        // The lever's middle: closed it lies almost flat, open it is raised.
        const QColor lever = image.pixelColor(6 * zoom, on ? int(5.75 * zoom) : int(3.5 * zoom));
        // At zoom 4 the samples are (24, 23) for the closed lever and (24, 14) for the open one.
        // Below, (4, 24) must keep the soft ink in both states, so closing recolours the lever
        // alone.
        EXPECT_TRUE(near(lever, on ? Theme::signal() : Theme::inkSoft(), 10)) << lever.name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(1 * zoom, 6 * zoom), Theme::inkSoft(), 10));
        EXPECT_EQ(coverage(image, image.rect()).outside, false);
        if (!on) {
            // The closed position must be empty when open, which shows that the lever moved and
            // was not merely recoloured.
            EXPECT_EQ(image.pixelColor(6 * zoom, int(5.75 * zoom)).alpha(), 0);
        }
    }
}

TEST(GlyphsOnPdf, DrawOnAPdfPainter) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is declared after the writer and so is destroyed first, ending the document.
        // The buffer outlives both, and its bytes are read only after this block.
        QPdfWriter pdf(&buffer);
        QPainter painter(&pdf);
        ASSERT_TRUE(painter.isActive());
        const Theme::LightScope light;
        for (BlockKind kind : allBlockKinds()) {
            const int i = static_cast<int>(index(kind));
            drawBlockGlyph(painter, QRectF(i % 10 * 40, i / 10 * 30, 30, 20), kind, Theme::ink());
        }
        drawLampGlyph(painter, QRectF(0, 200, 14, 14), true);
        drawSwitchGlyph(painter, QRectF(40, 200, 12, 8), true);
    }
    EXPECT_TRUE(buffer.data().startsWith("%PDF"));
    EXPECT_GT(buffer.data().size(), 2000);
}

}  // namespace
}  // namespace gatterbau
