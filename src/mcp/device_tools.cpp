// Reading and writing a device over Modbus TCP, and the virtual device on this computer.

#include "tool_table.hpp"

namespace gatterbau::mcp {

Json logoLesen(const Json&, Session&) { throw Fehler("Werkzeug „logo_lesen“ ist noch nicht verfügbar."); }
Json logoSchreiben(const Json&, Session&) { throw Fehler("Werkzeug „logo_schreiben“ ist noch nicht verfügbar."); }
Json virtuelleLogo(const Json&, Session&) { throw Fehler("Werkzeug „virtuelle_logo“ ist noch nicht verfügbar."); }

}  // namespace gatterbau::mcp
