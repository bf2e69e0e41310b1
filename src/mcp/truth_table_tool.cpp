// The truth table of a plan file: every combination of its digital inputs held from power-on,
// printed at each instant an output changes, or at the one instant "nach" picks.

#include <cstdint>
#include <string>
#include <vector>

#include "model/format.hpp"
#include "sim/wahrheitstabelle.hpp"
#include "tool_table.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {

namespace {

// The last instant not later than `nach` (a nanosecond of slack for "2,5" against 2.5000000001),
// else 0, also for a NaN that compares with nothing.
double chosenInstant(const std::vector<double>& zeitpunkte, double nach) {
    for (auto t = zeitpunkte.rbegin(); t != zeitpunkte.rend(); ++t)
        if (nach + 1e-9 >= *t) return *t;
    return 0;
}

template <typename T>
std::string count(const std::vector<T>& list) {
    return numberText(static_cast<std::int64_t>(list.size()));
}

}  // namespace

Json wahrheitstabelle(const Json& args) {
    const Diagram diagram = load(path(args));
    Wahrheitstabelle table;
    try {
        table = Wahrheitstabelle::berechnen(diagram);
    } catch (const Wahrheitstabelle::Fehler& error) {
        throw Fehler(error.description);
    }

    std::vector<std::string> times;
    times.reserve(table.zeitpunkte.size());
    for (const double t : table.zeitpunkte) times.push_back(Format::time(t));
    std::string text = count(table.eingaenge) + " Eingänge, " + count(table.zeilen) +
                       " Kombinationen, je ab Netz-Ein gehalten. Zeitpunkte: " + joined(times, ", ");

    const auto section = [&](double t) { text += "\n\n== nach " + Format::time(t) + " ==\n" + table.text(t); };
    if (const auto nach = num(args, "nach")) {
        section(chosenInstant(table.zeitpunkte, *nach));
    } else {
        for (const double t : table.zeitpunkte) section(t);
    }
    return text;
}

}  // namespace gatterbau::mcp
