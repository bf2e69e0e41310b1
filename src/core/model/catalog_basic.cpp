// Catalogue rows of the logic gates.

#include "model/catalog.hpp"

namespace gatterbau::catalog {

namespace {

KindInfo gate(std::string title, std::string symbol, std::vector<PinSpec> inputs,
              std::string help) {
    return {std::move(title), std::move(symbol), Category::basic, std::move(inputs),
            {digitalPin("Q")}, {}, std::nullopt, 0, std::move(help)};
}

std::vector<PinSpec> fourInputs(double idle) {
    return {digitalPin("1", idle), digitalPin("2", idle), digitalPin("3", idle),
            digitalPin("4", idle)};
}

}  // namespace

std::vector<KindInfo> basicRows() {
    // Shared input lists: open inputs of AND-like gates read 1, of OR-like gates 0.
    const std::vector<PinSpec> andInputs = fourInputs(1);
    const std::vector<PinSpec> orInputs = fourInputs(0);
    return {
        gate("UND", "&", andInputs, "Q = 1, wenn alle Eingänge 1 sind. Offene Eingänge = 1."),
        gate("UND mit Flankenauswertung", "&↑", andInputs,
             "Q = 1 für einen Zyklus, wenn alle Eingänge 1 werden und im vorigen Zyklus "
             "mindestens einer 0 war."),
        gate("NAND", "&", andInputs, "Q = 0 nur, wenn alle Eingänge 1 sind."),
        gate("NAND mit Flankenauswertung", "&↓", andInputs,
             "Q = 1 für einen Zyklus, wenn mindestens ein Eingang 0 wird und vorher alle 1 "
             "waren."),
        gate("ODER", "≥1", orInputs,
             "Q = 1, wenn mindestens ein Eingang 1 ist. Offene Eingänge = 0."),
        gate("NOR", "≥1", orInputs, "Q = 1 nur, wenn alle Eingänge 0 sind."),
        gate("XOR", "=1", {digitalPin("1"), digitalPin("2")},
             "Q = 1, wenn die Eingänge verschieden sind."),
        gate("NICHT", "1", {digitalPin("1", 1)}, "Invertiert den Eingang."),
    };
}

}  // namespace gatterbau::catalog
