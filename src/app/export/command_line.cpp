#include "export/command_line.hpp"

std::optional<int> runExportMode(int, char*[]) { return std::nullopt; }
