// The ways of a plan to a real device: the keypad guide and the project file.

#include "tool_table.hpp"

namespace gatterbau::mcp {

Json logoUebertragen(const Json& args) { (void)path(args); throw Fehler("Werkzeug „logo_uebertragen“ ist noch nicht verfügbar."); }
Json lscExportieren(const Json& args) { (void)path(args); throw Fehler("Werkzeug „lsc_exportieren“ ist noch nicht verfügbar."); }

}  // namespace gatterbau::mcp
