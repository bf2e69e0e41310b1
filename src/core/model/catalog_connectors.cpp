// Catalogue rows of the terminals and constants.

#include "model/catalog.hpp"

namespace gatterbau::catalog {

namespace {

std::vector<ParamSpec> simulationMode() {
    return {
        {"mode", "Simulation",
         ParamType::choice({"Schalter", "Taster (Schließer)", "Taster (Öffner)", "Frequenz",
                            "Schalter (Öffner)"}),
         0},
        {"freq", "Frequenz (Hz)", ParamType::number(0, 5000, 0), 10},
    };
}

KindInfo source(std::string title, std::string symbol, PinSpec out, std::string prefix,
                int maxNumber, std::string help, std::vector<ParamSpec> params = {}) {
    return {std::move(title), std::move(symbol), Category::connectors, {}, {std::move(out)},
            std::move(params), std::move(prefix), maxNumber, std::move(help)};
}

// A sink passes its unnamed input on as its output.
KindInfo sink(std::string title, std::string symbol, SignalType type, std::string prefix,
              int maxNumber, std::string help) {
    PinSpec in{"", type, 0};
    PinSpec out{type == SignalType::digital ? "Q" : "AQ", type, 0};
    return {std::move(title), std::move(symbol), Category::connectors, {in}, {out},
            {}, std::move(prefix), maxNumber, std::move(help)};
}

}  // namespace

std::vector<KindInfo> connectorRows() {
    const PinSpec q = digitalPin("Q");
    const PinSpec aq = analogPin("AQ");
    using S = SignalType;
    std::vector<KindInfo> rows = {
        source("Eingang", "I", q, "I", 24,
               "Digitaler Eingang. In der Simulation per Klick schaltbar.", simulationMode()),
        source("Analogeingang", "AI", aq, "AI", 8,
               "Analogeingang 0 … 1000. In der Simulation per Schieberegler."),
        sink("Ausgang", "Q", S::digital, "Q", 20,
             "Digitaler Ausgang. Sein Zustand kann an anderen Blöcken weiterverwendet werden."),
        sink("Analogausgang", "AQ", S::analog, "AQ", 8, "Analogausgang 0 … 1000."),
        sink("Merker", "M", S::digital, "M", 64,
             "Merker (Ausgang mit einem Zyklus Verzögerung). M8 = Anlaufmerker, "
             "M25/M28/M29 = Displaybeleuchtung weiß/amber/rot."),
        sink("Analogmerker", "AM", S::analog, "AM", 64,
             "Analogmerker – speichert einen Analogwert."),
        source("Cursortaste", "C", q, "C", 4, "Cursortasten ▲ ► ▼ ◄ des LOGO!-Displays."),
        source("Funktionstaste", "F", q, "F", 4, "Funktionstasten F1 … F4 des LOGO! TDE."),
        source("Schieberegisterbit", "S", q, "S", 32,
               "Liest ein Bit S1.1 … S4.8 eines Schieberegisters.",
               {{"reg", "Register", ParamType::number(1, 4, 0), 1},
                {"bit", "Bit", ParamType::number(1, 8, 0), 1}}),
        source("Pegel hi", "hi", q, "", 0, "Konstanter Pegel 1."),
        source("Pegel lo", "lo", q, "", 0, "Konstanter Pegel 0."),
    };
    KindInfo open = sink("Offene Klemme", "x", S::digital, "X", 64,
                         "Schließt einen nicht benötigten Ausgang ab.");
    open.outputs.clear();
    rows.push_back(std::move(open));
    rows.push_back(source("Netzwerkeingang", "NI", q, "NI", 64,
                          "Digitaler Netzwerkeingang (in der Simulation wie ein Eingang).",
                          simulationMode()));
    rows.push_back(source("Analoger Netzwerkeingang", "NAI", aq, "NAI", 32,
                          "Analoger Netzwerkeingang (in der Simulation per Schieberegler)."));
    rows.push_back(sink("Netzwerkausgang", "NQ", S::digital, "NQ", 64,
                        "Digitaler Netzwerkausgang."));
    rows.push_back(sink("Analoger Netzwerkausgang", "NAQ", S::analog, "NAQ", 16,
                        "Analoger Netzwerkausgang."));
    return rows;
}

}  // namespace gatterbau::catalog
