// Catalogue rows of the counters.

#include "model/catalog.hpp"

namespace gatterbau::catalog {

namespace {

KindInfo counter(std::string title, std::string symbol, std::vector<PinSpec> inputs,
                 std::vector<ParamSpec> params, std::string help) {
    // KindInfo is filled by position, so this order has to match its fields. The category and the
    // single output Q are the same for each counter and stand only here.
    return {std::move(title), std::move(symbol), Category::counters, std::move(inputs),
            {digitalPin("Q")}, std::move(params), std::nullopt, 0, std::move(help)};
}

// Switching thresholds "On"/"Off", whole numbers up to max.
std::vector<ParamSpec> thresholds(double max, double on, double off) {
    // max limits both entries, while on and off are only starting values: thresholds(9999, 9, 5)
    // gives On 9 and Off 5, each adjustable from 0 to 9999. Nothing here orders the two, so On may
    // also lie below Off.
    return {
        {"On", "Einschaltschwelle On", ParamType::number(0, max, 0), on},
        {"Off", "Ausschaltschwelle Off", ParamType::number(0, max, 0), off},
    };
}

}  // namespace

std::vector<KindInfo> counterRows() {
    const PinSpec r = digitalPin("R");
    // Wires and negations refer to an input by its index, so the order of the pins is part of
    // saved plans: swapping Cnt and Dir would move existing wires to the other signal.
    return {
        counter("Vor-/Rückwärtszähler", "+/−", {r, digitalPin("Cnt"), digitalPin("Dir")},
                concat(concat(thresholds(999999, 5, 0),
                              {{"Start", "Startwert", ParamType::number(0, 999999, 0), 0}}),
                       retentive()),
                "Zählt steigende Flanken an Cnt (Dir = 0 vorwärts, 1 rückwärts). R lädt den "
                "Startwert."),
        counter("Betriebsstundenzähler", "h", {r, digitalPin("En"), digitalPin("Ral")},
                {{"MI", "Wartungsintervall MI (h)", ParamType::number(0, 9999, 2), 0.01},
                 {"OT", "Gesamtbetriebszeit OT (h)", ParamType::number(0, 99999, 2), 0},
                 {"q0", "Q → 0 durch", ParamType::choice({"R", "R + En"}), 0}},
                "Zählt Betriebszeit bei En = 1. Q = 1, wenn die Restzeit MN abgelaufen ist. "
                "R↑ startet das Intervall neu, Ral↑ löscht alles."),
        counter("Schwellwertschalter", "fHz", {digitalPin("Fre")},
                concat(thresholds(9999, 9, 5), {{"G_T", "Torzeit G_T", ParamType::time(), 1}}),
                "Zählt Impulse an Fre je Torzeit G_T (fa) und schaltet mit Hysterese bzw. "
                "Fenster."),
    };
}

}  // namespace gatterbau::catalog
