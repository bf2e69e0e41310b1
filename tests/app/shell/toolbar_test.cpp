// The window's toolbar and the canvas overlays offscreen: zoom steps, starting and stopping the
// simulation, the status capsule, the empty-plan hint and the export menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <vector>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "shell/sim_banner.hpp"
#include "shell/window_toolbar.hpp"
#include "support/diagram_builder.hpp"
#include "support/fake_dialogs.hpp"

namespace gatterbau {
namespace {

QToolButton& toolButton(WindowToolbar& toolbar, const QString& text) {
    for (QToolButton* button : toolbar.findChildren<QToolButton*>())
        if (button->text() == text) return *button;
    ADD_FAILURE() << "no toolbar button " << text.toStdString();
    return toolbar.simulationButton();
}

QTimer& pulseTimer(SimBanner& banner) { return *banner.findChild<QTimer*>(); }

class ToolbarTest : public ::testing::Test, protected testing::Shell {};

// Seven steps each way from 100 %, then one more that changes nothing; the percentage returns
// to 100 % and follows a zoom set elsewhere.
TEST_F(ToolbarTest, ZoomButtonsStepWithinTheRangeAndThePercentageResets) {
    struct Case {
        QString button;
        std::vector<QString> readings;
    };
    const Case cases[] = {
        {QStringLiteral("Verkleinern"), {"83 %", "69 %", "58 %", "48 %", "40 %", "33 %", "30 %", "30 %"}},
        {QStringLiteral("Vergrößern"), {"120 %", "144 %", "173 %", "207 %", "249 %", "299 %", "300 %", "300 %"}},
    };
    ContentView& window = shown(Examples::runningLight());
    QToolButton& percent = window.toolbar().zoomPercentButton();
    EXPECT_EQ(percent.text(), "100 %");
    EXPECT_GE(percent.width(), 44);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        QToolButton& button = toolButton(window.toolbar(), c.button);
        for (const QString& reading : c.readings) {
            button.click();
            EXPECT_EQ(percent.text(), reading);
        }
        percent.click();
        EXPECT_EQ(window.editor().zoom(), 1.0);
        EXPECT_EQ(percent.text(), "100 %");
    }
    window.editor().setZoom(1.44);
    EXPECT_EQ(percent.text(), "144 %");
}

// The button reads the state when pressed: start, then stop. The capsule sits 10 points below
// the canvas top, centred, only while simulating; the button is filled with the accent colour
// to start and with the signal colour to stop.
TEST_F(ToolbarTest, SimulationButtonStartsAndStopsWithTheBanner) {
    const Theme::LightScope light;
    ContentView& window = shown(Examples::runningLight());
    QToolButton& button = window.toolbar().simulationButton();
    SimBanner& banner = window.banner();
    const auto fill = [&] { return button.grab().toImage().pixelColor(3, button.height() / 2); };
    EXPECT_EQ(button.text(), "Simulation");
    EXPECT_EQ(button.toolTip(), "Simulation starten/beenden (Strg+R)");
    EXPECT_EQ(fill(), button.palette().color(QPalette::Highlight));
    EXPECT_FALSE(banner.isVisible());

    button.click();
    EXPECT_TRUE(window.editor().simulating());
    EXPECT_EQ(button.text(), "Simulation beenden");
    EXPECT_EQ(fill(), Theme::signal.in(Appearance::light));
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.capsule().y(), 10);
    EXPECT_NEAR(banner.capsule().center().x(), window.canvas().width() / 2, 1);
    EXPECT_GT(banner.capsule().width(), 200);
    // Clicks over the capsule reach the canvas beneath.
    EXPECT_EQ(window.canvas().childAt(banner.geometry().center()), window.canvas().viewport());

    window.canvas().resize(window.canvas().width() - 100, window.canvas().height());
    EXPECT_NEAR(banner.capsule().center().x(), window.canvas().width() / 2, 1);

    button.click();
    EXPECT_FALSE(window.editor().simulating());
    EXPECT_EQ(button.text(), "Simulation");
    EXPECT_FALSE(banner.isVisible());
    EXPECT_FALSE(pulseTimer(banner).isActive());
}

// Running, paused and the supply switched off in either state; the dot breathes (its timer
// runs) exactly while the simulation runs.
TEST_F(ToolbarTest, BannerTellsRunningPausedAndPowerOff) {
    struct Step {
        const char* what;
        void (*act)(EditorModel&);
        QString status;
        bool breathing;
    };
    const Step steps[] = {
        {"started", [](EditorModel&) {}, QStringLiteral("Simulation läuft"), true},
        {"paused", [](EditorModel& e) { e.setRunning(false); }, QStringLiteral("Simulation pausiert"), false},
        {"power off, paused", [](EditorModel& e) { e.togglePower(); }, QStringLiteral("Netz aus"), false},
        {"power off, running", [](EditorModel& e) { e.setRunning(true); }, QStringLiteral("Netz aus"), true},
        {"power on, running", [](EditorModel& e) { e.togglePower(); }, QStringLiteral("Simulation läuft"), true},
        {"power on, paused", [](EditorModel& e) { e.setRunning(false); }, QStringLiteral("Simulation pausiert"), false},
    };
    ContentView& window = shown(Examples::runningLight());
    EditorModel& editor = window.editor();
    editor.startSimulation(window.diagram());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(editor);
        EXPECT_EQ(window.banner().statusText(), step.status);
        EXPECT_EQ(pulseTimer(window.banner()).isActive(), step.breathing);
    }
    editor.stopSimulation();
    EXPECT_FALSE(pulseTimer(window.banner()).isActive());
    // A new simulation runs again, and its dot breathes again.
    editor.startSimulation(window.diagram());
    EXPECT_EQ(window.banner().statusText(), "Simulation läuft");
    EXPECT_TRUE(pulseTimer(window.banner()).isActive());
}

// An empty plan shows the hint centred on the canvas, clicks over it reach the canvas, and the
// first block hides it.
TEST_F(ToolbarTest, PlaceholderShowsForAnEmptyPlanOnly) {
    ContentView& window = shown({});
    EmptyPlaceholder& placeholder = window.placeholder();
    DiagramCanvas& canvas = window.canvas();
    ASSERT_TRUE(placeholder.isVisible());
    EXPECT_NEAR(placeholder.geometry().center().x(), canvas.width() / 2, 1);
    EXPECT_NEAR(placeholder.geometry().center().y(), canvas.height() / 2, 1);
    EXPECT_EQ(canvas.childAt(placeholder.geometry().center()), canvas.viewport());

    testing::DiagramBuilder plan;
    plan.add(BlockKind::and_, 1, 80, 80);
    window.setDiagram(plan.diagram());
    EXPECT_FALSE(placeholder.isVisible());
    window.undoStack().undo();
    EXPECT_TRUE(placeholder.isVisible());
}

// Two windows: each toolbar acts on its own window only.
TEST_F(ToolbarTest, EachToolbarActsOnItsOwnWindow) {
    ContentView& first = shown(Examples::runningLight());
    ContentView& second = shown(Examples::latch());
    first.toolbar().simulationButton().click();
    toolButton(second.toolbar(), QStringLiteral("Vergrößern")).click();
    toolButton(second.toolbar(), QStringLiteral("Inspektor")).click();
    EXPECT_TRUE(first.editor().simulating());
    EXPECT_FALSE(second.editor().simulating());
    EXPECT_TRUE(first.banner().isVisible());
    EXPECT_FALSE(second.banner().isVisible());
    EXPECT_EQ(first.editor().zoom(), 1.0);
    EXPECT_EQ(second.toolbar().zoomPercentButton().text(), "120 %");
    EXPECT_TRUE(first.editor().showInspector());
    EXPECT_FALSE(second.editor().showInspector());
    EXPECT_FALSE(second.inspector().isVisible());
    EXPECT_TRUE(first.inspector().isVisible());
}

// The export menu's items in order, each calling its flow with the window's plan and name;
// also while the simulation runs.
TEST_F(ToolbarTest, ExportItemsCallTheirFlows) {
    struct Case {
        QString item;
        QString suggested;  // empty: no save dialog, the print dialog instead
    };
    const Case cases[] = {
        {QStringLiteral("Als PDF exportieren …"), QStringLiteral("Unbenannt.pdf")},
        {QStringLiteral("Als Bild (PNG) exportieren …"), QStringLiteral("Unbenannt.png")},
        {QStringLiteral("Parameterliste (CSV) exportieren …"), QStringLiteral("Unbenannt Parameterliste.csv")},
        {QStringLiteral("Für LOGO!Soft Comfort (.lsc) exportieren …"), QStringLiteral("Unbenannt.lsc")},
        {QStringLiteral("Drucken …"), {}},
    };
    ContentView& window = shown(Examples::runningLight());
    window.editor().startSimulation(window.diagram());
    QMenu* menu = toolButton(window.toolbar(), QStringLiteral("Export")).menu();
    ASSERT_NE(menu, nullptr);
    std::vector<QString> texts;
    for (const QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(texts, (std::vector<QString>{cases[0].item, cases[1].item, cases[2].item, cases[3].item, "—",
                                           cases[4].item, "—", QStringLiteral("Auf LOGO! übertragen …")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        const std::size_t saves = dialogs.saves.size();
        const int prints = dialogs.printDialogs;
        dialogs.confirmAnswers = {true};  // go on past the .lsc warnings, if any
        for (QAction* action : menu->actions())
            if (action->text() == c.item) action->trigger();
        if (c.suggested.isEmpty()) {
            EXPECT_EQ(dialogs.printDialogs, prints + 1);
        } else {
            ASSERT_EQ(dialogs.saves.size(), saves + 1);
            EXPECT_EQ(dialogs.saves.back().suggested, c.suggested);
        }
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

}  // namespace
}  // namespace gatterbau
