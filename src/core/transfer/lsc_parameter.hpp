#pragma once
// Block parameters into a project's block objects: durations into timer objects, numbers into
// their fields, and the settings each kind keeps its own way. What cannot be placed comes back
// as the list of its catalogue keys, for the export's warning.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/document.hpp"
#include "transfer/java_serial.hpp"
#include "transfer/lsc_graph.hpp"

namespace gatterbau::lsc {

// Parameter key -> dotted path below the parameter object.
using Felder = std::vector<std::pair<std::string_view, std::string_view>>;

// Timer objects of the timed kinds.
const std::map<BlockKind, Felder>& timerFelder();
// Number fields; "A" is written as gain × 100.
const std::map<BlockKind, Felder>& zahlFelder();

// A date YYYYMMDD as the project's yearly timer keeps it: month × 256 + day, the year apart.
struct ProjektDatum {
    std::int64_t monatTag = 0;
    std::int64_t jahr = 0;
};
inline ProjektDatum projektDatum(std::int64_t yyyymmdd) {
    return {(yyyymmdd / 100 % 100) * 256 + yyyymmdd % 100, yyyymmdd / 10000};
}

// A message text of the project: 6 lines of 32 character cells each.
inline constexpr int meldezeilen = 6;
inline constexpr int zeilenzeichen = 32;

// A message text as the project stores it: placeholders ({TIME}, {B001} ...) removed, at most
// `meldezeilen` lines of at most `zeilenzeichen` characters.
std::vector<std::string> messageLines(std::string_view text);

// Writes the block's parameters into its block object (the figure copy's "fBlock") and
// rebuilds the figure's parameter text. Objects passing `shared` are never changed. Returns the
// kind's parameter keys that were not transferred, in catalogue order.
std::vector<std::string> applyParameters(Graph& graph, const gatterbau::Block& block, Instance* blockObject,
                                         Instance* figure, const SharedTest& shared);

// The text under the block figure ("ParameterTextFigure" sub-figures) from the block's own
// parameters, for the kinds whose text is known; other kinds keep the template's text.
void updateParameterText(Graph& graph, const gatterbau::Block& block, Instance& figure);

}  // namespace gatterbau::lsc
