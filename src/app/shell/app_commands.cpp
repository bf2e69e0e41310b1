/*
 * Builds the menu bar of a plan window and keeps the labels and enabled states that depend on the
 * editor up to date. The constructor creates the actions and ties them to the controller, the
 * window, its editor model or its canvas. Change signals of the editor and the undo stack then
 * lead to update(), which takes most of its values from commands::state. Most edit items act on a
 * focused text field first and on the canvas only when there is none. A key filter on the
 * application keeps their shortcuts from reaching the plan while the user types.
 */
#include "shell/app_commands.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QUndoStack>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "canvas/diagram_canvas.hpp"
#include "examples/examples.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "shell/save_flows.hpp"
#include "shell/zoom.hpp"

namespace gatterbau {

namespace commands {

// A null editor is allowed and gives the labels of an idle window with editing and simulation
// controls off. hasDiagram affects only the document commands.
State state(const EditorModel* editor, bool hasDiagram) {
    const bool simulating = editor != nullptr && editor->simulating();
    State s;
    s.simulationLabel = simulating ? QStringLiteral("Simulation beenden") : QStringLiteral("Simulation starten");
    // Outside a run this reads "Fortsetzen", even when no simulation exists; the item is disabled
    // then.
    s.pauseLabel = editor != nullptr && editor->running() ? QStringLiteral("Pause") : QStringLiteral("Fortsetzen");
    s.onlineLabel = editor != nullptr && editor->showOnline() ? QStringLiteral("Online-Monitor schließen")
                                                              : QStringLiteral("LOGO! online (Modbus) …");
    s.canEdit = editor != nullptr && !simulating;
    // canEdit is true only with an editor, so the short circuit also guards the pointer.
    s.duplicate = s.canEdit && !editor->selection().empty();
    s.simulationControls = simulating;
    s.documentCommands = hasDiagram;
    return s;
}

// The plan is read from the binding only on a start, and it is the plan as it stands at that
// moment. A null binding blocks stopping as well.
void startOrStop(EditorModel* editor, const DiagramBinding* diagram) {
    if (editor == nullptr || diagram == nullptr) return;
    if (!editor->simulating())
        editor->startSimulation(diagram->get());
    else
        editor->stopSimulation();
}

void singleCycle(EditorModel* editor) {
    // Only null is checked here; outside a simulation it is update() that keeps the menu item
    // disabled.
    if (editor != nullptr) editor->stepCycles(1);
}

void duplicate(EditorModel* editor, const DiagramBinding* diagram) {
    // The plan stays as it is during a simulation, as with the canvas's own edits.
    if (editor == nullptr || diagram == nullptr || editor->simulating()) return;
    // The editor works on a copy, and the binding is set once, only when duplicate() reports
    // success. Otherwise the document is not touched.
    Diagram copy = diagram->get();
    if (editor->duplicate(copy, DiagramCanvas::pasteOffset)) diagram->set(std::move(copy));
}

// All export flows and printing share one signature, so this helper serves each of them; the
// window is passed last.
void exportFrom(ContentView& window, ExportFlow flow) {
    flow(window.diagram(), window.name(), window.dialogs(), &window);
}

}  // namespace commands

namespace {

// A menu text shows "&" only when it is doubled; a single one marks the mnemonic.
QString menuText(const QString& text) {
    // replace() changes its string in place, hence the copy. "Ein & Aus" becomes "Ein && Aus".
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// `shown` is a label as the menu holds it: every label is set through menuText.
QAction* findAction(const QList<QAction*>& actions, const QString& shown) {
    // Searches depth first and returns the first match in menu order, so of two items with the
    // same label only the earlier one can be found. The item that opens a submenu is compared
    // before the submenu's own items.
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        if (action->text() == shown) return action;
        if (QMenu* menu = action->menu())
            if (QAction* found = findAction(menu->actions(), shown)) return found;
    }
    return nullptr;
}

enum class TextEdit { cut, copy, paste, selectAll, del };

// QTextEdit and QPlainTextEdit; their cut and paste heed the read-only flag themselves.
template <class Editor>
void runTextEdit(Editor& editor, TextEdit edit) {
    switch (edit) {
    case TextEdit::cut: editor.cut(); break;
    case TextEdit::copy: editor.copy(); break;
    case TextEdit::paste: editor.paste(); break;
    case TextEdit::selectAll: editor.selectAll(); break;
    case TextEdit::del: {
        // A text cursor edits the document directly and does not heed the editor's read-only flag,
        // so it is checked here.
        if (editor.isReadOnly()) break;
        // textCursor() returns a copy. Its edits reach the document at once, but the editor's own
        // cursor follows only through setTextCursor() below.
        QTextCursor cursor = editor.textCursor();
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        else
            cursor.deleteChar();
        editor.setTextCursor(cursor);
        break;
    }
    }
}

void runLineEdit(QLineEdit& line, TextEdit edit) {
    // QLineEdit's cut, paste and del ignore the read-only flag themselves.
    const bool writable = !line.isReadOnly();
    switch (edit) {
    case TextEdit::cut:
        if (writable) line.cut();
        break;
    // Copying and selecting change no text, so they also run in a read-only field.
    case TextEdit::copy: line.copy(); break;
    case TextEdit::paste:
        if (writable) line.paste();
        break;
    case TextEdit::selectAll: line.selectAll(); break;
    case TextEdit::del:
        if (writable) line.del();
        break;
    }
}

// The text field that has the focus (a spin box's and an editable combo box's line edit
// included), or null when the focus is elsewhere.
QWidget* textField(QWidget* focus) {
    // Spin and combo boxes keep the focus themselves and pass keys to their line edit.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return spin->findChild<QLineEdit*>();
    // A combo box that is not editable has no line edit and gives null, so it does not count as a
    // text field.
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();
    // qobject_cast passes null through, so a missing focus ends up at the null below.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

// Runs `edit` on the focused text field; false when there is none.
bool editText(QWidget* focus, TextEdit edit) {
    QWidget* field = textField(focus);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        runLineEdit(*line, edit);
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(field)) {
        runTextEdit(*text, edit);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        runTextEdit(*plain, edit);
        return true;
    }
    return false;
}

// Hands the keys of the edit items to a focused text field of the window. Qt already does so for
// the standard sequences of a writable line edit, but not for Ctrl+D, Ctrl+Y or a read-only
// field: there the menu's shortcut would edit the plan while the user types. The keys that
// change the plan's blocks stay with any other control of the library and the inspector too: a
// Delete pressed on a check box must not delete blocks.
class TextKeys final : public QObject {
public:
    TextKeys(ContentView& window, std::vector<QAction*> actions, std::vector<QAction*> blockActions, QObject* parent)
        : QObject(parent), window_(window), actions_(std::move(actions)), blockActions_(std::move(blockActions)) {
        // The filter sits on the application and sees the events of every object in every window,
        // hence the quick exits at the top of eventFilter. QObject removes it when this object is
        // destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event to the focused widget before it looks for a matching shortcut. If it
        // is accepted, the key arrives as an ordinary key press instead.
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets of other windows, separate dialogs included, are left alone.
        if (widget == nullptr || widget->window() != &window_) return false;
        const std::vector<QAction*>* kept = nullptr;
        // Text fields are tested first because they can sit in the two columns as well: a line
        // edit in the inspector keeps the keys of all the edit items, a check box next to it only
        // those of the block actions.
        if (textField(widget) != nullptr)
            kept = &actions_;
        else if (inColumn(window_.library(), widget) || inColumn(window_.inspector(), widget))
            kept = &blockActions_;
        if (kept == nullptr) return false;
        // The combination holds the modifiers too, so Ctrl+Z and Ctrl+Shift+Z stay distinct.
        // ShortcutOverride events are key events, which the cast relies on.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        // The shortcuts are read from the actions on each key press, so a key added to an edit
        // item is covered without a change here. Whether the action is enabled plays no part.
        for (const QAction* action : *kept)
            for (const QKeySequence& key : action->shortcuts())
                if (key == pressed) {
                    // Accepting tells Qt not to treat the key as a shortcut; returning true alone
                    // would only stop the event.
                    event->accept();
                    return true;
                }
        return false;
    }

private:
    static bool inColumn(const QWidget& column, const QWidget* widget) {
        // isAncestorOf() does not count the widget itself, so the column is compared separately.
        return widget == &column || column.isAncestorOf(widget);
    }

    ContentView& window_;
    // The actions belong to their menus; these are plain pointers and are not deleted here.
    std::vector<QAction*> actions_;
    std::vector<QAction*> blockActions_;
};

}  // namespace

// The window is the parent and deletes this object with itself. The controller is held by
// reference and must outlive it.
AppCommands::AppCommands(ContentView& window, DocumentController& controller)
    : QObject(&window), window_(window), controller_(controller) {
    // Creates an item and returns it, so that those update() needs can be stored. The menu owns
    // the action. Of several keys the first is the one shown in the menu.
    const auto add = [this](QMenu* menu, const QString& text, std::initializer_list<QKeySequence> keys,
                            std::function<void()> run) {
        QAction* action = menu->addAction(menuText(text));
        action->setShortcuts(QList<QKeySequence>(keys));
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    // The edit items act on a focused text field, otherwise on the canvas.
    const auto textOrCanvas = [this](TextEdit edit, void (DiagramCanvas::*onCanvas)()) {
        // The inner lambda outlives the constructor, so it captures by value. The focus is looked
        // up when the item is triggered, not when the menu is built.
        return [this, edit, onCanvas] {
            if (!editText(window_.focusWidget(), edit)) (window_.canvas().*onCanvas)();
        };
    };
    // `next` maps the current zoom to the new one and is applied to the value at the time of the
    // click.
    const auto setZoom = [this](double (*next)(double)) {
        return [this, next] { window_.editor().setZoom(next(window_.editor().zoom())); };
    };
    QMenuBar* bar = window_.menuBar();

    QMenu* file = bar->addMenu(menuText(QStringLiteral("Datei")));
    add(file, QStringLiteral("Neu"), {QKeySequence(Qt::CTRL | Qt::Key_N)}, [this] { controller_.newDocument(); });
    add(file, QStringLiteral("Öffnen …"), {QKeySequence(Qt::CTRL | Qt::Key_O)},
        [this] { controller_.openWithDialog(&window_); });
    QMenu* examples = file->addMenu(menuText(QStringLiteral("Beispiele")));
    for (const Examples::Entry& entry : Examples::all()) {
        const QString name = QString::fromStdString(entry.name);
        // The build function is copied into the lambda and runs on each choice, so every new
        // document gets a freshly built plan.
        add(examples, name, {}, [this, build = entry.build] { controller_.newDocument(build()); });
    }
    file->addSeparator();
    add(file, QStringLiteral("Schließen"), {QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { window_.close(); });
    add(file, QStringLiteral("Sichern"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { window_.save(); });
    add(file, QStringLiteral("Sichern unter …"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        [this] { window_.saveAs(); });
    file->addSeparator();
    QMenu* exports = file->addMenu(menuText(QStringLiteral("Exportieren")));
    // The action that stands for the submenu is kept, because disabling it closes off all exports
    // at once.
    export_ = exports->menuAction();
    const auto exportWith = [this](commands::ExportFlow flow) {
        return [this, flow] { commands::exportFrom(window_, flow); };
    };
    add(exports, QStringLiteral("Als PDF …"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        exportWith(&Exporter::exportPDF));
    add(exports, QStringLiteral("Als Bild (PNG) …"), {}, exportWith(&Exporter::exportPNG));
    add(exports, QStringLiteral("Parameterliste (CSV) …"), {}, exportWith(&Exporter::exportCSV));
    add(exports, QStringLiteral("LOGO!Soft Comfort (.lsc) …"), {}, exportWith(&Exporter::exportLSC));
    print_ = add(file, QStringLiteral("Drucken …"), {QKeySequence(Qt::CTRL | Qt::Key_P)}, exportWith(&Exporter::print));
    file->addSeparator();
    add(file, QStringLiteral("Auf LOGO! übertragen …"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        [this] { window_.editor().setShowLogo(true); });
    online_ = add(file, QStringLiteral("LOGO! online (Modbus) …"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)},
                  [this] { window_.editor().setShowOnline(!window_.editor().showOnline()); });
    file->addSeparator();
    add(file, QStringLiteral("Beenden"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] { controller_.closeAll(); });

    QMenu* edit = bar->addMenu(menuText(QStringLiteral("Bearbeiten")));
    // Undo and redo do not go through textOrCanvas: from the menu they work on the plan's undo
    // stack wherever the focus is.
    undo_ = add(edit, QStringLiteral("Rückgängig"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                [this] { window_.undoStack().undo(); });
    redo_ = add(edit, QStringLiteral("Wiederholen"),
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                [this] { window_.undoStack().redo(); });
    edit->addSeparator();
    cut_ = add(edit, QStringLiteral("Ausschneiden"), {QKeySequence(Qt::CTRL | Qt::Key_X)},
               textOrCanvas(TextEdit::cut, &DiagramCanvas::cut));
    copy_ = add(edit, QStringLiteral("Kopieren"), {QKeySequence(Qt::CTRL | Qt::Key_C)},
                textOrCanvas(TextEdit::copy, &DiagramCanvas::copy));
    paste_ = add(edit, QStringLiteral("Einfügen"), {QKeySequence(Qt::CTRL | Qt::Key_V)},
                 textOrCanvas(TextEdit::paste, &DiagramCanvas::paste));
    duplicate_ = add(edit, QStringLiteral("Duplizieren"), {QKeySequence(Qt::CTRL | Qt::Key_D)}, [this] {
        // The binding lives only for this call, which is enough because duplicate() uses the
        // pointer while it runs and does not keep it.
        const DiagramBinding binding = window_.binding();
        commands::duplicate(&window_.editor(), &binding);
    });
    delete_ = add(edit, QStringLiteral("Löschen"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
                  textOrCanvas(TextEdit::del, &DiagramCanvas::deleteSelection));
    edit->addSeparator();
    selectAll_ = add(edit, QStringLiteral("Alles auswählen"), {QKeySequence(Qt::CTRL | Qt::Key_A)},
                     textOrCanvas(TextEdit::selectAll, &DiagramCanvas::selectAll));
    // This must come after the eight edit actions are created, since their pointers are copied
    // here. Undo, redo and copy are missing from the second list, so from a check box in the
    // inspector those keys still reach the plan. `this` owns the filter.
    new TextKeys(window_, {undo_, redo_, cut_, copy_, paste_, duplicate_, delete_, selectAll_},
                 {cut_, paste_, duplicate_, delete_, selectAll_}, this);

    QMenu* view = bar->addMenu(menuText(QStringLiteral("Ansicht")));
    // This label, like those of the online, simulation and pause items, is a first value that
    // update() replaces at the end of the constructor.
    inspector_ = add(view, QStringLiteral("Inspektor ausblenden"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
                     [this] { window_.editor().setShowInspector(!window_.editor().showInspector()); });
    view->addSeparator();
    add(view, QStringLiteral("Vergrößern"),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, setZoom(&zoom::in));
    add(view, QStringLiteral("Verkleinern"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, setZoom(&zoom::out));
    add(view, QStringLiteral("Originalgröße"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
        [this] { window_.editor().setZoom(1.0); });

    QMenu* simulation = bar->addMenu(menuText(QStringLiteral("Simulation")));
    simulation_ = add(simulation, QStringLiteral("Simulation starten"), {QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] {
        const DiagramBinding binding = window_.binding();
        commands::startOrStop(&window_.editor(), &binding);
    });
    pause_ = add(simulation, QStringLiteral("Fortsetzen"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)},
                 [this] { window_.editor().setRunning(!window_.editor().running()); });
    singleCycle_ = add(simulation, QStringLiteral("Einzelzyklus"), {QKeySequence(Qt::Key_F10)},
                       [this] { commands::singleCycle(&window_.editor()); });
    power_ = add(simulation, QStringLiteral("Netzausfall / Netz ein"), {}, [this] { window_.editor().togglePower(); });
    simulation->addSeparator();
    add(simulation, QStringLiteral("Wahrheitstabelle …"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        [this] { window_.editor().setShowTruthTable(true); });

    EditorModel& editor = window_.editor();
    // The braced list needs one common type, so a signal with another signature has to be
    // connected on its own, like the two of the undo stack below.
    for (auto changed : {&EditorModel::simulatingChanged, &EditorModel::runningChanged, &EditorModel::selectionChanged,
                         &EditorModel::showInspectorChanged, &EditorModel::showOnlineChanged})
        connect(&editor, changed, this, &AppCommands::update);
    connect(&window_.undoStack(), &QUndoStack::canUndoChanged, this, &AppCommands::update);
    connect(&window_.undoStack(), &QUndoStack::canRedoChanged, this, &AppCommands::update);
    // Sets labels and flags before any signal has fired. It has to stay last, because update()
    // uses the stored actions without a null check.
    update();
}

// `text` is the label as shown at the moment, with a single "&". While a simulation runs,
// "Simulation beenden" finds the item and "Simulation starten" gives null.
QAction* AppCommands::action(const QString& text) const {
    return findAction(window_.menuBar()->actions(), menuText(text));
}

void AppCommands::update() {
    const EditorModel& editor = window_.editor();
    // A window counts as having a plan here, so export and print stay enabled, during a simulation
    // too.
    const commands::State s = commands::state(&editor, true);
    export_->setEnabled(s.documentCommands);
    print_->setEnabled(s.documentCommands);
    // During a simulation both stay off even when the stack holds steps, so the plan cannot change
    // under the running simulation from here.
    undo_->setEnabled(s.canEdit && window_.undoStack().canUndo());
    redo_->setEnabled(s.canEdit && window_.undoStack().canRedo());
    for (QAction* action : {cut_, copy_, paste_, delete_, selectAll_}) action->setEnabled(s.canEdit);
    duplicate_->setEnabled(s.duplicate);
    // New labels go through menuText as well, or action() would no longer find a label with "&" in
    // it.
    inspector_->setText(menuText(editor.showInspector() ? QStringLiteral("Inspektor ausblenden")
                                                        : QStringLiteral("Inspektor einblenden")));
    online_->setText(menuText(s.onlineLabel));
    simulation_->setText(menuText(s.simulationLabel));
    pause_->setText(menuText(s.pauseLabel));
    for (QAction* action : {pause_, singleCycle_, power_}) action->setEnabled(s.simulationControls);
}

}  // namespace gatterbau
