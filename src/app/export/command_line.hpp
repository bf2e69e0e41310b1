#pragma once
// `Gatterbau --export IN OUT`: writes one file and ends, with no window and no display.

#include <optional>

// Nothing when the arguments ask for no export; otherwise the process's exit status. Creates its
// own application object, so call it before one exists.
std::optional<int> runExportMode(int argc, char* argv[]);
