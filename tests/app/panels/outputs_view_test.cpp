/*
 * Checks how a plan's outputs and flags become lamp and figure tiles: which blocks get one, in
 * which order and with which label texts. The panel tests build a diagram, pass it to setDiagram
 * and then search the view's child widgets, so they judge the result and not the way it was built.
 * The simulator test writes signals into the editor model the view was created with and reads the
 * tiles back at once, without an event loop. Number texts and bar lengths are static functions and
 * need no panel.
 */
#include "panels/outputs_view.hpp"

#include <cmath>
#include <limits>

#include <QLabel>

#include <gtest/gtest.h>

#include "app/panels/panel_fixture.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"

namespace {

using gatterbau::AnalogFigure;
using gatterbau::OutputLamp;
using gatterbau::OutputsView;
using gatterbau::testing::DiagramBuilder;
using K = gatterbau::BlockKind;

// Both lists are searched afresh on each call. After setDiagram a test has to fetch them again,
// since the earlier tiles may have been replaced.
struct Panel : gatterbau::testing::PanelSection<OutputsView> {
    QList<OutputLamp*> lamps() const { return view->findChildren<OutputLamp*>(); }
    QList<AnalogFigure*> figures() const { return view->findChildren<AnalogFigure*>(); }
};

// The texts of a tile's labels, top to bottom.
QStringList tileTexts(const QWidget* child) {
    QStringList texts;
    // The tile is the parent of the lamp or figure. Taking its direct children only keeps out
    // labels nested in other widgets.
    for (const QLabel* label : child->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

TEST(OutputsView, ListsFlagsThenNetworkOutputsThenOutputsOncePerAddress) {
    DiagramBuilder b;
    b.add(K::output, 1);
    b.last().comment = "Pumpe";
    b.add(K::flag, 3);
    b.last().comment = "Ab\nAuf";  // one line on the tile
    b.add(K::netOutput, 2);
    b.add(K::flag, 1);
    b.add(K::output, 1);  // the same Q1 again: the first one's comment stays
    b.last().comment = "zweite";
    // The input gets no tile and the analog output becomes a figure, so neither adds to the four
    // lamps.
    b.add(K::input, 1);
    b.add(K::analogOutput, 1);

    Panel panel;
    panel.view->setDiagram(b.diagram());
    // M1 was added after M3 but comes first, so tiles are sorted by number within a kind. A block
    // without a comment falls back to the word for its kind.
    const struct {
        int size;
        QStringList texts;
    } expected[] = {
        {22, {"M1", "Merker"}},
        {22, {"M3", "Ab Auf"}},
        {30, {"NQ2", "Ausgang"}},
        {30, {"Q1", "Pumpe"}},
    };
    const auto lamps = panel.lamps();
    // Stops here on a wrong count, because the loop indexes expected by lamp.
    ASSERT_EQ(static_cast<std::size_t>(lamps.size()), std::size(expected));
    for (qsizetype i = 0; i < lamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lamps[i]->glyphSize(), expected[i].size);
        EXPECT_EQ(lamps[i]->size(), QSize(40, 40));
        EXPECT_EQ(tileTexts(lamps[i]), expected[i].texts);
    }
    ASSERT_EQ(panel.figures().size(), 1u);
    EXPECT_EQ(tileTexts(panel.figures()[0]), QStringList{"AQ1"});  // no comment on value tiles
}

TEST(OutputsView, ShowsItselfOnlyWithSomethingToShow) {
    DiagramBuilder none;
    none.add(K::input, 1);
    none.add(K::analogInput, 1);
    DiagramBuilder onlyAnalogFlag;
    onlyAnalogFlag.add(K::analogFlag, 3);

    Panel panel;
    // The host is never shown, so isVisible would be false in any case; isHidden tells the view's
    // own state.
    EXPECT_TRUE(panel.view->isHidden());
    panel.view->setDiagram(none.diagram());
    EXPECT_TRUE(panel.view->isHidden());

    panel.view->setDiagram(onlyAnalogFlag.diagram());
    EXPECT_FALSE(panel.view->isHidden());
    EXPECT_TRUE(panel.lamps().empty());
    ASSERT_EQ(panel.figures().size(), 1u);
    EXPECT_EQ(tileTexts(panel.figures()[0]), QStringList{"AM3"});
    bool titled = false;
    for (const QLabel* label : panel.view->findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("AUSGÄNGE & MERKER");
    EXPECT_TRUE(titled);

    panel.view->setDiagram(none.diagram());
    EXPECT_TRUE(panel.view->isHidden());
}

TEST(OutputsView, ValueTextsAndBarFractions) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bar is the value over 1000, clamped to 0 to 1: 499.5 gives 0.4995. The text is rounded
    // to a whole number, and -0.4 gives 0 without a minus sign.
    const struct {
        double value;
        const char* text;
        double fraction;
    } cases[] = {
        {0, "0", 0},
        {1234, "1234", 1},  // above the scale: full bar, number as it is
        {1000, "1000", 1},
        {-7, "-7", 0},
        {499.5, "500", 0.4995},
        {12.4, "12", 0.0124},
        {-0.4, "0", 0},
        // Nothing an integer holds: a question mark, the bar by the clamped value.
        {std::nan(""), "?", 0},
        {inf, "?", 1},
        {-inf, "?", 0},
        {1e300, "?", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AnalogFigure::text(c.value), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(AnalogFigure::fraction(c.value), c.fraction);
    }
}

TEST(OutputsView, FollowsTheSimulatorAndReadsOffWithoutOne) {
    DiagramBuilder b;
    b.add(K::output, 1);
    b.add(K::flag, 2);
    b.add(K::analogOutput, 1);
    Panel panel;
    panel.view->setDiagram(b.diagram());
    gatterbau::testing::simulatePaused(panel.editor, b.diagram());

    panel.editor.setInput("Q:Q1", 1);
    panel.editor.setInput("AQ:AQ1", 1e6);
    // Flags come before outputs, so index 0 is M2 and index 1 is Q1.
    EXPECT_TRUE(panel.lamps()[1]->on());
    EXPECT_FALSE(panel.lamps()[0]->on());  // M2
    EXPECT_EQ(panel.figures()[0]->text(), "1000000");
    EXPECT_EQ(panel.figures()[0]->fraction(), 1);
    EXPECT_GE(panel.figures()[0]->width(), AnalogFigure::barWidth);

    // A lamp needs no full 1; half is enough.
    panel.editor.setInput("M:M2", 0.5);
    EXPECT_TRUE(panel.lamps()[0]->on());

    panel.editor.stopSimulation();
    for (const OutputLamp* lamp : panel.lamps()) EXPECT_FALSE(lamp->on());
    EXPECT_EQ(panel.figures()[0]->text(), "0");
    EXPECT_EQ(panel.figures()[0]->fraction(), 0);
}

TEST(OutputsView, KeepsItsTilesAcrossEditsItDoesNotShow) {
    DiagramBuilder b;
    b.add(K::output, 1);
    b.add(K::analogFlag, 1);
    Panel panel;
    panel.view->setDiagram(b.diagram());
    // The address stands for the tile's identity: if it is unchanged after the next setDiagram,
    // the tile was not rebuilt.
    const OutputLamp* lamp = panel.lamps()[0];

    b.last().x = 200;  // moved
    b.last().comment = "ohne Anzeige";  // value tiles show no comment
    b.add(K::input, 4);
    panel.view->setDiagram(b.diagram());
    EXPECT_EQ(panel.lamps()[0], lamp);

    DiagramBuilder renamed;
    renamed.add(K::output, 1);
    renamed.last().comment = "Licht";
    renamed.add(K::analogFlag, 1);
    panel.view->setDiagram(renamed.diagram());
    // Fetches the lamps again, since the old pointer may dangle once a changed comment has rebuilt
    // the tiles.
    ASSERT_EQ(panel.lamps().size(), 1u);
    EXPECT_EQ(tileTexts(panel.lamps()[0]), (QStringList{"Q1", "Licht"}));
}

}  // namespace
