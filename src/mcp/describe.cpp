/*
 * Turns a plan into the German text the assistant reads. describe() collects finished lines for
 * the title, the counts, the blocks and the wires, and joins them only at the end. It gathers the
 * wired inputs before it lists the blocks, because blockLine() needs that set to name the inputs
 * still open. Parameter values pass through paramText(), which picks between a reference and a
 * value that valueText() formats by its type. The plan is only read, and everything a helper needs
 * comes in as an argument.
 */
#include "describe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "block_names.hpp"
#include "model/format.hpp"
#include "router/router.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::mcp {

namespace {

// Wire ends and negated indices come from the document and may lie outside the pin list.
std::string pinText(const Block& block, std::int64_t index, bool input) {
    const KindInfo& row = info(block.kind);
    const auto count = (input ? row.inputs : row.outputs).size();
    if (index >= 0 && static_cast<std::uint64_t>(index) < count)
        return pinName(block, static_cast<std::size_t>(index), input);
    // An index outside the pin list is shown counted from one, so 7 on a block with four inputs
    // reads 8 and -1 reads 0. A plain + 1 would overflow at the largest 64-bit index.
    return numberText(addSaturating(index, 1));
}

// A choice index nobody offers, written as a plain decimal number that keeps its point ("7.0",
// "100000.0"); only beyond 1e16 or below 1e-4 with an exponent ("1e+16").
std::string plainDecimal(double value) {
    if (!std::isfinite(value)) return numberText(value);
    const double size = std::fabs(value);
    // Zero needs its own test: it lies below 1e-4 and would otherwise be written with an exponent.
    const bool plain = size == 0 || (size >= 1e-4 && size < 1e16);
    // The error code of to_chars goes unread because the shortest form within these bounds needs
    // fewer than 30 characters.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   plain ? std::chars_format::fixed : std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    // Fixed notation writes 7 as "7", which becomes "7.0", while 2.5 stays as it is. The exponent
    // form is left alone, or "1e+16" would turn into "1e+16.0".
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string choiceText(double value, const std::vector<std::string>& options) {
    // The fraction is cut before the lookup: with three options 2.9 still picks the last one,
    // while 3.0 finds none and is printed as a number.
    const auto index = truncToInt64(value);
    if (index && *index >= 0 && static_cast<std::uint64_t>(*index) < options.size())
        return options[static_cast<std::size_t>(*index)];
    return plainDecimal(value);
}

// The value is a bit mask over Format::dayNames, lowest bit first: 5 (binary 101) names the first
// and third entries. Bits beyond the list are ignored.
std::string daysText(double value) {
    const auto mask = truncToInt64(value);
    if (!mask) return "?";
    std::vector<std::string> names;
    for (std::size_t bit = 0; bit < Format::dayNames.size(); ++bit)
        if ((*mask >> bit) & 1) names.emplace_back(Format::dayNames[bit]);
    return joined(names, ",");
}

std::string valueText(const Block& block, const ParamSpec& spec) {
    const double value = block.param(spec.key);
    switch (spec.type.kind) {
        case ParamType::Case::number:
        case ParamType::Case::date:
        case ParamType::Case::blockRef: return fmt(value);
        case ParamType::Case::choice: return choiceText(value, spec.type.options);
        case ParamType::Case::time: return Format::time(value);
        // Only exactly 0 counts as "nein"; 0.5 or -1 reads "ja".
        case ParamType::Case::toggle: return value == 0 ? "nein" : "ja";
        case ParamType::Case::days: return daysText(value);
        case ParamType::Case::clock: return value < 0 ? "--:--" : Format::clock(value);
    }
    // Reached only when the type matches none of the cases above.
    return fmt(value);
}

std::string blockLine(const LabelledBlock& entry, const std::unordered_set<PinRef>& wiredInputs) {
    const Block& block = *entry.block;
    const KindInfo& row = info(block.kind);
    std::string line = "  " + entry.label + "  " + std::string(rawValue(block.kind)) + " (" + row.title +
                       ") @ " + wholeText(block.x) + "," + wholeText(block.y);
    if (!block.comment.empty()) line += "  „" + block.comment + "“";
    if (const std::string params = paramText(block); !params.empty()) line += "  [" + params + "]";
    if (!block.negated.empty()) {
        std::vector<std::string> names;
        for (std::int64_t index : block.negated) names.push_back(pinText(block, index, true));
        line += "  negiert: " + joined(names, ",");
    }
    if (block.kind == BlockKind::messageText) line += "  Text: " + oneLine(block.text);

    std::vector<std::string> open;
    // Walks the pins the kind defines, so a wire ending at an index outside them closes none: with
    // three inputs and one wire to index 1, the first and third are listed.
    for (std::size_t i = 0; i < row.inputs.size(); ++i)
        if (!wiredInputs.contains(PinRef(block.id, static_cast<std::int64_t>(i))))
            open.push_back(pinName(block, i, true));
    if (!open.empty()) line += "  offen: " + joined(open, ",");
    return line;
}

}  // namespace

std::string paramText(const Block& block) {
    std::vector<std::string> items;
    for (const ParamSpec& spec : info(block.kind).params) {
        // A reference wins over the number stored under the same key, which is then not shown.
        if (const auto ref = block.refs.find(spec.key); ref != block.refs.end())
            items.push_back(spec.key + "=→" + functionBlockLabel(ref->second));
        else
            items.push_back(spec.key + "=" + valueText(block, spec));
    }
    return joined(items, " ");
}

std::string describe(const Diagram& diagram) {
    std::vector<std::string> lines;
    lines.push_back("Titel: " + (diagram.title.empty() ? std::string("–") : diagram.title) + "  Autor: " +
                    (diagram.author.empty() ? std::string("–") : diagram.author));
    lines.push_back(numberText(static_cast<std::int64_t>(diagram.blocks.size())) + " Bausteine, " +
                    numberText(static_cast<std::int64_t>(diagram.wires.size())) + " Verbindungen");
    lines.emplace_back();
    lines.emplace_back("Bausteine:");

    std::unordered_set<PinRef> wiredInputs;
    for (const Wire& wire : diagram.wires) wiredInputs.insert(wire.to);
    for (const LabelledBlock& entry : listingOrder(diagram)) lines.push_back(blockLine(entry, wiredInputs));

    lines.emplace_back();
    lines.emplace_back("Verbindungen (Ausgang → Eingang):");
    for (const Wire& wire : diagram.wires) {
        const Block* from = diagram.block(wire.from.block);
        const Block* to = diagram.block(wire.to.block);
        // Wire ends are looked up by id and may find no block; such a wire gets no line, though
        // the count at the top includes it.
        if (!from || !to) continue;
        lines.push_back("  " + from->label() + "." + pinText(*from, wire.from.pin, false) + " → " + to->label() +
                        "." + pinText(*to, wire.to.pin, true));
    }

    // The plan is routed only for this count; the routes themselves are dropped.
    const auto unrouted = Router::route(diagram, {}, {}).unrouted;
    if (unrouted > 0)
        lines.push_back("\nHinweis: " + numberText(unrouted) + " Leitung(en) überlappen (Werkzeug `anordnen`).");
    return joined(lines, "\n");
}

}  // namespace gatterbau::mcp
