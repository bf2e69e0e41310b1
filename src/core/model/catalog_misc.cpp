// Catalogue rows of the relays, message text, softkey and shift register.

#include "model/catalog.hpp"

namespace gatterbau::catalog {

namespace {

// Every misc kind has the single digital output "Q".
KindInfo row(std::string title, std::string symbol, std::vector<PinSpec> inputs,
             std::vector<ParamSpec> params, std::string help) {
    // The braces fill KindInfo by position. The strings and lists come in by value and are moved
    // on, so a row's temporaries are not copied on the way in.
    return {std::move(title), std::move(symbol), Category::misc, std::move(inputs),
            {digitalPin("Q")}, std::move(params), std::nullopt, 0, std::move(help)};
}

}  // namespace

// New blocks take over the initial values given here, and saved plans hold parameters under their
// keys. Renaming a key such as ackReq would cut old plans off from their value: it stays in the
// block under the old name, and the new key falls back to its initial value.
std::vector<KindInfo> miscRows() {
    // A key has meaning only within its kind: prio is a choice of two for the relay but a number
    // from 0 to 127 for the message text. Choices and toggles start from a number too, because a
    // block stores each parameter as a double.
    return {
        row("Selbsthalterelais", "RS", {digitalPin("S"), digitalPin("R")}, retentive(),
            "S setzt Q, R setzt zurück. R hat Vorrang."),
        row("Stromstoßrelais", "", {digitalPin("Trg"), digitalPin("S"), digitalPin("R")},
            concat({{"prio", "Vorrang",
                     ParamType::choice({"RS (R hat Vorrang)", "SR (S hat Vorrang)"}), 0}},
                   retentive()),
            "Trg↑ schaltet Q um (nur bei S = R = 0). S setzt, R setzt zurück; bei S = R = 1 "
            "entscheidet der Vorrang."),
        row("Meldetext", "✉", {digitalPin("En")},
            {{"prio", "Priorität", ParamType::number(0, 127, 0), 0},
             {"ackReq", "Quittierung (Ack)", ParamType::toggle(), 0},
             {"tick", "Laufschrift",
              ParamType::choice({"Aus", "Zeichenweise (C-C)", "Zeilenweise (L-L)"}), 0},
             {"tickT", "Laufzeit je Schritt", ParamType::time(), 0.5}},
            "Zeigt bei En↑ den Text im Display. Platzhalter: {B001}, {AI1}, {I1}, {Q1}, "
            "{TIME}, {DATE}. Mit Ack bleibt die Meldung bis zur Quittierung."),
        row("Softkey", "SK", {digitalPin("En")},
            concat({{"type", "Typ", ParamType::choice({"Schalter", "Taster (ein Zyklus)"}), 0},
                    {"state", "Startzustand Ein", ParamType::toggle(), 0}},
                   retentive()),
            "Schalter: Q = En ∧ Softkey. Taster: Q = 1 für einen Zyklus beim Betätigen."),
        row("Schieberegister", "SR",
            {digitalPin("In"), digitalPin("Trg"), digitalPin("Dir"), digitalPin("R")},
            concat({{"reg", "Register", ParamType::number(1, 4, 0), 1},
                    {"out", "Ausgabebit S", ParamType::number(1, 8, 0), 8}},
                   retentive()),
            "Trg↑ schiebt In ins Register: Dir = 0 aufwärts (S.1 ← In), Dir = 1 abwärts "
            "(S.8 ← In). R↑ löscht."),
    };
}

}  // namespace gatterbau::catalog
