/*
 * Checks how colours and the icon set pick their light or dark variant. The application palette's
 * window colour decides, a light scope overrides that on the thread that opens it, and threads
 * other than the main one get light. Tests that depend on the palette set it first through the
 * fixture and then read the theme, because colours are resolved at the moment they are asked for.
 * Expected colours are compared as plain 0xRRGGBB numbers.
 */
#include "theme/theme.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

#include <thread>

#include "support/colour_test.hpp"

namespace gatterbau {
namespace {

// Sets the application palette to a light or dark window colour for one test.
class ThemeTest : public ::testing::Test {
protected:
    // Copies the current palette and replaces the window role only, so the other roles keep their
    // values. The change is application-wide and is not undone here.
    static void useWindowColour(const QColor& window) {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }
    // QColor::rgb() puts an opaque 0xFF in the top byte; masking it turns 0xFF14171C into
    // 0x14171C, so alpha needs its own check.
    static std::uint32_t rgb(const QColor& c) { return c.rgb() & 0xFFFFFFu; }

private:
    testing::PaletteGuard palette_;
};

TEST_F(ThemeTest, EveryColourHasItsDarkAndLightValue) {
    struct Case {
        const char* name;
        DynColor colour;
        std::uint32_t dark, light;
    };
    // Dark comes before light in each row; swapping them still compiles.
    const Case cases[] = {
        {"paper", Theme::paper, 0x14171C, 0xF5F2EA},
        {"dot", Theme::dot, 0x2C333D, 0xCDC6B5},
        {"majorLine", Theme::majorLine, 0x1C2128, 0xE6E0D2},
        {"body", Theme::body, 0x1F242B, 0xFFFFFF},
        {"bodyTop", Theme::bodyTop, 0x262C35, 0xFFFFFF},
        {"ink", Theme::ink, 0xD9DEE6, 0x23272E},
        {"inkSoft", Theme::inkSoft, 0x8D97A5, 0x6B6F76},
        {"wire", Theme::wire, 0x7D8798, 0x41464E},
        {"wireLow", Theme::wireLow, 0x5E8FD6, 0x3B6DB3},
        {"signal", Theme::signal, 0xFF5B4F, 0xE0362C},
        {"analog", Theme::analog, 0x3CCFBE, 0x0B8A7D},
        {"lampOn", Theme::lampOn, 0xFFC247, 0xFFB020},
        {"connectorIn", Theme::connectorIn, 0x1E2A38, 0xE8EEF6},
        {"connectorOut", Theme::connectorOut, 0x352719, 0xF6EDE4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor dark = c.colour.in(Appearance::dark);
        const QColor light = c.colour.in(Appearance::light);
        EXPECT_EQ(rgb(dark), c.dark);
        EXPECT_EQ(rgb(light), c.light);
        EXPECT_EQ(dark.alpha(), 255);
        EXPECT_EQ(light.spec(), QColor::Rgb);
    }
}

TEST_F(ThemeTest, ColoursFollowThePaletteWhenDrawn) {
    useWindowColour(QColor(0x20, 0x20, 0x24));
    EXPECT_EQ(Theme::current(), Appearance::dark);
    EXPECT_EQ(rgb(Theme::paper()), 0x14171Cu);
    const QColor converted = Theme::signal;  // the implicit conversion resolves too
    EXPECT_EQ(rgb(converted), 0xFF5B4Fu);

    useWindowColour(QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(Theme::current(), Appearance::light);
    EXPECT_EQ(rgb(Theme::paper()), 0xF5F2EAu);
    EXPECT_EQ(rgb(Theme::bodyTop()), 0xFFFFFFu);
}

TEST_F(ThemeTest, WindowLightnessDecidesTheAppearance) {
    // The boundary lies between these two greys: 127 still counts as dark, 128 already as light.
    EXPECT_EQ(Theme::appearanceOf(QColor(127, 127, 127)), Appearance::dark);
    EXPECT_EQ(Theme::appearanceOf(QColor(128, 128, 128)), Appearance::light);
    EXPECT_EQ(Theme::appearanceOf(QColor(0x35, 0x35, 0x35)), Appearance::dark);
    EXPECT_EQ(Theme::appearanceOf(Qt::white), Appearance::light);
}

TEST_F(ThemeTest, LightScopeForcesLightUntilTheLastScopeEnds) {
    useWindowColour(Qt::black);
    {
        Theme::LightScope outer;
        EXPECT_EQ(rgb(Theme::paper()), 0xF5F2EAu);
        {
            Theme::LightScope inner;
            EXPECT_EQ(Theme::current(), Appearance::light);
        }
        // Ending the inner scope must not end the outer one, so light still holds although the
        // palette is black.
        EXPECT_EQ(Theme::current(), Appearance::light);
    }
    EXPECT_EQ(Theme::current(), Appearance::dark);
}

// Breeze Dark on a dark palette, also while an export draws light; Breeze on a light one.
TEST_F(ThemeTest, TheFallbackIconSetFollowsThePaletteNotAnExportsLightScope) {
    // The fallback name is global to the process, so it is put back at the end; EXPECT failures do
    // not leave the test early.
    const QString saved = QIcon::fallbackThemeName();
    useWindowColour(Qt::black);
    {
        Theme::LightScope exporting;
        Theme::useIconsForAppearance();
        EXPECT_EQ(QIcon::fallbackThemeName(), "breeze-dark");
    }
    useWindowColour(Qt::white);
    Theme::useIconsForAppearance();
    EXPECT_EQ(QIcon::fallbackThemeName(), "breeze");
    QIcon::setFallbackThemeName(saved);
}

TEST_F(ThemeTest, OtherThreadsDrawLightAndTheirScopesStayThere) {
    useWindowColour(Qt::black);
    // Starts as the opposite of the expected value, so the first check passes only if the thread
    // wrote its result.
    Appearance worker = Appearance::dark;
    std::thread([&] {
        Theme::LightScope scope;
        worker = Theme::current();
    }).join();
    EXPECT_EQ(worker, Appearance::light);
    EXPECT_EQ(Theme::current(), Appearance::dark);
    // Without a scope the worker still reads light, while the palette stays black.
    std::thread([&] { worker = Theme::current(); }).join();
    EXPECT_EQ(worker, Appearance::light);
}

}  // namespace
}  // namespace gatterbau
