/*
 * Checks the pictogram data of each block kind, and the functions that turn such data into SVG
 * text and painter paths, without painting anything. A pictogram comes as waves, strokes, text or
 * a named symbol, and each form has its own rules for being drawable. Further tests pin chosen
 * entries and compare path elements point by point, in coordinates where y grows downwards.
 */
#include "pictograms/glyph_parts.hpp"
#include "pictograms/pictograms.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QSvgRenderer>

namespace gatterbau {
namespace {

std::string name(BlockKind kind) { return std::string(rawValue(kind)); }

TEST(Picto, EveryKindHasAPictogramThatCanBeDrawn) {
    const QFont font = glyph::textFont();
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // Character coverage and text widths below are measured in this face. With a substitute font
    // the checks would judge the wrong glyphs, so the test stops here instead.
    ASSERT_EQ(QFontInfo(font).family().toStdString(), "DejaVu Sans Mono");
    const QFontMetricsF metrics(font);
    for (BlockKind kind : allBlockKinds()) {
        SCOPED_TRACE(name(kind));
        const Picto& picto = Picto::of(kind);
        if (const auto* waves = picto.waves()) {
            EXPECT_FALSE(waves->inputs.empty());
            EXPECT_FALSE(waves->outputs.empty());
            // Instants are fractions of the lane width, above 0 and up to 1. The value 2.0 is the
            // one exception allowed: it lies past the right edge, so the lane never toggles there.
            for (const auto* lane : {&waves->inputs, &waves->outputs})
                for (double t : *lane) EXPECT_TRUE((t > 0 && t <= 1) || t == 2.0) << t;
        } else if (const auto* strokes = picto.strokes()) {
            EXPECT_FALSE(strokes->bright.empty());
            for (const auto* lines : {&strokes->bright, &strokes->dim})
                for (const auto& line : *lines) {
                    EXPECT_GE(line.size(), 2u);
                    for (QPointF p : line) EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(p)) << p.x() << "," << p.y();
                }
        } else if (const auto* text = picto.text()) {
            ASSERT_FALSE(text->text.isEmpty());
            for (char32_t c : text->text.toUcs4()) EXPECT_TRUE(raw.supportsCharacter(c)) << std::hex << unsigned(c);
            // Fits a 30-point frame at half size at the most.
            EXPECT_LE(metrics.horizontalAdvance(text->text) / 2, 30.0);
        } else if (const auto* symbol = picto.symbol()) {
            EXPECT_FALSE(symbolResource(symbol->name).isEmpty()) << symbol->name.toStdString();
        }
    }
}

TEST(Picto, TerminalsAndGatesShowTheirCatalogueSymbol) {
    // The accessors return a pointer that is null for another form, so these lines depend on the
    // form of each entry as well as on its content.
    EXPECT_EQ(Picto::of(BlockKind::and_).text()->text, "&");
    EXPECT_EQ(Picto::of(BlockKind::or_).text()->text, QString::fromUtf8("≥1"));
    EXPECT_EQ(Picto::of(BlockKind::netAnalogOutput).text()->text, "NAQ");
    EXPECT_EQ(Picto::of(BlockKind::upDownCounter).text()->text, QString::fromUtf8("+/\u2212"));
    // An x followed by a combining macron: two code points that are shown as one letter with a bar
    // above it.
    EXPECT_EQ(Picto::of(BlockKind::average).text()->text, QString::fromUtf8("x\u0304"));
    EXPECT_EQ(Picto::of(BlockKind::weeklyTimer).symbol()->name, "clock");
    EXPECT_EQ(Picto::of(BlockKind::shiftRegister).strokes()->bright.size(), 4u);
}

TEST(Picto, EverySymbolIsAValidSvgInTheGivenColour) {
    ASSERT_EQ(symbolNames().size(), 7u);
    for (const QString& symbol : symbolNames()) {
        SCOPED_TRACE(symbol.toStdString());
        const QByteArray svg = glyph::symbolSvg(symbol, QColor(0x12, 0x34, 0x56));
        ASSERT_FALSE(svg.isEmpty());
        // The colour passed in must appear as lower-case hex, and no "currentColor" may remain,
        // since that would leave the symbol's colour to the renderer.
        EXPECT_TRUE(svg.contains("#123456"));
        EXPECT_FALSE(svg.contains("currentColor"));
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
    }
    // An unknown name gives an empty result at both levels.
    EXPECT_TRUE(symbolResource("gear").isEmpty());
    EXPECT_TRUE(glyph::symbolSvg("gear", Qt::black).isEmpty());
}

// Where a lane path ends, and how many corners it has.
TEST(BlockGlyphWave, LaneStartsLowTogglesAtEachInstantAndSkipsNever) {
    struct Case {
        std::vector<double> instants;
        double endY;
        int elements;
    };
    // Low is top + h = 16 and high is top = 10. A lane starts low and changes level at each
    // instant that counts.
    const double top = 10, h = 6, low = 16, high = 10;
    // Each counted instant adds two elements, a run across and a jump, between the start point and
    // the closing line. {0.12, 0.82} therefore gives 1 + 2 * 2 + 1 = 6 and ends low. In {0.14,
    // 2.0, 0.7} the middle value is skipped without ending the lane, so 0.7 still toggles.
    const Case cases[] = {
        {{}, low, 2},
        {{0.5}, high, 4},
        {{0.12, 0.82}, low, 6},
        {{0.5, 2.0}, high, 4},            // stays high to the right edge
        {{0.14, 2.0, 0.7}, low, 6},       // an instant past 1 does not count
        {{1.0}, high, 3},  // the closing line has no length and is dropped
    };
    for (const Case& c : cases) {
        const QPainterPath path = BlockGlyph::wave(c.instants, 28, top, h);
        ASSERT_EQ(path.elementCount(), c.elements);
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, low));
        EXPECT_EQ(path.currentPosition(), QPointF(28, c.endY));
    }
    const QPainterPath rising = BlockGlyph::wave({0.5}, 28, top, h);
    // The run across comes before the jump: 0.5 * 28 = 14 is reached while still low, and the
    // level changes at that same x.
    EXPECT_EQ(QPointF(rising.elementAt(1)), QPointF(14, low));
    EXPECT_EQ(QPointF(rising.elementAt(2)), QPointF(14, high));
}

TEST(BlockGlyphPoly, ScalesUnitPointsToTheSize) {
    // x is scaled by the width and y by the height: (0.5, 1) becomes (15, 20). No points give an
    // empty path.
    const QPainterPath path = BlockGlyph::poly({{0, 0.5}, {0.5, 1}, {1, 0}}, QSizeF(30, 20));
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 10));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(15, 20));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(30, 0));
    EXPECT_TRUE(BlockGlyph::poly({}, QSizeF(30, 20)).isEmpty());
}

}  // namespace
}  // namespace gatterbau
