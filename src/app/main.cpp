// Gatterbau: the desktop editor and simulator.

#include "export/command_line.hpp"
#include "shell/application.hpp"

int main(int argc, char* argv[]) {
    // The export mode must decide the platform before any application object exists.
    if (auto status = runExportMode(argc, argv)) return *status;
    return runEditor(argc, argv);
}
