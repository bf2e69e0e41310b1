// The simulation script of a plan file: steps, waits and the values observed after each.

#include "tool_table.hpp"

namespace gatterbau::mcp {

Json simulieren(const Json& args) { (void)path(args); throw Fehler("Werkzeug „simulieren“ ist noch nicht verfügbar."); }

}  // namespace gatterbau::mcp
