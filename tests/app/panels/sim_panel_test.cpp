// The simulation panel as a whole offscreen: its parts in one row of the panel's height, the
// middle scrolling sideways on the wheel, and captions that stay short for any comment.
#include "panels/sim_panel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "panels/display_view.hpp"
#include "panels/inputs_view.hpp"
#include "panels/outputs_view.hpp"
#include "panels/panel_style.hpp"
#include "panels/transport_view.hpp"
#include "support/diagram_builder.hpp"
#include "support/held_binding.hpp"

namespace gatterbau {
namespace {

// Enough inputs and flags that the middle is wider than the panel.
Diagram wideplan() {
    testing::DiagramBuilder plan;
    for (int i = 1; i <= 24; ++i) plan.add(BlockKind::input, i);
    for (int m = 1; m <= 64; ++m) plan.add(BlockKind::flag, m);
    return plan.diagram();
}

TEST(SimPanel, LaysOutItsPartsAndScrollsTheMiddleSideways) {
    testing::HeldDiagram held;
    held.diagram = wideplan();
    EditorModel editor;
    editor.startSimulation(held.diagram);
    SimPanel panel(held.binding(), editor);
    panel.resize(1000, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    EXPECT_EQ(panel.height(), 226);
    EXPECT_EQ(panel.transport().width(), 236);
    EXPECT_LT(panel.transport().x(), panel.sections().x());
    EXPECT_LT(panel.sections().x(), panel.display().mapTo(&panel, QPoint()).x());
    EXPECT_TRUE(panel.inputs().isVisible());
    EXPECT_TRUE(panel.outputs().isVisible());

    QScrollBar* bar = panel.sections().horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
    QWidget* viewport = panel.sections().viewport();
    const QPointF at(10, 10);
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_GT(bar->value(), 0);
    // The panel only reads the plan.
    EXPECT_EQ(held.writes, 0);
    editor.stopSimulation();
}

TEST(SimPanel, CaptionsOfHugeCommentsAreCutBeforeTheyAreMeasured) {
    QWidget parent;
    const QString comment(100000, QLatin1Char('x'));
    QLabel* label = panel_style::captionLine(comment, widget_style::secondaryText, 70, &parent);
    EXPECT_LE(label->text().size(), 258);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    // The tooltip keeps the whole comment.
    EXPECT_EQ(label->toolTip(), comment);
}

}  // namespace
}  // namespace gatterbau
