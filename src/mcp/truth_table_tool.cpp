// The truth table of a plan file.

#include "tool_table.hpp"

namespace gatterbau::mcp {

Json wahrheitstabelle(const Json& args) { (void)path(args); throw Fehler("Werkzeug „wahrheitstabelle“ ist noch nicht verfügbar."); }

}  // namespace gatterbau::mcp
