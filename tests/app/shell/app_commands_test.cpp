// The menu bar of a document window: labels and enable rules, the items' effects through their
// actions and keys, and text fields keeping their own keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "inspector/block_inspector.hpp"
#include "inspector/program_inspector.hpp"
#include "model/document_file.hpp"
#include "shell/app_commands.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "support/diagram_builder.hpp"
#include "support/fake_dialogs.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

// The base class brings the controller, the scripted dialogs and the file() helper, so each test
// works with its own set. Dialog answers have to be queued before the command that asks for them.
class AppCommandsTest : public ::testing::Test, protected testing::Shell {
protected:
    // A window in front, so that its shortcuts are live.
    ContentView& open(Diagram diagram = {}) {
        ContentView& window = *controller.newDocument(std::move(diagram));
        window.activateWindow();
        // A fatal assertion cannot be used in a function that returns a value, so a window that
        // fails to become active is only recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    // Finds an item by the label it carries at this moment. Several labels change with the state,
    // so callers must ask for the text that is showing now. A missing label throws, which
    // GoogleTest reports as a failure of the running test, where a null action would crash it.
    static QAction& item(ContentView& window, const QString& text) {
        QAction* action = window.commands().action(text);
        if (action == nullptr) throw std::runtime_error("no menu item " + text.toStdString());
        return *action;
    }
    // Block keys act only while the canvas has the focus. A failed assertion here leaves this
    // helper but not the calling test.
    static void focusCanvas(ContentView& window) {
        window.canvas().setFocus();
        ASSERT_TRUE(window.canvas().hasFocus());
    }
};

// Being a set, the result drops repeated ids, which the test on examples uses to prove that two
// windows share none.
std::set<Uuid> ids(const Diagram& diagram) {
    std::set<Uuid> result;
    for (const Block& block : diagram.blocks) result.insert(block.id);
    return result;
}

TEST(CommandState, LabelsAndEnableRulesFollowTheFocusedEditor) {
    const Diagram plan = Examples::stairwell();
    EditorModel idle, selected, running, paused, online;
    selected.setSelection({plan.blocks[0].id});
    // Pausing needs a simulation first, so both editors start one and the second is then stopped
    // from running. It still counts as simulating, which is why its stop label and its simulation
    // controls stay.
    running.startSimulation(plan);
    paused.startSimulation(plan);
    paused.setRunning(false);
    online.setShowOnline(true);
    struct Case {
        const char* name;
        const EditorModel* editor;
        bool hasDiagram;
        QString simulation, pause, online;
        bool canEdit, duplicate, simulationControls, documentCommands;
    };
    const QString start = "Simulation starten", stop = "Simulation beenden", resume = "Fortsetzen";
    const QString connect = "LOGO! online (Modbus) …";
    // Read by column, the rows give the rules. The pause item says "Fortsetzen" whenever nothing
    // is running, even with no simulation at all. Editing is off for a paused simulation as well
    // as a running one, while the online panel leaves it on. Duplicating needs both editing and a
    // selection.
    const Case cases[] = {
        {"no window", nullptr, false, start, resume, connect, false, false, false, false},
        {"editing", &idle, true, start, resume, connect, true, false, false, true},
        {"editing with a selection", &selected, true, start, resume, connect, true, true, false, true},
        {"simulating", &running, true, stop, "Pause", connect, false, false, true, true},
        {"paused", &paused, true, stop, resume, connect, false, false, true, true},
        {"online panel shown", &online, true, start, resume, "Online-Monitor schließen", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The labels and rules are computed from the editor and the flag alone, so the whole table
        // can be checked without opening a window.
        const commands::State s = commands::state(c.editor, c.hasDiagram);
        EXPECT_EQ(s.simulationLabel, c.simulation);
        EXPECT_EQ(s.pauseLabel, c.pause);
        EXPECT_EQ(s.onlineLabel, c.online);
        EXPECT_EQ(s.canEdit, c.canEdit);
        EXPECT_EQ(s.duplicate, c.duplicate);
        EXPECT_EQ(s.simulationControls, c.simulationControls);
        EXPECT_EQ(s.documentCommands, c.documentCommands);
    }
    // Without a window the commands do nothing.
    commands::startOrStop(nullptr, nullptr);
    // The calls with null pointers have no result to compare; returning without a crash is the
    // whole check.
    commands::singleCycle(nullptr);
    commands::duplicate(nullptr, nullptr);
    running.stopSimulation();
    paused.stopSimulation();
}

TEST_F(AppCommandsTest, MenusAndTheirStatesFollowTheWindow) {
    ContentView& window = open(Examples::stairwell());
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, QStringList({"Datei", "Bearbeiten", "Ansicht", "Simulation"}));
    QStringList examples;
    for (QAction* entry : item(window, "Beispiele").menu()->actions()) examples << entry->text();
    EXPECT_EQ(examples, QStringList({"Treppenhauslicht", "Selbsthaltung mit Not-Aus", "Teilezähler mit Wochenschaltuhr",
                                     "Temperaturregelung (PI-Regler)", "Lauflicht mit Schieberegister"}));
    EXPECT_EQ(item(window, "Einzelzyklus").shortcut(), QKeySequence(Qt::Key_F10));

    // These two groups change sides: the edit items are enabled while editing and the simulation
    // items while simulating.
    const QStringList editItems = {"Ausschneiden", "Kopieren", "Einfügen", "Löschen", "Alles auswählen"};
    const QStringList simulationItems = {"Einzelzyklus", "Netzausfall / Netz ein"};
    const auto enabled = [&](const QStringList& texts) {
        for (const QString& text : texts)
            if (!item(window, text).isEnabled()) return false;
        return true;
    };
    // This is not the opposite of the helper above: it asks that not one of the items is enabled,
    // while a false result there may come from a single disabled item.
    const auto disabled = [&](const QStringList& texts) {
        for (const QString& text : texts)
            if (item(window, text).isEnabled()) return false;
        return true;
    };
    EditorModel& editor = window.editor();
    EXPECT_TRUE(enabled(editItems + QStringList{"Simulation starten", "Exportieren", "Drucken …"}));
    EXPECT_TRUE(disabled(simulationItems + QStringList{"Fortsetzen", "Duplizieren", "Rückgängig", "Wiederholen"}));
    editor.setSelection({window.diagram().blocks[0].id});
    EXPECT_TRUE(item(window, "Duplizieren").isEnabled());
    // Replacing the plan goes through the undo stack, so this one call is enough to enable undo.
    window.setDiagram(Examples::latch());
    EXPECT_TRUE(item(window, "Rückgängig").isEnabled());

    focusCanvas(window);
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(editor.simulating());
    // A block is selected again so that "Duplizieren" has what it needs apart from editing. Its
    // being disabled below is then due to the simulation and not to an empty selection.
    editor.setSelection({window.diagram().blocks[0].id});
    EXPECT_TRUE(enabled(simulationItems + QStringList{"Simulation beenden", "Pause"}));
    EXPECT_TRUE(disabled(editItems + QStringList{"Duplizieren", "Rückgängig"}));
    // With Alt added the same key pauses instead of ending the simulation, so the item that read
    // "Pause" must now be found as "Fortsetzen".
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(editor.running());
    EXPECT_TRUE(item(window, "Fortsetzen").isEnabled());
    item(window, "Simulation beenden").trigger();
    EXPECT_FALSE(editor.simulating());
    editor.setSelection({window.diagram().blocks[0].id});
    // Undo was disabled during the simulation but is available again here, so the simulation hid
    // the earlier step and did not discard it.
    EXPECT_TRUE(enabled(editItems + QStringList{"Duplizieren", "Rückgängig", "Simulation starten"}));

    // The inspector item names what it will do.
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    // One item serves both directions. Once the inspector is hidden it can be found only as
    // "Inspektor einblenden", and after it is triggered as "Inspektor ausblenden".
    EXPECT_FALSE(editor.showInspector());
    EXPECT_FALSE(window.inspector().isVisible());
    item(window, "Inspektor einblenden").trigger();
    EXPECT_TRUE(window.inspector().isVisible());
    EXPECT_TRUE(window.commands().action("Inspektor ausblenden"));
}

TEST_F(AppCommandsTest, ZoomItemsStepWithinTheRange) {
    ContentView& window = open();
    EditorModel& editor = window.editor();
    struct Case {
        const char* item;
        std::vector<double> zooms;  // after each choice, from 1.0
    };
    // Each step multiplies or divides by 1.2. The sixth step up gives 2.985984; the seventh would
    // be about 3.58 and is held at 3.0. Downwards the sixth gives 0.334898, and the seventh, about
    // 0.279, is held at 0.3. The repeated last value shows that a further step at the limit
    // changes nothing.
    const Case cases[] = {
        {"Vergrößern", {1.2, 1.44, 1.728, 2.0736, 2.48832, 2.985984, 3.0, 3.0}},
        {"Verkleinern", {0.833333, 0.694444, 0.578704, 0.482253, 0.401878, 0.334898, 0.3, 0.3}},
        {"Originalgröße", {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        editor.setZoom(1.0);
        for (double expected : c.zooms) {
            item(window, c.item).trigger();
            EXPECT_NEAR(editor.zoom(), expected, 1e-6);
        }
    }
    EXPECT_EQ(editor.zoom(), 1.0);
    item(window, "Vergrößern").trigger();
    item(window, "Vergrößern").trigger();
    // Two steps up have left the zoom at 1.44, so the key has something to reset.
    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(editor.zoom(), 1.0);
    // Both keys that carry "+", with and without Shift.
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    // One step from each key: 1.2 * 1.2 = 1.44. A key that did nothing would leave 1.2.
    EXPECT_NEAR(editor.zoom(), 1.44, 1e-9);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(editor.zoom(), 1.2, 1e-9);
}

// Two blocks joined by a wire, and a wire on to an unselected block: only the inner wire is
// copied; the copies land 32 right and down, selected, so a second choice copies the copies.
TEST_F(AppCommandsTest, DuplicateCopiesTheSelectionWithItsInnerWires) {
    DiagramBuilder plan;
    const Uuid in = plan.add(BlockKind::input, 1, 40, 40);
    const Uuid gate = plan.add(BlockKind::and_, 1, 160, 40);
    const Uuid out = plan.add(BlockKind::output, 1, 280, 40);
    plan.wire(in, 0, gate, 0).wire(gate, 0, out, 0);
    ContentView& window = open(plan.diagram());
    EditorModel& editor = window.editor();
    // A marker text: it must still be there at the end, which shows that duplicating does not go
    // through the system clipboard.
    QApplication::clipboard()->setText("unverändert");
    focusCanvas(window);

    editor.setSelection({in, gate});
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    const Diagram once = window.diagram();
    // Three blocks and two copies make 5. Of the two wires only the one from input to gate has
    // both ends selected, so one wire is added to make 3.
    ASSERT_EQ(once.blocks.size(), 5u);
    ASSERT_EQ(once.wires.size(), 3u);
    // Copies are appended in plan order, so the originals keep indices 0 to 2 and the new input
    // and gate follow at 3 and 4.
    const Block& newIn = once.blocks[3];
    const Block& newGate = once.blocks[4];
    EXPECT_EQ(std::pair(newIn.x, newIn.y), std::pair(72.0, 72.0));
    EXPECT_EQ(std::pair(newGate.x, newGate.y), std::pair(192.0, 72.0));
    // Number 1 is taken by the original gate, so the copy gets the next one.
    EXPECT_EQ(newGate.number, 2);
    EXPECT_EQ(once.wires[2].from, PinRef(newIn.id, 0));
    EXPECT_EQ(once.wires[2].to, PinRef(newGate.id, 0));
    EXPECT_EQ(editor.selection(), (std::set<Uuid>{newIn.id, newGate.id}));
    // Two blocks and a wire were added, yet they form one undo step.
    EXPECT_EQ(window.undoStack().count(), 1);

    // The selection now holds the copies, so these are moved on from 72 and 192 to 104 and 224.
    // The plan grows to 7 blocks and 4 wires.
    item(window, "Duplizieren").trigger();
    ASSERT_EQ(window.diagram().blocks.size(), 7u);
    EXPECT_EQ(window.diagram().wires.size(), 4u);
    EXPECT_EQ(window.diagram().blocks[5].x, 104);
    EXPECT_EQ(window.diagram().blocks[6].x, 224);
    EXPECT_EQ(window.undoStack().count(), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "unverändert");

    // A block whose numbers cannot be copied is not duplicated, and the earlier clip is not
    // pasted in its place.
    Diagram unwritable = window.diagram();
    // Index 2 is still the original output, the block that is selected below by its id. The count
    // must then stay at 7: a count of 9 would mean that the two blocks copied before had been
    // inserted again.
    unwritable.blocks[2].params["x"] = std::numeric_limits<double>::quiet_NaN();
    window.setDiagram(unwritable);
    editor.setSelection({out});
    item(window, "Duplizieren").trigger();
    EXPECT_EQ(window.diagram().blocks.size(), 7u);
}

// While paused each single cycle is one 10 ms step; with the supply off only the time moves.
TEST_F(AppCommandsTest, SingleCycleStepsThePausedSimulation) {
    ContentView& window = open(Examples::stairwell());
    EditorModel& editor = window.editor();
    focusCanvas(window);
    item(window, "Simulation starten").trigger();
    item(window, "Pause").trigger();
    ASSERT_FALSE(editor.running());
    const Simulator& sim = *editor.simCore();
    // The simulation may already have advanced between starting and pausing, so time, cycles and
    // frame are compared with these values and not with zero.
    const double start = sim.time();
    const std::int64_t cycles = sim.cycles();
    const std::int64_t frame = editor.frame();
    QTest::keyClick(&window, Qt::Key_F10);
    QTest::keyClick(&window, Qt::Key_F10);
    // Two presses of 10 ms each give 0.02 s, two cycles and two redraws.
    EXPECT_DOUBLE_EQ(sim.time() - start, 0.02);
    EXPECT_EQ(sim.cycles(), cycles + 2);
    EXPECT_EQ(editor.frame(), frame + 2);

    item(window, "Netzausfall / Netz ein").trigger();
    ASSERT_TRUE(sim.powerOff());
    item(window, "Einzelzyklus").trigger();
    // The third step brings the time to 0.03 s, but the cycle count stays at 2 above the start
    // because the supply is off. These are the last reads through the simulator reference, made
    // before the simulation is ended.
    EXPECT_DOUBLE_EQ(sim.time() - start, 0.03);
    EXPECT_EQ(sim.cycles(), cycles + 2);
    item(window, "Simulation beenden").trigger();
    // Without a simulation only the views redraw.
    const std::int64_t stopped = editor.frame();
    commands::singleCycle(&editor);
    EXPECT_EQ(editor.frame(), stopped + 1);
}

TEST_F(AppCommandsTest, EachExampleChoiceOpensANewUntitledWindow) {
    ContentView& window = open();
    item(window, "Treppenhauslicht").trigger();
    item(window, "Treppenhauslicht").trigger();
    // The window opened first is at index 0, and the two examples follow in the order they were
    // chosen.
    ASSERT_EQ(controller.windows().size(), 3u);
    const ContentView& first = *controller.windows()[1];
    const ContentView& second = *controller.windows()[2];
    for (const ContentView* opened : {&first, &second}) {
        EXPECT_EQ(opened->name(), "Unbenannt");
        EXPECT_FALSE(opened->url());
        EXPECT_FALSE(opened->isWindowModified());
        EXPECT_EQ(opened->diagram().blocks.size(), Examples::stairwell().blocks.size());
    }
    std::set<Uuid> both = ids(first.diagram());
    // A merge moves over only those ids that the target does not have yet. The union reaches twice
    // the block count only if the two windows have no id in common, so each choice must create
    // fresh ids.
    both.merge(ids(second.diagram()));
    EXPECT_EQ(both.size(), 2 * first.diagram().blocks.size());
    // The example opens beside the window it was chosen from and leaves that plan empty.
    EXPECT_TRUE(window.diagram().blocks.empty());
}

// A move and a wire undone and redone by key: the plan comes back, and the modified mark is off
// exactly at the saved state.
TEST_F(AppCommandsTest, UndoAndRedoKeysStepThroughTheEdits) {
    DiagramBuilder plan;
    const Uuid in = plan.add(BlockKind::input, 1, 40, 40);
    const Uuid out = plan.add(BlockKind::output, 1, 200, 40);
    ContentView& window = open(plan.diagram());
    // The new document has no file yet, so Ctrl+S below will ask for one. The answer has to be
    // waiting by then.
    dialogs.saveAnswers.push_back(file("plan.gatterbau"));
    focusCanvas(window);
    const Diagram original = window.diagram();
    window.editor().setSelection({in});
    ASSERT_TRUE(window.canvas().nudge(Qt::Key_Right, Qt::NoModifier));
    const Diagram moved = window.diagram();
    // Saving here puts the clean state in the middle of the history, after the move and before the
    // wire, so the modified mark can be checked on both sides of it.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(window.isWindowModified());
    Diagram wired = moved;
    ASSERT_TRUE(wired.connect(PinRef(in, 0), PinRef(out, 0)));
    window.setDiagram(wired);
    ASSERT_TRUE(window.isWindowModified());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const Diagram* plan;
        bool modified;
    };
    // The walk starts at the wired plan. One undo reaches the saved state and clears the mark; the
    // next goes behind it and sets the mark again. The two redo steps use different keys,
    // Ctrl+Shift+Z and Ctrl+Y, and both must work.
    const Step steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, &moved, false},
        {Qt::Key_Z, Qt::ControlModifier, &original, true},
        {Qt::Key_Z, Qt::ControlModifier, &original, true},  // nothing more to undo
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, &moved, false},
        {Qt::Key_Y, Qt::ControlModifier, &wired, true},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&window, step.key, step.modifiers);
        EXPECT_EQ(window.diagram(), *step.plan);
        EXPECT_EQ(window.isWindowModified(), step.modified);
    }
}

// "Sichern unter …" writes the chosen file and names the window after it; the file reads back
// as the same plan. Closing a changed window asks first; quitting closes every window.
TEST_F(AppCommandsTest, FileItemsSaveCloseAndQuit) {
    // The name holds two dots, so the window must drop only the last extension: "a.b.gatterbau"
    // becomes "a.b".
    const std::filesystem::path saved = file("a.b.gatterbau");
    // A QPointer becomes null when its object is destroyed, which is how the test can later tell
    // that closing really deleted the window.
    QPointer<ContentView> window = &open(Examples::counter());
    dialogs.saveAnswers.push_back(saved);
    item(*window, "Sichern unter …").trigger();
    EXPECT_EQ(window->name(), "a.b");
    // "[*]" is the place where Qt shows the modified mark; it stays in the title text whether or
    // not the mark is visible.
    EXPECT_TRUE(window->windowTitle().startsWith("a.b[*]"));
    EXPECT_EQ(loadDiagram(saved), window->diagram());
    const std::string text = readFile(saved);
    // The text is indented by two spaces and its keys are in alphabetical order, "author" first,
    // then "blocks", "title" and "wires".
    EXPECT_TRUE(text.starts_with("{\n  \"author\": ")) << text.substr(0, 40);
    EXPECT_LT(text.find("\"blocks\""), text.find("\"title\""));
    EXPECT_LT(text.find("\"title\""), text.find("\"wires\""));

    window->setDiagram(Examples::latch());
    // One answer for each of the two close attempts. Cancelling must leave the window open and the
    // file with the old plan; saving must write the new plan and then close.
    dialogs.unsavedAnswers = {Dialogs::Unsaved::cancel, Dialogs::Unsaved::save};
    item(*window, "Schließen").trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(loadDiagram(saved).blocks.size(), Examples::counter().blocks.size());
    item(*window, "Schließen").trigger();
    // Deleting the window is deferred to the event loop, which does not run here. Without sending
    // these events by hand the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(loadDiagram(saved).blocks.size(), Examples::latch().blocks.size());

    ContentView& changed = open(Examples::pi());
    open();
    changed.setDiagram(Examples::latch());
    // Forgets the questions asked earlier in this test, so that the list compared at the end holds
    // those of quitting alone.
    dialogs.unsavedAsked.clear();
    dialogs.unsavedAnswers = {Dialogs::Unsaved::discard};
    item(changed, "Beenden").trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.windows().empty());
    // Two windows were open but only one was changed, so exactly one question is expected and the
    // single queued answer is enough.
    EXPECT_EQ(dialogs.unsavedAsked, std::vector<QString>{"Unbenannt"});
}

// Keys typed into the inspector's fields edit the text, never the plan; the menu's edit items
// chosen there act on the field too.
TEST_F(AppCommandsTest, TextFieldsKeepTheirKeys) {
    Diagram plan = Examples::stairwell();
    plan.title = "Flur";
    ContentView& window = open(plan);
    EditorModel& editor = window.editor();
    auto* title = window.inspector().programInspector()->findChild<QLineEdit*>("title");
    ASSERT_TRUE(title);
    title->setFocus();
    ASSERT_TRUE(title->hasFocus());
    // The same key would select all blocks on the canvas. Here it must select the field's text and
    // leave the block selection empty.
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(title->selectedText(), "Flur");
    EXPECT_TRUE(editor.selection().empty());
    // End drops the text selection first, so Backspace removes only the last letter and "Flur"
    // becomes "Flu". The plan's title follows at once, without leaving the field.
    QTest::keyClick(title, Qt::Key_End);
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_EQ(window.diagram().title, "Flu");
    item(window, "Alles auswählen").trigger();
    item(window, "Löschen").trigger();
    EXPECT_EQ(title->text(), "");
    EXPECT_TRUE(editor.selection().empty());

    // Taken as a copy, since the edits below change the plan while the id is still needed.
    const Block block = window.diagram().blocks[0];
    editor.setSelection({block.id});
    QLineEdit* comment = nullptr;
    // Several text fields may be present, so the comment field is recognised by its placeholder
    // text.
    for (QLineEdit* field : window.inspector().blockInspector()->findChildren<QLineEdit*>())
        if (field->placeholderText() == "z. B. Taster Flur") comment = field;
    ASSERT_TRUE(comment);
    comment->setFocus();
    comment->selectAll();
    QTest::keyClicks(comment, "Taster");
    const std::size_t blocks = window.diagram().blocks.size();
    // Traced on "Taster": Backspace leaves "Taste", Home moves to the front, Delete leaves "aste",
    // and Ctrl+D changes neither the text nor the plan. The selected block survives keys that
    // would delete or duplicate it on the canvas.
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_Backspace, Qt::NoModifier), std::pair(Qt::Key_Home, Qt::NoModifier),
                                         std::pair(Qt::Key_Delete, Qt::NoModifier), std::pair(Qt::Key_D, Qt::ControlModifier)})
        QTest::keyClick(comment, key, modifiers);
    EXPECT_EQ(window.diagram().blocks.size(), blocks);
    EXPECT_EQ(editor.selection(), std::set<Uuid>{block.id});
    EXPECT_EQ(window.diagram().blocks[0].comment, "aste");
}


// Keys pressed on another control of the library or the inspector (the list, a check box) do
// not delete, cut, paste or duplicate blocks; on the canvas they do.
TEST_F(AppCommandsTest, BlockKeysStayWithTheSideColumns) {
    ContentView& window = open(Examples::stairwell());
    EditorModel& editor = window.editor();
    const std::size_t blocks = window.diagram().blocks.size();
    // A block stays selected throughout, so each key sent to the list would have something to act
    // on if it reached the plan.
    editor.setSelection({window.diagram().blocks[0].id});
    auto* list = window.library().findChild<QTreeView*>();
    ASSERT_TRUE(list);
    list->setFocus();
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_Delete, Qt::NoModifier), std::pair(Qt::Key_Backspace, Qt::NoModifier),
                                         std::pair(Qt::Key_D, Qt::ControlModifier), std::pair(Qt::Key_X, Qt::ControlModifier)})
        QTest::keyClick(list, key, modifiers);
    EXPECT_EQ(window.diagram().blocks.size(), blocks);
    window.canvas().setFocus();
    // The counter-check: the same selection and the Delete key now remove exactly one block, so
    // the keys above were held back by the focus and not by a lost selection.
    QTest::keyClick(&window.canvas(), Qt::Key_Delete);
    EXPECT_EQ(window.diagram().blocks.size(), blocks - 1);
}
}  // namespace
}  // namespace gatterbau
