/*
 * Drives the inputs panel with synthetic mouse and keyboard events and checks what reaches the
 * simulation and what the tiles show afterwards. Panel starts the simulation and then gives the
 * same plan to the view, which fills a row with tiles. Tiles are found by label, such as I1 or
 * B001, and the controls in them by object name, while values are read back under addresses such
 * as I:I1. Several tests look between press and release, because the mode of an input decides what
 * each half does.
 */
#include "panels/inputs_view.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <optional>

#include "support/colour_test.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"
#include "theme/theme.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const QPoint centre(26, 20);

// The view of a plan, shown, with a simulation of the same plan when asked.
struct Panel {
    EditorModel editor;
    // Built from a reference to editor, so it has to be declared after it: constructed second,
    // destroyed first.
    InputsView view{editor};

    explicit Panel(const Diagram& diagram, bool simulate = true) {
        if (simulate) editor.startSimulation(diagram);
        view.setDiagram(diagram);  // shows the view unless the plan has no inputs
    }
    // A missing label is recorded as a failure without ending the test, so helpers that go on to
    // use the result need a tile that exists.
    QWidget* tile(const char* label) const {
        auto* found = view.findChild<QWidget*>(QString::fromUtf8(label));
        EXPECT_NE(found, nullptr) << label;
        return found;
    }
    // Searches below one tile only, because names such as control repeat from tile to tile.
    template <class T>
    T* part(const char* label, const char* name) const {
        auto* found = tile(label)->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << label << " " << name;
        return found;
    }
    double value(const char* key) const { return editor.simCore()->value(key); }
    // The tiles' names in row order.
    QStringList order() const {
        QStringList names;
        // The row is reached through the tile of I1, so the plan must contain that input.
        const QLayout* row = tile("I1")->parentWidget()->layout();
        // Spacers and nested layouts have no widget and are left out.
        for (int i = 0; i < row->count(); ++i)
            if (const QWidget* w = row->itemAt(i)->widget()) names << w->objectName();
        return names;
    }
    QStringList texts(const char* label) const {
        QStringList found;
        for (const QLabel* l : tile(label)->findChildren<QLabel*>()) found << l->text();
        return found;
    }
};

// Separate from release(), so a test can read the value while the button is held.
void press(QWidget* control, QPoint at = centre) { QTest::mousePress(control, Qt::LeftButton, {}, at); }
void release(QWidget* control, QPoint at = centre) { QTest::mouseRelease(control, Qt::LeftButton, {}, at); }

// Replaces a field's text as the user would and commits it with Return.
void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // The selection makes the typed characters replace the old text; otherwise they would be
    // inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Grabs the control as painted and compares one pixel with the signal colour, with a tolerance of
// 12. The point is in image pixels, which equal widget positions at a device pixel ratio of 1.
bool lit(QWidget* control, QPoint at = centre) {
    return testing::colourNear(control->grab().toImage().pixelColor(at), Theme::signal(), 12);
}

struct ModeCase {
    const char* name;
    BlockKind kind;
    double mode;
    std::optional<double> preset;  // set before the press
    double before, held, after;    // the input before the press, while held, after the release
};

TEST(InputTiles, PressAndReleaseFollowTheMode) {
    // The mode is truncated towards zero: 1.9 becomes 1, -0.5 becomes 0. Modes 0 and 4 toggle on
    // the press, starting from 0 and from 1; mode 1 gives 1 while held, mode 2 gives 0 while held.
    // Unknown and non-finite modes act as a switch: from a preset 1 they go to 0 and stay there,
    // whereas a break contact would return to 1. Cursor and function keys act as make contacts,
    // even with mode 0 or 2.
    const ModeCase cases[] = {
        {"switch", BlockKind::input, 0, {}, 0, 1, 1},
        {"switch on", BlockKind::input, 0, 1, 1, 0, 0},
        {"normally closed switch", BlockKind::input, 4, {}, 1, 0, 0},
        {"make contact", BlockKind::input, 1, {}, 0, 1, 0},
        {"1.9 truncated", BlockKind::input, 1.9, {}, 0, 1, 0},
        {"-0.5 truncated", BlockKind::input, -0.5, {}, 0, 1, 1},
        {"break contact", BlockKind::input, 2, {}, 1, 0, 1},
        {"unknown mode", BlockKind::input, 7, 1, 1, 0, 0},
        {"NaN mode", BlockKind::input, nan, 1, 1, 0, 0},
        {"infinite mode", BlockKind::input, -inf, 1, 1, 0, 0},
        {"huge mode", BlockKind::input, 1e300, 1, 1, 0, 0},
        {"network switch", BlockKind::netInput, 0, {}, 0, 1, 1},
        {"cursor key", BlockKind::cursorKey, 0, {}, 0, 1, 0},
        {"function key", BlockKind::functionKey, 2, {}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagramBuilder plan;
        plan.add(c.kind, 1);
        plan.last().params["mode"] = c.mode;
        const std::string label = plan.last().label();
        const std::string key = *plan.last().address();
        Panel panel(plan.diagram());
        // Comes after the start of the simulation, which gives the input the resting value of its
        // mode.
        if (c.preset) panel.editor.setInput(key, *c.preset);
        auto* control = panel.part<QWidget>(label.c_str(), "control");

        EXPECT_EQ(panel.value(key.c_str()), c.before);
        // x = 0 is the control's left edge, where the border takes the signal colour while the
        // input is on.
        EXPECT_EQ(lit(control, QPoint(0, 20)), c.before > 0);  // the frame's border
        press(control);
        EXPECT_EQ(panel.value(key.c_str()), c.held);
        // Moving and a further change of the held press act no more.
        QTest::mouseMove(control, QPoint(40, 5));
        // A second press without a release: a switch that toggled again would fall back to its old
        // value here.
        press(control);
        EXPECT_EQ(panel.value(key.c_str()), c.held);
        // The hold has to end even when the pointer has left the control, or a make contact would
        // stay on.
        release(control, QPoint(-30, 90));  // released far outside
        EXPECT_EQ(panel.value(key.c_str()), c.after);
        EXPECT_EQ(lit(control, QPoint(0, 20)), c.after > 0);
    }
}

TEST(InputTiles, SwitchTogglesOnEveryPress) {
    DiagramBuilder plan;
    plan.add(BlockKind::input, 1);
    Panel panel(plan.diagram());
    auto* control = panel.part<QWidget>("I1", "control");
    for (double expected : {1.0, 0.0, 1.0}) {
        // The release between presses is needed, as a further press during a held one does
        // nothing.
        press(control);
        release(control);
        EXPECT_EQ(panel.value("I:I1"), expected);
    }
}

TEST(InputTiles, CaptionNamesTheMode) {
    struct Case {
        BlockKind kind;
        double mode;
        const char* caption;
    };
    // 7.5 is cut to 7 and shown by number, as that mode has no name; NaN and 1e300 fit no integer
    // and give a question mark. Cursor and function keys are captioned as make contacts even with
    // mode 2 or 0, matching how they act when pressed.
    const Case cases[] = {
        {BlockKind::input, 0, "Schalter"},      {BlockKind::input, 1, "Schließer"},
        {BlockKind::input, 2, "Öffner"},        {BlockKind::input, 3, "Frequenz"},
        {BlockKind::input, 4, "Schalter (Ö)"},  {BlockKind::input, 1.9, "Schließer"},
        {BlockKind::input, 7.5, "Modus 7"},     {BlockKind::input, nan, "Modus ?"},
        {BlockKind::input, 1e300, "Modus ?"},   {BlockKind::cursorKey, 2, "Schließer"},
        {BlockKind::functionKey, 0, "Schließer"},
    };
    for (const auto& c : cases) {
        Block block(c.kind, 0, 0, 1);
        block.params["mode"] = c.mode;
        EXPECT_EQ(inputModeCaption(block), QString::fromUtf8(c.caption)) << c.mode;
    }
}

TEST(InputTiles, CommentReplacesTheCaption) {
    DiagramBuilder plan;
    plan.add(BlockKind::input, 1);
    // Looks like markup: as rich text the tag would vanish from the tile, so the labels are
    // required to be plain text.
    plan.last().comment = "<i>Tür";
    plan.add(BlockKind::input, 2);
    Panel panel(plan.diagram(), false);
    EXPECT_TRUE(panel.texts("I1").contains("<i>Tür"));
    EXPECT_FALSE(panel.texts("I1").contains("Schalter"));
    EXPECT_TRUE(panel.texts("I2").contains("Schalter"));
    for (const QLabel* l : panel.tile("I1")->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

TEST(InputTiles, CommentsStayOnOneLine) {
    // Contains three kinds of line break: a line feed, a carriage return with line feed, and the
    // Unicode line separator.
    const std::string comment = "Tür\nlinks\r\nhinten\u2028oben";
    DiagramBuilder plan;
    plan.add(BlockKind::input, 1);
    plan.last().comment = comment;
    plan.add(BlockKind::analogInput, 1);
    plan.last().comment = comment;
    plan.add(BlockKind::input, 2);
    Panel panel(plan.diagram(), false);
    const auto caption = [&](const char* tile, const QString& start) -> const QLabel* {
        for (const QLabel* l : panel.tile(tile)->findChildren<QLabel*>())
            if (l->text().startsWith(start)) return l;
        ADD_FAILURE() << tile;
        return nullptr;
    };
    // I2 has no comment, so its caption gives the height of a single line to measure the others
    // against.
    const int lineHeight = caption("I2", "Schalter")->sizeHint().height();
    for (const char* tile : {"I1", "AI1"}) {
        const QLabel* shown = caption(tile, "Tür");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->sizeHint().height(), lineHeight) << tile;
        EXPECT_TRUE(shown->text().startsWith("Tür links")) << tile;
    }
}

TEST(InputsSection, NoSectionWithoutInputs) {
    DiagramBuilder plan;
    // None of these three kinds counts as an input, so the section stays hidden; the single
    // softkey further down is enough to show it.
    plan.add(BlockKind::output, 1);
    plan.add(BlockKind::and_, 1);
    plan.add(BlockKind::flag, 1);
    Panel panel(plan.diagram());
    EXPECT_TRUE(panel.view.isHidden());

    DiagramBuilder withInput;
    withInput.add(BlockKind::softkey, 1);
    panel.view.setDiagram(withInput.diagram());
    EXPECT_FALSE(panel.view.isHidden());
    EXPECT_NE(panel.view.findChild<QLabel*>(), nullptr);
    // Without a name, findChild() yields the first label it meets, here the section's heading.
    EXPECT_EQ(panel.view.findChild<QLabel*>()->text(), QStringLiteral("EINGÄNGE"));
    panel.view.setDiagram(plan.diagram());
    EXPECT_TRUE(panel.view.isHidden());
}

TEST(InputsSection, OneTilePerTerminalInListOrder) {
    DiagramBuilder plan;
    plan.add(BlockKind::analogInput, 2);
    plan.add(BlockKind::netInput, 1);
    plan.add(BlockKind::input, 10);
    plan.add(BlockKind::softkey, 4);
    plan.add(BlockKind::input, 1);
    plan.last().comment = "erster";
    plan.add(BlockKind::netAnalogInput, 1);
    plan.add(BlockKind::functionKey, 2);
    plan.add(BlockKind::input, 1);
    plan.last().comment = "zweiter";
    // If this second I1 decided the mode, the release below would bring the input back to 0.
    plan.last().params["mode"] = 1;
    plan.add(BlockKind::softkey, 3);
    plan.add(BlockKind::cursorKey, 1);
    plan.add(BlockKind::analogInput, 1);
    Panel panel(plan.diagram());
    // The kinds come in a fixed sequence. Terminals are sorted by number, so I10 follows I1, and
    // AI1 precedes AI2 although it was added later; softkeys keep the plan's order, B004 before
    // B003. The two I1 blocks share one tile.
    EXPECT_EQ(panel.order(), QStringList({"C▲", "F2", "I1", "I10", "NI1", "B004", "B003", "AI1", "AI2", "NAI1"}));
    // The first I1 supplies comment and mode.
    EXPECT_TRUE(panel.texts("I1").contains("erster"));
    auto* control = panel.part<QWidget>("I1", "control");
    press(control);
    release(control);
    EXPECT_EQ(panel.value("I:I1"), 1);  // still on: a switch
}

TEST(InputsSection, HeldPressOutlivesUnrelatedEdits) {
    DiagramBuilder plan;
    plan.add(BlockKind::input, 1);
    plan.last().params["mode"] = 1;
    plan.add(BlockKind::input, 2);
    Panel panel(plan.diagram());
    QWidget* before = panel.tile("I1");
    auto* control = panel.part<QWidget>("I1", "control");
    press(control);

    // The edit changes the comment of I1, drops I2 and adds I5, but leaves the kind, number and
    // mode of I1 alone.
    Diagram edited = plan.diagram();
    edited.blocks[0].comment = "neu";
    edited.blocks.erase(edited.blocks.begin() + 1);
    edited.blocks.emplace_back(BlockKind::input, 0, 0, 5);
    panel.view.setDiagram(edited);
    // The control was looked up before the edit and is used again below, so the tile must still be
    // the same object. A rebuilt one would not know of the press, and the input could not return
    // to 0 on release.
    EXPECT_EQ(panel.tile("I1"), before);
    EXPECT_TRUE(panel.texts("I1").contains("neu"));
    EXPECT_EQ(panel.value("I:I1"), 1);
    release(control);
    EXPECT_EQ(panel.value("I:I1"), 0);
}

struct GermanLocale {
    // A default-constructed QLocale equals the current default. This member is initialised before
    // the constructor body changes that default, so the destructor can restore the earlier one for
    // the tests that follow.
    QLocale saved;
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(saved); }
};

TEST(FrequencyKnob, TypedFrequencyDrivesTheSquareWave) {
    // Declared ahead of the panel, so the fields are created and destroyed under the German
    // locale.
    GermanLocale german;
    DiagramBuilder plan;
    plan.add(BlockKind::input, 3);
    plan.last().params["mode"] = 3;
    plan.last().params["freq"] = 1;
    Panel panel(plan.diagram());
    // In mode 3 the tile offers the frequency knob and hides the button.
    EXPECT_EQ(panel.tile("I3")->findChild<QWidget*>("control")->isVisible(), false);
    auto* knob = panel.part<QWidget>("I3", "frequency");
    auto* field = knob->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), "1");

    type(field, "2,5");
    EXPECT_EQ(panel.editor.simCore()->frequencies().at("I:I3"), 2.5);
    EXPECT_EQ(field->text(), "2,5");
    type(field, "2.5");  // no number in German: the value stays
    EXPECT_EQ(panel.editor.simCore()->frequencies().at("I:I3"), 2.5);
    EXPECT_EQ(field->text(), "2,5");

    // At 2.5 Hz the input is on for 0.2 s, then off for 0.2 s.
    const QPoint dot(28, 4);
    // The samples fall at 0.1, 0.3 and 0.5 s, each in the middle of an on or off phase of the 0.4
    // s period and clear of its edges. The dot is compared with the input's own value at that
    // moment.
    for (double span : {0.1, 0.2, 0.2}) {
        panel.editor.runFor(span);
        const bool on = panel.value("I:I3") > 0;
        EXPECT_EQ(lit(knob, dot), on) << panel.editor.simCore()->time();
    }
}

TEST(SoftkeyTiles, SwitchHoldsAndPushButtonReleases) {
    DiagramBuilder plan;
    const Uuid toggle = plan.add(BlockKind::softkey, 1);
    const Uuid push = plan.add(BlockKind::softkey, 2);
    // This parameter makes B002 a push-button; B001, left without it, is a switch.
    plan.last().params["type"] = 1;
    Panel panel(plan.diagram());
    // Softkey states are looked up by block id, not by an address like the other inputs.
    const auto softkey = [&](const Uuid& id) { return panel.editor.simCore()->softkeys().at(id); };
    EXPECT_TRUE(panel.texts("B001").contains("SK B001"));
    EXPECT_TRUE(panel.texts("B001").contains("Softkey"));
    EXPECT_TRUE(panel.texts("B002").contains("Taster"));

    auto* button = panel.part<QToolButton>("B001", "softkey");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(softkey(toggle));
    EXPECT_TRUE(button->isChecked());
    panel.editor.runFor(1);
    EXPECT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(softkey(toggle));
    EXPECT_FALSE(button->isChecked());

    // A push-button is on while held, so the cycles in between see it.
    auto* pushButton = panel.part<QToolButton>("B002", "softkey");
    QTest::mousePress(pushButton, Qt::LeftButton);
    EXPECT_TRUE(softkey(push));
    EXPECT_TRUE(pushButton->isChecked());
    QTest::mouseRelease(pushButton, Qt::LeftButton);
    EXPECT_FALSE(softkey(push));
    EXPECT_FALSE(pushButton->isChecked());
}

TEST(AnalogTiles, FieldClampsAndVoltageReadsWithAPoint) {
    GermanLocale german;
    DiagramBuilder plan;
    plan.add(BlockKind::analogInput, 1);
    Panel panel(plan.diagram());
    auto* field = panel.part<QLineEdit>("AI1", "value");
    auto* voltage = panel.part<QLabel>("AI1", "voltage");
    auto* slider = panel.part<QSlider>("AI1", "slider");
    EXPECT_EQ(voltage->text(), "0.00 V");
    struct Case {
        const char* typed;
        double value;
        const char* field;
        const char* voltage;
    };
    // Entries are clamped to 0 to 1000, and 100 units make 1 V. The simulation keeps 7.25 while
    // the field shows 7 and the voltage 0.07. The cases run in sequence on one panel: the last
    // entry cannot be read, so the 7.25 of the case before remains.
    const Case cases[] = {
        {"1500", 1000, "1000", "10.00 V"}, {"-20", 0, "0", "0.00 V"},   {"512", 512, "512", "5.12 V"},
        {"7,25", 7.25, "7", "0.07 V"},     {"1.000", 7.25, "7", "0.07 V"},  // grouping is unreadable
    };
    for (const auto& c : cases) {
        type(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(panel.value("AI:AI1"), c.value) << c.typed;
        EXPECT_EQ(field->text(), c.field) << c.typed;
        EXPECT_EQ(voltage->text(), c.voltage) << c.typed;
    }
    // setValue() emits valueChanged just as a drag does, so input, voltage and field all follow.
    slider->setValue(333);
    EXPECT_EQ(panel.value("AI:AI1"), 333);
    EXPECT_EQ(voltage->text(), "3.33 V");
    EXPECT_EQ(field->text(), "333");
}

TEST(AnalogTiles, SliderRoundsHalvesAwayFromZero) {
    // Results stay within 0 to 1000: -3 gives 0, while 2e9 and infinity give 1000. NaN, which has
    // no place in the range, gives 0.
    const std::pair<double, double> cases[] = {
        {511.6, 512}, {511.5, 512}, {511.4, 511}, {-0.4, 0}, {-3, 0}, {1000.4, 1000}, {2e9, 1000}, {nan, 0}, {inf, 1000},
    };
    for (const auto& [position, value] : cases) EXPECT_EQ(analogSliderInput(position), value) << position;
}

TEST(InputsSection, WithoutSimulatorActionsOnlyRaiseTheFrame) {
    DiagramBuilder plan;
    for (double mode : {0.0, 1.0, 2.0, 3.0, 9.0}) {
        // The number is the mode plus 1, so I4 has the frequency knob of mode 3 and I10 the
        // unknown mode 9.
        plan.add(BlockKind::input, static_cast<std::int64_t>(mode) + 1);
        plan.last().params["mode"] = mode;
    }
    plan.add(BlockKind::softkey, 1);
    plan.add(BlockKind::analogInput, 1);
    Panel panel(plan.diagram(), false);
    // Created after the panel, so frames raised while it was being set up are not counted.
    QSignalSpy frames(&panel.editor, &EditorModel::frameChanged);

    for (const char* label : {"I1", "I2", "I3", "I10"}) {
        auto* control = panel.part<QWidget>(label, "control");
        press(control);
        release(control);
        // Holds for I3 as well, whose break contact would be on at rest in a simulation.
        EXPECT_FALSE(lit(control)) << label;
    }
    type(panel.part<QWidget>("I4", "frequency")->findChild<QLineEdit*>(), "5");
    auto* softkey = panel.part<QToolButton>("B001", "softkey");
    QTest::mouseClick(softkey, Qt::LeftButton);
    auto* field = panel.part<QLineEdit>("AI1", "value");
    type(field, "500");
    auto* slider = panel.part<QSlider>("AI1", "slider");
    slider->setValue(700);

    // The switches I1 and I10 act on the press only, I2 and I3 on both press and release: 1 + 2 +
    // 2 + 1 = 6. Frequency, softkey, field and slider add one each.
    EXPECT_EQ(frames.count(), 10);  // one per press and release, commit, click and movement
    // Without a simulation nothing stores the entries, so the controls fall back to 0 or off.
    EXPECT_EQ(panel.part<QWidget>("I4", "frequency")->findChild<QLineEdit*>()->text(), "0");
    EXPECT_FALSE(softkey->isChecked());
    EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(slider->value(), 0);
}

}  // namespace
}  // namespace gatterbau
