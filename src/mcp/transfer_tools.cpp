// The ways of a plan to a real device: the keypad guide and the project file. Both only read
// the plan; what they write goes to "ziel", replaced atomically so a failed write keeps the old
// file, or into the pipe or device it names, unless that is one of the server's own channels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tool_table.hpp"
#include "transfer/java_serial.hpp"
#include "transfer/logo_eingabe.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_export.hpp"
#include "util/bytes.hpp"
#include "util/file_io.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {

namespace {

constexpr std::string_view kKarte =
    "SD-Karte: Das Programmformat auf der Karte ist von Siemens nicht offengelegt; Gatterbau kann die Karte "
    "nicht direkt beschreiben.\nWeg: Plan einmal am Display eingeben (Anleitung unten), dann Hauptmenü „Card“ "
    "▸ „Save Prog -> Card“. Auf weiteren LOGO!: „Card“ ▸ „Load Prog <- Card“.\n";
constexpr std::string_view kLan =
    "LAN/WLAN: Der Programm-Download der LOGO! 8 läuft über ein nicht offengelegtes, verschlüsseltes "
    "Siemens-Protokoll (Port 10005) – nur LOGO!Soft Comfort kann ihn. Die LOGO! hat nur Ethernet (WLAN über "
    "Client-Adapter/Router). Ohne LOGO!Soft bleibt die Eingabe am Display:\n\n";

// Writes `bytes` to the path "ziel" names, "~" expanded and no extension added; returns the
// path written.
std::string writeTarget(const std::string& ziel, std::string_view bytes) {
    const std::string target = expandedPath(ziel, "ziel");
    writeExport(target, bytes);
    return target;
}

}  // namespace

Json logoUebertragen(const Json& args) {
    const Diagram diagram = load(path(args));
    std::string text = LogoEingabe::markdown(LogoEingabe::erstellen(diagram), diagram.title);
    const auto weg = str(args, "weg");
    if (weg == "karte") text.insert(0, kKarte);
    else if (weg == "lan") text.insert(0, kLan);

    const auto ziel = str(args, "ziel");
    if (!ziel) return text;
    return text + "\n\nGespeichert: " + writeTarget(*ziel, text);
}

Json lscExportieren(const Json& args) {
    const Diagram diagram = load(path(args));
    lsc::Ergebnis ergebnis;
    try {
        ergebnis = lsc::exportieren(diagram);
    } catch (const lsc::FormatFehler& error) {
        throw Fehler(error.description);
    } catch (const java_serial::ParseError& error) {
        throw Fehler(error.description);
    }
    // Read only now: a missing target still fails after the export was made, and nothing is written.
    const std::string ziel = need(args, "ziel");
    const std::string_view bytes = asText(ergebnis.data);
    std::string answer = "Exportiert: " + writeTarget(ziel, bytes) + " (" +
                         numberText(static_cast<std::int64_t>(bytes.size())) + " Bytes)";
    if (!ergebnis.warnungen.empty()) answer += "\nHinweise:\n- " + joined(ergebnis.warnungen, "\n- ");
    return answer;
}

}  // namespace gatterbau::mcp
