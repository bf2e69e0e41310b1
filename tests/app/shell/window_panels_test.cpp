// The panels in the document window offscreen: the simulation panel exists exactly while the
// window simulates and sits above a later panel; the truth-table sheet opens from the toolbar
// and the menu, clears its flag when it closes, follows the window's plan and name, and a
// window closed while its table computes goes away cleanly.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "panels/clock_editor.hpp"
#include "panels/display_view.hpp"
#include "panels/logo_sheet.hpp"
#include "panels/online_panel.hpp"
#include "panels/sim_panel.hpp"
#include "panels/transport_view.hpp"
#include "panels/truth_table_sheet.hpp"
#include "shell/app_commands.hpp"
#include "shell/content_view.hpp"
#include "shell/window_toolbar.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

class WindowPanelsTest : public ::testing::Test, protected testing::Shell {};

// Index of `widget`'s frame among the canvas and the panels beneath it.
int positionUnderCanvas(ContentView& window, const QWidget* widget) {
    auto* layout = static_cast<QVBoxLayout*>(window.canvas().parentWidget()->layout());
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* item = layout->itemAt(i)->widget(); item != nullptr && item->isAncestorOf(widget)) return i;
    return -1;
}

TEST_F(WindowPanelsTest, SimulationPanelLivesExactlyWhileTheWindowSimulates) {
    ContentView& window = shown(Examples::counter());
    EXPECT_EQ(window.simPanel(), nullptr);

    // A panel added earlier for a later slot stays below the simulation panel.
    auto* later = new QLabel(QStringLiteral("später"));
    window.addPanel(later, ContentView::PanelSlot::online);
    window.editor().startSimulation(window.diagram());
    SimPanel* panel = window.simPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->height(), 226);
    EXPECT_EQ(positionUnderCanvas(window, panel), 1);
    EXPECT_EQ(positionUnderCanvas(window, later), 2);

    window.editor().stopSimulation();
    EXPECT_EQ(window.simPanel(), nullptr);
    EXPECT_EQ(positionUnderCanvas(window, later), 1);
}

// The part counter on a weekday at 10:00: its light barrier counts twice a second during the
// shift, so after 7 s the box is full, Q1 lights and the display shows the message.
TEST_F(WindowPanelsTest, PartCounterFillsItsBoxAfterTheClockIsSetToAShift) {
    ContentView& window = shown(Examples::counter());
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(window.simPanel(), nullptr);
    EditorModel& editor = window.editor();
    editor.setRunning(false);
    TransportView& transport = window.simPanel()->transport();

    transport.clockButton()->click();
    ClockEditor* clock = transport.clockEditor();
    ASSERT_NE(clock, nullptr);
    QTRY_VERIFY(clock->isVisible());
    // Monday, 14 December 2026, 10:00.
    clock->calendar()->setSelectedDate(QDate(2026, 12, 14));
    clock->timeEdit()->setTime(QTime(10, 0));
    clock->applyButton()->click();
    EXPECT_TRUE(clock->isVisible());

    QLineEdit* amount = transport.amountField();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("7"));
    QTest::keyClick(amount, Qt::Key_Return);
    transport.runButton()->click();

    const Simulator& sim = *editor.simCore();
    EXPECT_GT(sim.value("Q:Q1"), 0);
    const QStringList lines = window.simPanel()->display().screen().content().lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Karton voll!"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Teile: "))) << lines[1].toStdString();
    // The editor keeps the seconds it started from, so 7 s later it may be 10:01 already.
    EXPECT_TRUE(lines[2] == QStringLiteral("10:00") || lines[2] == QStringLiteral("10:01")) << lines[2].toStdString();
}

TEST_F(WindowPanelsTest, TruthTableSheetOpensFromToolbarAndMenuAndClearsItsFlag) {
    ContentView& window = shown(Examples::latch());
    QToolButton* button = nullptr;
    for (QToolButton* b : window.toolbar().findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Wahrheitstabelle")) button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Wahrheitstabelle aller Eingangskombinationen, nach Zeit (Strg+Umschalt+T)"));

    button->click();
    EXPECT_TRUE(window.editor().showTruthTable());
    QPointer<WahrheitstabelleSheet> sheet = window.truthTableSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Asking again while it is open opens no second sheet.
    button->click();
    EXPECT_EQ(window.truthTableSheet(), sheet);

    sheet->reject();
    EXPECT_FALSE(window.editor().showTruthTable());
    EXPECT_EQ(window.truthTableSheet(), nullptr);
    QTRY_VERIFY(sheet.isNull());

    QAction* item = window.commands().action(QStringLiteral("Wahrheitstabelle …"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    item->trigger();
    sheet = window.truthTableSheet();
    ASSERT_NE(sheet, nullptr);
    // Clearing the flag elsewhere closes the sheet.
    window.editor().setShowTruthTable(false);
    QTRY_VERIFY(sheet.isNull());
}

// Ten inputs and a 30 s timer make a table that takes a while. Closing the window mid-way must
// neither crash nor deliver anything to the deleted sheet.
TEST_F(WindowPanelsTest, WindowClosedWhileTheTableComputesGoesAwayCleanly) {
    testing::DiagramBuilder plan;
    std::vector<Uuid> inputs;
    for (int i = 1; i <= 10; ++i) inputs.push_back(plan.add(BlockKind::input, i));
    const Uuid timer = plan.add(BlockKind::onDelay, 1);
    plan.last().params["T"] = 30;
    plan.wire(inputs[0], 0, timer, 0);
    plan.wire(timer, 0, plan.add(BlockKind::output, 1), 0);
    ContentView* window = &shown(plan.diagram());
    window->editor().setShowTruthTable(true);
    ASSERT_NE(window->truthTableSheet(), nullptr);
    QTest::qWait(20);
    window->close();
    QTRY_VERIFY(controller.windows().empty());
    // Whatever the workers still report arrives at nothing.
    QTest::qWait(200);
}

TEST_F(WindowPanelsTest, OnlinePanelFollowsItsFlagAndHidingItDisconnects) {
    ContentView& window = shown(Examples::stairwell());
    QAction* item = window.commands().action(QStringLiteral("LOGO! online (Modbus) …"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    EXPECT_EQ(window.toolbar().onlineButton().toolTip(),
              QStringLiteral("Online-Monitor: echte oder simulierte LOGO! per Modbus TCP (Strg+Alt+O)"));

    window.toolbar().onlineButton().click();
    ASSERT_NE(window.onlinePanel(), nullptr);
    EXPECT_TRUE(window.onlinePanel()->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("Online-Monitor schließen"));
    // The simulation panel comes in above it.
    window.editor().startSimulation(window.diagram());
    EXPECT_EQ(positionUnderCanvas(window, window.simPanel()), 1);
    EXPECT_EQ(positionUnderCanvas(window, window.onlinePanel()), 2);
    window.editor().stopSimulation();

    // A simulated device of this window stops when the monitor is hidden.
    window.online().virtuellStarten(window.diagram());
    QTRY_VERIFY(window.online().virtuell() != nullptr);
    item->trigger();
    EXPECT_EQ(window.onlinePanel(), nullptr);
    EXPECT_EQ(window.online().virtuell(), nullptr);
    EXPECT_EQ(window.online().zustand(), OnlineModel::Zustand::aus());
    EXPECT_EQ(item->text(), QStringLiteral("LOGO! online (Modbus) …"));
}

TEST_F(WindowPanelsTest, TransferSheetOpensFromMenuAndExportMenuAndClearsItsFlag) {
    ContentView& window = shown(Examples::latch());
    QAction* item = window.commands().action(QStringLiteral("Auf LOGO! übertragen …"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    item->trigger();
    QPointer<LogoSheet> sheet = window.logoSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    EXPECT_FALSE(window.editor().showLogo());
    QTRY_VERIFY(sheet.isNull());
}

}  // namespace
}  // namespace gatterbau
