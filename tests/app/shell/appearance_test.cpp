// A switch of the system appearance in an open window: texts, icons and panels that work out
// their colours from the palette follow at once, with no view made anew.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <vector>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "inspector/block_inspector.hpp"
#include "inspector/inspector_view.hpp"
#include "inspector/program_inspector.hpp"
#include "panels/sim_panel.hpp"
#include "panels/truth_table_sheet.hpp"
#include "shell/content_view.hpp"
#include "shell/window_toolbar.hpp"
#include "support/colour_test.hpp"

namespace gatterbau {
namespace {

// The lightness of a part's ground (its most frequent colour) and of its pixel that stands out
// most from that ground, as its window shows them.
struct Look {
    double ground = 0;
    double ink = 0;
};

Look lookOf(QWidget& part) {
    QWidget& window = *part.window();
    const QImage image = window.grab(QRect(part.mapTo(&window, QPoint(0, 0)), part.size())).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) std::tie(ground, most) = std::tie(colour, count);
    Look look{QColor(ground).lightnessF(), QColor(ground).lightnessF()};
    for (const auto& [colour, count] : counts)
        if (std::abs(QColor(colour).lightnessF() - look.ground) > std::abs(look.ink - look.ground))
            look.ink = QColor(colour).lightnessF();
    return look;
}

// Run once with the system's icon folder (icons from the program's fallback set, as on a
// desktop) and once without any (the link buttons draw their own face).
class AppearanceTest : public ::testing::TestWithParam<bool>, protected testing::Shell {
protected:
    // The offscreen platform names no icon theme and no folder; a theme without these icons
    // makes them come from the fallback set.
    void SetUp() override {
        QIcon::setThemeSearchPaths(GetParam() ? savedPaths_ + QStringList{QStringLiteral("/usr/share/icons")}
                                              : savedPaths_);
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    void TearDown() override {
        QIcon::setThemeName(savedTheme_);
        QIcon::setThemeSearchPaths(savedPaths_);
    }
    static bool themedIcons() { return GetParam(); }

private:
    const QString savedTheme_ = QIcon::themeName();
    const QStringList savedPaths_ = QIcon::themeSearchPaths();
    testing::PaletteGuard palette_;
};

// Each view, light, then dark, then light again: its ink is darker than its ground in light and
// lighter in dark, by a margin that reads.
TEST_P(AppearanceTest, TextsAndIconsFollowASwitchWhileEditingAndSimulating) {
    ContentView& window = shown(Examples::pi());
    const Diagram plan = window.binding().get();
    const auto select = [&](const char* label) {
        for (const Block& block : plan.blocks)
            if (block.label() == label) window.editor().setSelection({block.id});
    };
    const auto blockPart = [&window](const char* name) -> QWidget* {
        BlockInspector* inspector = window.inspector().blockInspector();
        return inspector ? inspector->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    const auto linkButton = [&window]() -> QWidget* {
        BlockInspector* inspector = window.inspector().blockInspector();
        if (!inspector) return nullptr;
        for (QToolButton* button : inspector->findChildren<QToolButton*>())
            if (button->toolTip().startsWith(QStringLiteral("Parameter auf den Istwert")) && button->isVisible())
                return button;
        return nullptr;
    };
    const auto hintIcon = [&window]() -> QWidget* {
        ProgramInspector* inspector = window.inspector().programInspector();
        return inspector ? inspector->findChild<QLabel*>(QStringLiteral("hintIcon")) : nullptr;
    };
    const auto toolbarIcon = [&window]() -> QWidget* {
        for (QToolButton* button : window.toolbar().findChildren<QToolButton*>())
            if (button->text() == QStringLiteral("Vergrößern")) return button;
        return nullptr;
    };
    const auto simCaption = [&window]() -> QWidget* {
        if (!window.simPanel()) return nullptr;
        for (QLabel* label : window.simPanel()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Simulationszeit")) return label;
        return nullptr;
    };
    struct View {
        const char* name;
        std::function<QWidget*()> find;
        bool themedIcon = false;  // shows nothing without an icon set
    };
    struct Case {
        const char* state;
        std::function<void()> enter;
        std::vector<View> views;
    };
    const std::vector<Case> cases = {
        {"editing, the PI controller selected",
         [&] { select("B001"); },
         {{"block number", [&] { return blockPart("blockLabel"); }},
          {"help text", [&] { return blockPart("help"); }},
          {"link button", linkButton},
          {"toolbar icon", toolbarIcon}}},
        {"editing, nothing selected", [&] { window.editor().setSelection({}); }, {{"hint icon", hintIcon, true}}},
        {"the truth-table sheet open",
         [&] { window.editor().setShowTruthTable(true); },
         {{"sheet subtitle", [&]() -> QWidget* {
               WahrheitstabelleSheet* sheet = window.truthTableSheet();
               return sheet ? sheet->findChild<QLabel*>(QStringLiteral("untertitel")) : nullptr;
           }}}},
        {"simulating",
         [&] {
             window.editor().setShowTruthTable(false);
             window.editor().startSimulation(window.binding().get());
         },
         {{"hint icon", hintIcon, true}, {"toolbar icon", toolbarIcon}, {"simulation time caption", simCaption}}},
        {"simulating, the PI controller selected",
         [&] { select("B001"); },
         {{"block number", [&] { return blockPart("blockLabel"); }}, {"help text", [&] { return blockPart("help"); }}}},
    };
    const QPalette light = QApplication::palette();
    ASSERT_EQ(Theme::appearanceOf(light.color(QPalette::Window)), Appearance::light);
    const QPalette dark = testing::darkPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        for (const QPalette* palette : {&light, &dark, &light}) {
            const bool isDark = palette == &dark;
            SCOPED_TRACE(isDark ? "dark" : "light");
            QApplication::setPalette(*palette);
            QCoreApplication::processEvents();
            for (const View& view : c.views) {
                if (view.themedIcon && !themedIcons()) continue;
                SCOPED_TRACE(view.name);
                QWidget* part = view.find();
                ASSERT_NE(part, nullptr);
                ASSERT_TRUE(part->isVisible());
                const Look look = lookOf(*part);
                EXPECT_GT((isDark ? 1 : -1) * (look.ink - look.ground), 0.25) << look.ink << " on " << look.ground;
            }
        }
    }
    window.editor().stopSimulation();
}

INSTANTIATE_TEST_SUITE_P(IconFolders, AppearanceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BreezeFallback" : "NoIconSet";
                         });

}  // namespace
}  // namespace gatterbau
