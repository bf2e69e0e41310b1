#pragma once
// The menu bar of a document window: Datei (with Beispiele, Exportieren, Drucken), Bearbeiten
// (with Duplizieren), Ansicht (inspector and zoom) and Simulation. Each window has its own menu
// bar acting on its own models.

#include <string>

#include <QObject>
#include <QString>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"

class QAction;
class QWidget;

namespace gatterbau {

class ContentView;
class Dialogs;
class DocumentController;

namespace commands {

// Labels and enable rules as functions of the focused window's values; `editor` is null and
// `hasDiagram` false when no document window is focused.
struct State {
    QString simulationLabel;  // "Simulation starten" / "Simulation beenden"
    QString pauseLabel;       // "Pause" / "Fortsetzen"
    QString onlineLabel;      // "LOGO! online (Modbus) …" / "Online-Monitor schließen"
    bool canEdit = false;     // an editor that does not simulate
    bool duplicate = false;
    bool simulationControls = false;  // pause, single cycle, power
    bool documentCommands = false;    // exports, print, transfer, online, truth table
};
State state(const EditorModel* editor, bool hasDiagram);

// Start or stop; nothing without an editor or a plan.
void startOrStop(EditorModel* editor, const DiagramBinding* diagram);
// One 10 ms cycle of the open simulation (if any), then a redraw in every case.
void singleCycle(EditorModel* editor);
// Copies the selection with its inner wires and pastes it 32 points right and down as one change.
void duplicate(EditorModel* editor, const DiagramBinding* diagram);

// An export or print flow of save_flows.hpp.
using ExportFlow = void (*)(const Diagram&, const std::string&, Dialogs&, QWidget*);
// Runs `flow` on the window's plan and name as they are at the moment of the choice.
void exportFrom(ContentView& window, ExportFlow flow);

}  // namespace commands

class AppCommands final : public QObject {
    Q_OBJECT

public:
    AppCommands(ContentView& window, DocumentController& controller);

    // The action with this menu text (without "&"), for tests; null when there is none.
    QAction* action(const QString& text) const;

private:
    void update();

    ContentView& window_;
    DocumentController& controller_;
    // The items whose label or enable state follows the window's models.
    QAction* export_ = nullptr;  // the submenu's item
    QAction* print_ = nullptr;
    QAction* online_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* duplicate_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* selectAll_ = nullptr;
    QAction* inspector_ = nullptr;
    QAction* simulation_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* singleCycle_ = nullptr;
    QAction* power_ = nullptr;
};

}  // namespace gatterbau
