// bausteine: the block catalogue as text, grouped by palette category.

#include <string>

#include "model/catalog.hpp"
#include "model/format.hpp"
#include "tool_table.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace gatterbau::mcp {

namespace {

const char* heading(Category category) {
    switch (category) {
        case Category::connectors: return "Konstanten & Klemmen";
        case Category::basic: return "Grundfunktionen";
        case Category::timers: return "Zeiten";
        case Category::counters: return "Zähler";
        case Category::analog: return "Analog";
        case Category::misc: return "Sonstiges";
    }
    return "";
}

std::string valueForm(const ParamType& type) {
    switch (type.kind) {
        case ParamType::Case::number: return Format::num(type.min, 0) + "…" + Format::num(type.max, 0);
        case ParamType::Case::choice: return joined(type.options, "/");
        case ParamType::Case::time: return "Zeit";
        case ParamType::Case::toggle: return "ja/nein";
        case ParamType::Case::days: return "Tage z.B. \"Mo,Di,Fr\"";
        case ParamType::Case::clock: return "HH:MM";
        case ParamType::Case::date: return "JJJJMMTT";
        case ParamType::Case::blockRef: return "B-Nummer";
    }
    return "";
}

std::string pins(const std::vector<PinSpec>& list, const char* unnamed) {
    std::vector<std::string> texts;
    for (const auto& pin : list)
        texts.push_back((pin.name.empty() ? unnamed : pin.name) + (pin.type == SignalType::analog ? "(A)" : ""));
    return joined(texts, ",");
}

std::string entry(BlockKind kind) {
    const KindInfo& row = info(kind);
    std::string out = "- " + std::string(rawValue(kind)) + " „" + row.title + "“";
    if (row.prefix && !row.prefix->empty())
        out += " Adresse " + *row.prefix + "1…" + *row.prefix + numberText(std::int64_t{row.maxNumber});
    if (!row.inputs.empty()) out += " | ein: " + pins(row.inputs, "in");
    if (!row.outputs.empty()) out += " | aus: " + pins(row.outputs, "");
    if (!row.params.empty()) {
        std::vector<std::string> params;
        for (const auto& param : row.params) params.push_back(param.key + "=" + valueForm(param.type));
        out += " | param: " + joined(params, "; ");
    }
    return out + "\n    " + row.help;
}

}  // namespace

Json bausteine(const Json& args) {
    const auto filter = str(args, "kategorie");
    const std::string wanted = filter ? lowercased(*filter) : std::string();
    std::string text;
    for (Category category : allCategories()) {
        if (filter && !lowercased(heading(category)).starts_with(wanted)) continue;
        if (!text.empty()) text += "\n\n";
        text += "## " + std::string(heading(category)) + "\n";
        bool first = true;
        for (BlockKind kind : allBlockKinds()) {
            if (info(kind).category != category) continue;
            text += (first ? "" : "\n") + entry(kind);
            first = false;
        }
    }
    return text;
}

}  // namespace gatterbau::mcp
