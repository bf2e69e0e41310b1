// Catalogue rows of the analog functions.

#include "model/catalog.hpp"
#include "util/number_text.hpp"

namespace gatterbau::catalog {

namespace {

KindInfo row(std::string title, std::string symbol, std::vector<PinSpec> inputs, PinSpec out,
             std::vector<ParamSpec> params, std::string help) {
    return {std::move(title), std::move(symbol), Category::analog, std::move(inputs),
            {std::move(out)}, std::move(params), std::nullopt, 0, std::move(help)};
}

// Thresholds, levels and limits are whole numbers.
ParamSpec whole(std::string key, std::string label, double min, double max, double initial) {
    return {std::move(key), std::move(label), ParamType::number(min, max, 0), initial};
}

// The rows with a "p" but no "A"/"B" carry the same "p" as gainOffset.
ParamSpec places() { return whole("p", "Nachkommastellen", 0, 3, 0); }

ParamSpec value(int n, double initial) {
    const std::string name = "V" + numberText(std::int64_t{n});
    return whole(name, name, -32768, 32767, initial);
}

}  // namespace

std::vector<KindInfo> analogRows() {
    const PinSpec q = digitalPin("Q");
    const PinSpec aq = analogPin("AQ");
    const PinSpec ax = analogPin("Ax");
    const PinSpec en = digitalPin("En");
    const ParamType operators = ParamType::choice({"+", "−", "×", "÷"});
    const ParamType priorities = ParamType::choice({"Niedrig", "Mittel", "Hoch"});

    std::vector<ParamSpec> muxParams;
    for (int n = 1; n <= 4; ++n) muxParams.push_back(value(n, 100 * n));
    muxParams.push_back(places());

    return {
        row("Analogschwellwertschalter", "A↗", {ax}, q,
            concat(gainOffset(), {whole("On", "Einschaltschwelle On", -20000, 20000, 500),
                                  whole("Off", "Ausschaltschwelle Off", -20000, 20000, 400)}),
            "On ≥ Off: Q = 1 bei Ax > On, Q = 0 bei Ax ≤ Off. On < Off: Q = 1 für On ≤ Ax < "
            "Off."),
        row("Analogwertdifferenzschalter", "AΔ", {ax}, q,
            concat(gainOffset(), {whole("On", "Einschaltschwelle On", -20000, 20000, 500),
                                  whole("dOff", "Differenz Δ", -20000, 20000, -100)}),
            "Wie der Schwellwertschalter mit Off = On + Δ."),
        row("Analogkomparator", "A⇄", {ax, analogPin("Ay")}, q,
            concat(gainOffset(), {whole("On", "Einschaltschwelle On", -20000, 20000, 100),
                                  whole("Off", "Ausschaltschwelle Off", -20000, 20000, 50)}),
            "Vergleicht die Differenz Ax − Ay mit den Schwellen On/Off."),
        row("Analogwertüberwachung", "A!", {en, ax}, q,
            concat(gainOffset(), {whole("d1", "Δ1 oberhalb", 0, 20000, 100),
                                  whole("d2", "Δ2 unterhalb", 0, 20000, 100)}),
            "Speichert bei En↑ den Wert Aen. Q = 1, wenn Ax außerhalb von Aen − Δ2 … Aen + Δ1 "
            "liegt."),
        row("Analogverstärker", "A▷", {ax}, aq, gainOffset(), "AQ = Ax × A + B."),
        row("Impulsdauermodulator", "PWM", {en, ax}, q,
            concat(gainOffset(), {whole("Min", "Minimum", -20000, 20000, 0),
                                  whole("Max", "Maximum", -20000, 20000, 1000),
                                  {"T", "Periodendauer T", ParamType::time(), 4}}),
            "Q = 1 für den Anteil (Ax − Min)/(Max − Min) jeder Periode T."),
        row("Analogarithmetik", "f(x)",
            {digitalPin("En", 1), analogPin("V1"), analogPin("V2"), analogPin("V3"),
             analogPin("V4")},
            aq,
            {value(1, 0),
             {"op1", "Operator 1", operators, 0},
             {"pr1", "Priorität 1", priorities, 2},
             value(2, 0),
             {"op2", "Operator 2", operators, 0},
             {"pr2", "Priorität 2", priorities, 1},
             value(3, 0),
             {"op3", "Operator 3", operators, 0},
             {"pr3", "Priorität 3", priorities, 0},
             value(4, 0),
             {"qen", "Bei En = 0", ParamType::choice({"AQ = 0", "letzten Wert halten"}), 0},
             places()},
            "V1 op1 V2 op2 V3 op3 V4, Priorität Hoch vor Mittel vor Niedrig. Fehler: ÷0 / "
            "Überlauf → 32767. V-Eingänge ersetzen die Parameter (wie Referenzen)."),
        row("Analogarithmetik-Fehlererkennung", "Err", {digitalPin("En", 1), digitalPin("R")}, q,
            {{"ref", "Arithmetikblock", ParamType::blockRef(), 0},
             {"err", "Fehler",
              ParamType::choice({"ZD (Division durch 0)", "OF (Überlauf)", "ZD/OF"}), 2},
             {"autoRst", "AutoRst", ParamType::toggle(), 0}},
            "Q = 1, wenn der referenzierte Arithmetikblock den gewählten Fehler meldet. Ohne "
            "AutoRst hält Q bis R."),
        row("Analogmultiplexer", "MUX",
            {en, digitalPin("S1"), digitalPin("S2"), analogPin("V1"), analogPin("V2"),
             analogPin("V3"), analogPin("V4")},
            aq, std::move(muxParams),
            "En = 0 → 0. Sonst S1 S2 = 00 → V1, 01 → V2, 10 → V3, 11 → V4. V-Eingänge "
            "ersetzen die Parameter."),
        // Own "A": a ramp's gain cannot be negative.
        row("Analogrampe", "⟋", {en, digitalPin("Sel"), digitalPin("St")}, aq,
            {whole("L1", "Level 1", -10000, 20000, 500),
             whole("L2", "Level 2", -10000, 20000, 1000),
             whole("MaxL", "Max. Ausgang MaxL", -10000, 20000, 1000),
             whole("StSp", "Start/Stop-Offset StSp", 0, 20000, 0),
             whole("Rate", "Rate (Schritte/s)", 1, 10000, 100),
             {"A", "Verstärkung A", ParamType::number(0, 10, 2), 1},
             whole("B", "Offset B", -10000, 10000, 0),
             places()},
            "En↑ fährt mit Rate von B + StSp auf Level 1 (Sel = 0) oder Level 2. St fährt "
            "geregelt herunter. AQ = (L − B) / A."),
        row("PI-Regler", "PI", {digitalPin("A/M", 1), digitalPin("R"), analogPin("PV")}, aq,
            concat({whole("SP", "Sollwert SP", -10000, 20000, 500),
                    whole("Mq", "Handwert Mq", 0, 1000, 0),
                    {"KC", "Verstärkung KC", ParamType::number(0, 99.99, 2), 1},
                    {"TI", "Integrationszeit TI", ParamType::time(), 30},
                    {"Dir", "Regelsinn", ParamType::choice({"+ (direkt)", "− (invers)"}), 0},
                    whole("Min", "Messbereich Min", -10000, 20000, 0),
                    whole("Max", "Messbereich Max", -10000, 20000, 1000)},
                   gainOffset()),
            "PI-Regler, Abtastzeit 500 ms. A/M = 0: Handbetrieb (AQ = Mq). R = 1: AQ = 0."),
        row("Analogfilter", "Fil", {ax}, aq,
            {{"Sn", "Anzahl Werte Sn", ParamType::choice({"8", "16", "32", "64", "128", "256"}),
              0}},
            "Gleitender Mittelwert über Sn Abtastungen."),
        row("Max/Min", "M↕", {en, digitalPin("S1"), ax}, aq,
            concat({{"Mode", "Modus",
                     ParamType::choice({"0: Min", "1: Max", "2: S1 wählt (0 = Min, 1 = Max)",
                                        "3: Aktueller Wert Ax"}),
                     1},
                    {"ERst", "Bei En = 0 zurücksetzen", ParamType::toggle(), 0},
                    places()},
                   retentive()),
            "Merkt sich bei En = 1 Minimum und Maximum von Ax und gibt sie je nach Modus aus."),
        row("Mittelwert", "x̄", {digitalPin("En", 1), digitalPin("R"), ax}, aq,
            concat({{"St", "Abtastzeit St", ParamType::time(), 10},
                    whole("Num", "Anzahl Abtastungen Sn", 1, 32767, 10),
                    places()},
                   retentive()),
            "Nimmt Sn Abtastungen gleichmäßig über St und gibt am Fensterende den Mittelwert "
            "aus. R = 1 → AQ = 0."),
    };
}

}  // namespace gatterbau::catalog
