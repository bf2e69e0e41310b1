#include "shell/app_commands.hpp"

#include "shell/content_view.hpp"

namespace gatterbau {

namespace commands {
State state(const EditorModel*, bool) { return {}; }
void startOrStop(EditorModel*, const DiagramBinding*) {}
void singleCycle(EditorModel*) {}
void duplicate(EditorModel*, const DiagramBinding*) {}
}  // namespace commands

AppCommands::AppCommands(ContentView& window, DocumentController& controller)
    : QObject(&window), window_(window), controller_(controller) {}
QAction* AppCommands::action(const QString&) const { return nullptr; }
void AppCommands::update() {}

}  // namespace gatterbau
