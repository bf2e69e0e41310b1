/*
 * Writes a diagram's blocks as a table with one row per block. csv() takes the rows from
 * listingOrder() and gets the parameter column from paramText(), which formats each value through
 * valueText() by the type in its ParamSpec. Parameters are stored as doubles, so the formatters
 * for choices, days, dates and block references convert to an integer first and show "?" when that
 * fails.
 */
#include "export/csv.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/format.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace Exporter {

using namespace gatterbau;

namespace {

// Spreadsheet programs recognise UTF-8 by these three bytes; without them umlauts may come out
// garbled.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "Block;Funktion;Parameter;Kommentar";
constexpr std::string_view kSeparator = " · ";
constexpr std::string_view kDash = "–";
// Values no integer holds (NaN, infinities, 1e300) only reach a document by other means.
constexpr std::string_view kUnknown = "?";

std::string choiceText(double value, const std::vector<std::string>& options) {
    const auto index = truncToInt64(value);
    // Negative values are sorted out before the cast to unsigned, which would turn them into huge
    // indices.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= options.size())
        return std::string(kUnknown);
    return options[static_cast<std::size_t>(*index)];
}

std::string daysText(double value) {
    const auto mask = truncToInt64(value);
    if (!mask) return std::string(kUnknown);
    std::string text;
    for (std::size_t bit = 0; bit < Format::dayNames.size(); ++bit) {
        if (bit > 0) text += ' ';
        // Bit 0 is the first entry of dayNames. A mask of 31 shows the first five names and a dash
        // for each later day.
        text += ((*mask >> bit) & 1) ? Format::dayNames[bit] : kDash;
    }
    return text;
}

// YYYYMMDD as DD.MM.YYYY; the parts are cut with C's remainder, as the device's tools print them.
std::string dateText(double value) {
    const auto n = truncToInt64(value);
    if (!n) return std::string(kUnknown);
    // 20240516 gives 16, then 202405 % 100 = 5 padded to "05", then 2024: "16.05.2024".
    return paddedText(*n % 100, 2) + "." + paddedText(*n / 100 % 100, 2) + "." + paddedText(*n / 10000, 4);
}

std::string blockRefText(double value) {
    // Written as a negated comparison so that NaN counts as no reference, like zero and negative
    // values.
    if (!(value > 0)) return std::string(kDash);
    const auto n = truncToInt64(value);
    return n ? functionBlockLabel(*n) : std::string(kUnknown);
}

std::string valueText(const Block& block, const ParamSpec& spec) {
    const double value = block.param(spec.key);
    switch (spec.type.kind) {
        case ParamType::Case::number: return fixedText(value, spec.type.decimals);
        case ParamType::Case::choice: return choiceText(value, spec.type.options);
        case ParamType::Case::time: return Format::time(value);
        case ParamType::Case::toggle: return value == 0 ? "nein" : "ja";
        case ParamType::Case::days: return daysText(value);
        // A negative value stands for a switching time that is not set.
        case ParamType::Case::clock: return value < 0 ? "--:--" : Format::clock(value);
        case ParamType::Case::date: return dateText(value);
        case ParamType::Case::blockRef: return blockRefText(value);
    }
    return std::string(kUnknown);
}

void appendQuoted(std::string& out, std::string_view field) {
    out += '"';
    for (char c : field) {
        // A quote inside a field is doubled, so a"b becomes "a""b" and does not end the field
        // early.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string paramText(const Block& block) {
    std::string text;
    for (const ParamSpec& spec : info(block.kind).params) {
        if (!text.empty()) text += kSeparator;
        text += spec.label;
        // A reference to another block takes the place of the parameter's own number, which is
        // then not shown.
        if (const auto ref = block.refs.find(spec.key); ref != block.refs.end())
            text += " → " + functionBlockLabel(ref->second);
        else
            text += ": " + valueText(block, spec);
    }
    return text;
}

QByteArray csv(const Diagram& diagram) {
    std::string out(kByteOrderMark);
    out += kHeader;
    for (const auto& [label, block] : listingOrder(diagram)) {
        // The break goes before each row, so a diagram without blocks yields just the header line.
        out += "\r\n";
        appendQuoted(out, label);
        out += ';';
        appendQuoted(out, info(block->kind).title);
        out += ';';
        appendQuoted(out, paramText(*block));
        out += ';';
        appendQuoted(out, block->comment);
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace Exporter
