/*
 * Builds the table of tools the server offers, pairing each name with a German description, a JSON
 * Schema for its arguments and the function that runs it. Small helpers return schema fragments as
 * JSON values, obj nests them into an object schema, and makeTools appends the finished entries in
 * order. Functions that take only arguments are wrapped to fit the common Run signature, while
 * those that need state between calls receive the Session directly. Handlers such as simulieren
 * look their arguments up by key themselves, so a property renamed here must be renamed in its
 * handler too.
 */
#include "tool_table.hpp"

#include <utility>

#include "device_tools.hpp"
#include "modbus/logo_defaults.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {

// Both are defined here because the header only forward-declares VirtuelleLogo. Destroying the
// unique_ptr needs the complete type, which the include of virtuelle_logo.hpp provides; defaulting
// them in the header would break files that see only the declaration.
Session::Session() = default;
Session::~Session() = default;

namespace {

Json type(const char* name) { return Json{{"type", name}}; }

Json described(const char* name, const char* description) {
    return Json{{"type", name}, {"description", description}};
}

Json listOf(Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; }

// Builds on the overload above and adds the description to the array itself, not to its items.
Json listOf(Json items, const char* description) {
    Json list = listOf(std::move(items));
    list["description"] = description;
    return list;
}

// The values become the JSON array under "enum", so oneOf({"start", "stopp"}) gives {"type":
// "string", "enum": ["start", "stopp"]}.
Json oneOf(std::vector<std::string> values) {
    return Json{{"type", "string"}, {"enum", std::move(values)}};
}

// A tool that needs nothing but its arguments.
Run plain(Json (*tool)(const Json&)) {
    // Captures the function pointer by value, so the Run stays valid after plain returns; the
    // session is accepted and ignored.
    return [tool](const Json& args, Session&) { return tool(args); };
}

// The host is held as a std::string so that + joins it with the literals around it. Address and
// port come from the constants, which keeps the description in step with them.
std::string logoLesenText() {
    const std::string host = kLogoWerksadresse;
    return "Liest eine echte LOGO! 8 (ab 8.FS4, Modbus TCP freigegeben) oder die simulierte LOGO! online: "
           "Eingänge I, Ausgänge Q, Merker M, AI/AQ/AM. adresse = IP (\"" +
           host + "\", \"" + host + ":" + numberText(std::int64_t{kLogoModbusPort}) +
           "\") oder \"virtuell\". Optional operanden: [\"V2.3\", \"VW10\"] zusätzlich lesen.";
}

}  // namespace

Json fileProperty() {
    return described("string", "Pfad zur .gatterbau-Datei (~ erlaubt, Endung wird ergänzt)");
}

// Always writes "required". Taking the names as a vector of strings keeps it an array even for a
// single name: {"datei"} becomes ["datei"].
Json obj(Json properties, std::vector<std::string> required) {
    return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

std::vector<Tool> makeTools() {
    const Json file = fileProperty();
    std::vector<Tool> tools;
    // Takes its parts by value and moves them into the entry, so temporaries are not copied. The
    // shared `file` schema is const and is copied into each entry that uses it.
    const auto add = [&](std::string name, std::string desc, Json schema, Run run) {
        tools.push_back({std::move(name), std::move(desc), std::move(schema), std::move(run)});
    };

    // Spelled out instead of using obj, because no argument is required and the "required" member
    // is left out. The doubled braces around kategorie matter: with one pair fewer, the properties
    // would become an array of a name and a schema instead of an object.
    add("bausteine",
        "Katalog aller LOGO!-8-Bausteinarten mit Eingängen, Ausgängen und Parametern (Schlüssel, Typ, "
        "Startwert). Zuerst lesen, um die richtigen `art`- und Parameternamen zu kennen.",
        Json{{"type", "object"},
             {"properties",
              {{"kategorie", described("string", "Optional: Konstanten & Klemmen, Grundfunktionen, Zeiten, "
                                                 "Zähler, Analog, Sonstiges")}}}},
        plain(bausteine));

    // The bounds of beispiel match the five examples listed in the description; adding an example
    // means changing both.
    add("plan_neu",
        "Legt einen neuen leeren Schaltplan an (oder kopiert ein Beispiel 1–5: Treppenhauslicht, "
        "Selbsthaltung mit Not-Aus, Teilezähler mit Wochenschaltuhr, PI-Temperaturregelung, Lauflicht). "
        "Überschreibt nur mit ueberschreiben=true.",
        obj({{"datei", file},
             {"titel", type("string")},
             {"autor", type("string")},
             {"beispiel", {{"type", "integer"}, {"minimum", 1}, {"maximum", 5}}},
             {"ueberschreiben", type("boolean")}},
            {"datei"}),
        plain(planNeu));

    add("plan_lesen",
        "Liest einen Schaltplan als Text: alle Bausteine (Bezeichnung, Art, Beschriftung, Position, "
        "Parameter, negierte und offene Eingänge) und alle Verbindungen.",
        obj({{"datei", file}}, {"datei"}),
        plain(planLesen));

    // `nach` is a number of seconds here, whereas in verbinden and trennen the same name is a text
    // naming an input.
    add("wahrheitstabelle",
        "Wahrheitstabelle des Plans: jede Kombination der digitalen Eingänge (I, NI, C, F) ab Netz-Ein "
        "gehalten, Ausgänge/Merker (Q, NQ, M) zu jedem Zeitpunkt, an dem sich ein Ausgang ändert (ergibt "
        "sich aus den Zeiten im Plan). Ohne `nach` die Liste der Zeitpunkte und die Tabelle für jeden; mit "
        "`nach` (Sekunden) nur die Tabelle zu diesem Zeitpunkt. Höchstens 10 Eingänge.",
        obj({{"datei", file}, {"nach", type("number")}}, {"datei"}),
        plain(wahrheitstabelle));

    add("plan_beschriften", "Setzt Titel und/oder Autor des Plans (erscheinen im Schriftfeld des PDF).",
        obj({{"datei", file}, {"titel", type("string")}, {"autor", type("string")}}, {"datei"}),
        plain(planBeschriften));

    // Two levels of required names: the call needs the file and the list, each list item only its
    // art. One call can therefore place several blocks, each with its own optional fields.
    add("baustein_setzen",
        "Setzt einen oder mehrere Bausteine. art = Bausteinart aus `bausteine` (z.B. input, output, and, "
        "onDelay) oder Kurzform I/Q/AI/M. Ohne x/y wird automatisch platziert. Liefert die vergebenen "
        "Bezeichnungen (I1, B001 …). Parameter: {\"T\": \"3s\"}, Wochentage \"Mo,Di\", Uhrzeit \"06:30\", "
        "Auswahl per Text oder Index, Referenz \"B003\".",
        obj({{"datei", file},
             {"bausteine",
              listOf(obj({{"art", type("string")},
                          {"nummer", described("integer", "Adresse für Klemmen (I3 → 3) bzw. B-Nummer")},
                          {"x", type("number")},
                          {"y", type("number")},
                          {"beschriftung", described("string", "Kommentar über dem Baustein")},
                          {"parameter", type("object")},
                          {"text", described("string", "Meldetext ({I1}, {B001}, {TIME} …)")},
                          {"negiert", listOf(type("string"), "Eingänge, die negiert werden")}},
                         {"art"}))}},
            {"datei", "bausteine"}),
        plain(bausteinSetzen));

    // Changes one block per call, so its fields stand beside datei instead of in a list.
    add("baustein_aendern",
        "Ändert einen Baustein: Beschriftung, Parameter, Meldetext, Position, Nummer/Adresse, negierte "
        "Eingänge (negiert ersetzt die Liste).",
        obj({{"datei", file},
             {"baustein", described("string", "B001, I1, Q2, Beschriftung oder ID")},
             {"beschriftung", type("string")},
             {"parameter", type("object")},
             {"text", type("string")},
             {"x", type("number")},
             {"y", type("number")},
             {"nummer", type("integer")},
             {"negiert", listOf(type("string"))}},
            {"datei", "baustein"}),
        plain(bausteinAendern));

    // bausteine is a list of names here, not of objects as in baustein_setzen.
    add("baustein_loeschen", "Löscht Bausteine samt ihrer Leitungen.",
        obj({{"datei", file}, {"bausteine", listOf(type("string"))}}, {"datei", "bausteine"}),
        plain(bausteinLoeschen));

    add("verbinden",
        "Zieht Leitungen von Ausgängen zu Eingängen. von: \"I1\" oder \"B001.Q\"; nach: \"B002.Trg\", "
        "\"B002.2\" (Nummer ab 1) oder \"Q1\". Ein Eingang hat nur eine Quelle (alte Leitung wird "
        "ersetzt); ein Ausgang darf viele Eingänge speisen.",
        obj({{"datei", file},
             {"verbindungen", listOf(obj({{"von", type("string")}, {"nach", type("string")}}, {"von", "nach"}))}},
            {"datei", "verbindungen"}),
        plain(verbinden));

    // The input alone identifies the line, since an input has only one source; verbinden needs
    // both ends.
    add("trennen", "Entfernt die Leitung an einem Eingang (nach: \"B002.Trg\").",
        obj({{"datei", file}, {"nach", type("string")}}, {"datei", "nach"}),
        plain(trennen));

    add("anordnen",
        "Ordnet alle Bausteine automatisch von links (Eingänge) nach rechts (Ausgänge) an, damit die "
        "Leitungen sauber verlegt werden. Gut nach dem Aufbau eines Plans.",
        obj({{"datei", file}}, {"datei"}),
        plain(anordnen));

    add("ansehen", "Zeigt den Schaltplan als Bild (so wie in der App, mit verlegten Leitungen).",
        obj({{"datei", file}, {"groesse", described("integer", "max. Kantenlänge in Pixeln, Standard 1600")}},
            {"datei"}),
        plain(ansehen));

    add("exportieren",
        "Exportiert den Plan als PDF (Plan + Schriftfeld + Parameter-/Klemmenliste), PNG oder CSV "
        "(Parameterliste). Die Endung von `ziel` bestimmt das Format.",
        obj({{"datei", file}, {"ziel", type("string")}}, {"datei", "ziel"}),
        plain(exportieren));

    // The schema says only that each step is an object, so the description is where a caller
    // learns its keys. applyStep handles them in a fixed order whatever their order in the call:
    // {"warte": 2, "setze": {"I1": 1}} sets I1 first, then waits 2 s. A step without a positive
    // warte runs a single cycle. If uhr cannot be read, the run starts at the current time without
    // an error.
    add("simulieren",
        "Simuliert den Plan wie der LOGO!-Zyklus (10 ms). ablauf ist eine Liste von Schritten, je Schritt: "
        "setze {\"I1\":1, \"AI1\":500}, frequenz {\"I3\":20}, softkey {\"B004\":true}, quittiere \"B005\", "
        "netz false/true, warte Sekunden. Nach jedem Schritt werden die beobachteten Werte gemeldet "
        "(Standard: alle Ausgänge/Merker; Taster also selbst wieder auf 0 setzen). uhr = Startzeit "
        "\"2026-10-29 06:00\" für Schaltuhren.",
        obj({{"datei", file},
             {"ablauf", listOf(type("object"))},
             {"beobachte", listOf(type("string"))},
             {"uhr", type("string")}},
            {"datei"}),
        plain(simulieren));

    // All three ways return the keypad guide; karte and lan only put an explanation in front of
    // it. A missing weg acts like display.
    add("logo_uebertragen",
        "Übertragung auf eine echte LOGO! 8. weg=display (Standard): Schritt-für-Schritt-Tastenanleitung "
        "zur Eingabe am Gerätedisplay nach Siemens-Handbuch, inkl. Parameter, Blocknummern-Zuordnung Plan "
        "→ LOGO! und Warnungen. weg=karte: Weg über die microSD-Karte. weg=lan: was über LAN/WLAN geht. "
        "Mit ziel (.txt/.md) wird die Anleitung zusätzlich gespeichert.",
        obj({{"datei", file}, {"weg", oneOf({"display", "karte", "lan"})}, {"ziel", type("string")}},
            {"datei"}),
        plain(logoUebertragen));

    // ziel is required here but optional in logo_uebertragen, because the project goes to a file
    // and the answer holds only its path, size and warnings.
    add("lsc_exportieren",
        "Exportiert den Plan als LOGO!Soft-Comfort-Projekt (.lsc), das LOGO!Soft öffnet (und dann per LAN "
        "auf die LOGO! überträgt). Meldet, was nicht übertragen werden konnte (z. B. Bausteine ohne "
        "Vorlage, Parameter).",
        obj({{"datei", file}, {"ziel", described("string", "Zieldatei .lsc")}}, {"datei", "ziel"}),
        plain(lscExportieren));

    // Passed without plain, because the address "virtuell" refers to the device kept in the
    // session.
    add("logo_lesen", logoLesenText(),
        obj({{"adresse", type("string")}, {"port", type("integer")}, {"operanden", listOf(type("string"))}},
            {"adresse"}),
        logoLesen);

    // The keys of werte are operand names chosen by the caller, so the schema gives an example
    // instead of listing properties.
    add("logo_schreiben",
        "Schreibt per Modbus TCP in eine LOGO! (echt oder \"virtuell\"): Q, M, V (0/1), AQ, AM, VW (Zahl). "
        "I und AI sind nur lesbar. Achtung: an einer echten Anlage schaltet das echte Lasten – nur auf "
        "ausdrücklichen Wunsch.",
        obj({{"adresse", type("string")},
             {"port", type("integer")},
             {"werte", described("object", "{\"M1\": 1, \"AM3\": 250}")}},
            {"adresse", "werte"}),
        logoSchreiben);

    // Only aktion is required, since the other arguments depend on it: datei and port belong to
    // start, eingaenge to eingang. The schema does not express this, so the description does.
    add("virtuelle_logo",
        "Simulierte LOGO! 8 auf diesem Rechner: rechnet einen Plan in Echtzeit und antwortet per Modbus TCP "
        "wie eine echte (zum Testen ohne Hardware). aktion=start {datei, port (Standard " +
            numberText(std::int64_t{kVirtuellPort}) +
            ")}, eingang {eingaenge: {\"I1\":1, \"AI1\":500}} setzt Klemmen, stopp. Danach "
            "logo_lesen/logo_schreiben mit adresse \"virtuell\".",
        obj({{"aktion", oneOf({"start", "eingang", "stopp"})},
             {"datei", file},
             {"port", type("integer")},
             {"eingaenge", type("object")}},
            {"aktion"}),
        virtuelleLogo);

    // Takes the session so that the started program can be remembered there and reaped later.
    add("oeffnen",
        "Öffnet den Plan in der Gatterbau-App, damit der Nutzer ihn sieht. Gespeicherte Änderungen der "
        "Werkzeuge lädt die App beim Öffnen.",
        obj({{"datei", file}}, {"datei"}),
        oeffnen);

    return tools;
}

}  // namespace gatterbau::mcp
