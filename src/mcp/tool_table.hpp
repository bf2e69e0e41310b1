#pragma once
// The 20 tools the server offers, in the order tools/list gives them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "desktop_bridge.hpp"

namespace gatterbau {
class VirtuelleLogo;
}

namespace gatterbau::mcp {

// What lives between calls: the virtual device a tool started and the desktop programs opened
// for the user. The server owns one and hands it to every tool.
struct Session {
    std::unique_ptr<VirtuelleLogo> virtuell;
    StartedPrograms gestartet;

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// A text (most tools) or a list of content objects (pictures); throws Fehler.
using Run = std::function<Json(const Json& args, Session& session)>;

struct Tool {
    std::string name;
    std::string desc;
    Json schema;
    Run run;
};

// The shared schema of "datei".
Json fileProperty();
// {"type": "object", "properties": p, "required": r}.
Json obj(Json properties, std::vector<std::string> required);
std::vector<Tool> makeTools();

// Each returns its answer text; `ansehen` a list with one picture.
Json bausteine(const Json& args);
Json planNeu(const Json& args);
Json planLesen(const Json& args);
Json planBeschriften(const Json& args);
Json bausteinSetzen(const Json& args);
Json bausteinAendern(const Json& args);
Json bausteinLoeschen(const Json& args);
Json verbinden(const Json& args);
Json trennen(const Json& args);
Json anordnen(const Json& args);
Json simulieren(const Json& args);
Json wahrheitstabelle(const Json& args);
Json logoUebertragen(const Json& args);
Json lscExportieren(const Json& args);
Json ansehen(const Json& args);
Json exportieren(const Json& args);
// The device tools share the session's virtual device.
Json logoLesen(const Json& args, Session& session);
Json logoSchreiben(const Json& args, Session& session);
Json virtuelleLogo(const Json& args, Session& session);
// Remembers the started desktop program in the session, to reap it later.
Json oeffnen(const Json& args, Session& session);

}  // namespace gatterbau::mcp
