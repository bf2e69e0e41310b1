/*
 * Resolves what a caller types for block kinds, blocks, pins, parameters and addresses against the
 * kind table and a diagram. Block lookup is the base: pin and address resolution call it and catch
 * its Fehler to try another reading, so a failed lookup is part of their normal path. Parameter
 * entries are matched to the block's kind first, then stored either as a reference to a function
 * block or as a number. Texts become numbers according to the parameter's type, and values that
 * are not finite are refused before they reach the block.
 */
#include "block_names.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/format.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace gatterbau::mcp {

namespace {

// Spaces and tabs only: names and values are typed on one line.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An optional sign and ASCII digits, whatever their count: "#99999999999999999999" is still
// an occurrence, though no plan has that many.
bool isDecimalInteger(std::string_view text) {
    // A sign alone leaves an empty text and is refused below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Tells words from numbers in parameter values: "5s" starts with a digit and is read as a value,
// "B3" as a reference.
bool startsWithLetter(std::string_view text) {
    if (text.empty()) return false;
    const Utf8Step step = utf8Step(text);
    return step.valid && isLetter(step.point);
}

// "B3", "B003", "B-1" in upper case: the number of a function block.
std::optional<std::int64_t> functionBlockNumber(std::string_view upper) {
    // The name must already be in upper case. parseInt64 needs the whole rest to be a number, so
    // "B" and "BX1" give nullopt.
    if (upper.empty() || upper.front() != 'B') return std::nullopt;
    return parseInt64(upper.substr(1));
}

Fehler unreadable(std::string_view text, const ParamSpec& row) {
    return Fehler("Wert " + inQuotes(text) + " für " + row.key + " unverständlich.");
}

// The numbers between colons; empty and unreadable pieces drop out.
std::vector<double> colonNumbers(std::string_view text) {
    // "1:30" gives {1, 30}; a text without a colon is one piece.
    std::vector<double> numbers;
    while (true) {
        const auto colon = text.find(':');
        if (auto n = parseDouble(text.substr(0, colon))) numbers.push_back(*n);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return numbers;
}

// A unit ending and the factor that turns its number into seconds.
struct TimeUnit {
    std::string_view suffix;
    double seconds;
};
// The longer suffix first: "500ms" also ends in "s".
constexpr std::array<TimeUnit, 4> kTimeUnits = {{{"ms", 0.001}, {"min", 60}, {"h", 3600}, {"s", 1}}};

// Lower case with the decimal comma already replaced.
std::optional<double> seconds(std::string_view text) {
    if (text.find(':') != std::string_view::npos) {
        const auto numbers = colonNumbers(text);
        if (numbers.empty()) return 0.0;
        // "1:30" is one minute and thirty seconds: 1 * 60 + 30 = 90.
        return numbers.front() * 60 + numbers.back();
    }
    for (const auto& unit : kTimeUnits) {
        if (!text.ends_with(unit.suffix)) continue;
        // "500ms" leaves "500", times 0.001 is 0.5; trimming allows "500 ms" too.
        if (auto n = parseDouble(trimmed(text.substr(0, text.size() - unit.suffix.size()))))
            return *n * unit.seconds;
    }
    // A bare number counts as seconds.
    return parseDouble(text);
}

// The bit number is the index in Format::dayNames, so the entries 0 and 2 give 1 + 4 = 5. Naming a
// day twice sets the same bit again.
double weekdays(std::string_view lower) {
    int mask = 0;
    while (!lower.empty()) {
        const auto end = lower.find_first_of(", ");
        const std::string_view piece = lower.substr(0, end);
        // Only the first two bytes of a piece count, so a longer day name works when it starts
        // with the short one. The empty piece between a comma and a space matches nothing.
        for (std::size_t bit = 0; bit < Format::dayNames.size(); ++bit)
            if (piece.substr(0, 2) == lowercased(Format::dayNames[bit])) mask |= 1 << bit;
        if (end == std::string_view::npos) break;
        lower.remove_prefix(end + 1);
    }
    return mask;
}

std::string withPoint(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

// nullopt: the text does not read for this type.
std::optional<double> textValue(std::string_view text, const ParamSpec& row) {
    // Only the time and weekday branches lower the case, because their unit and day tables are
    // compared in lower case.
    switch (row.type.kind) {
        case ParamType::Case::time:
            return seconds(withPoint(lowercased(text)));
        case ParamType::Case::days:
            return weekdays(lowercased(text));
        case ParamType::Case::clock: {
            // A leading minus gives -1, a value no time of day from 0:00 on can have.
            if (text.starts_with('-')) return -1.0;
            const auto numbers = colonNumbers(text);
            if (numbers.size() != 2) throw Fehler("Uhrzeit für " + row.key + " als HH:MM angeben.");
            // Minutes since midnight: "7:30" gives 7 * 60 + 30 = 450.
            return numbers[0] * 60 + numbers[1];
        }
        default:
            return parseDouble(withPoint(std::string(text)));
    }
}

const ParamSpec* paramNamed(const KindInfo& row, std::string_view name) {
    // The key must match exactly, the label in any case. The result points into the kind table's
    // row, and the first match in table order wins.
    for (const auto& spec : row.params)
        if (spec.key == name || equalIgnoringCase(spec.label, name)) return &spec;
    return nullptr;
}

// The label that `find` compares with, from the name in upper case: "B2" means B002, "C2" the
// cursor key drawn as C►.
std::string wantedLabel(const std::string& upper) {
    // A parsed number is written anew by functionBlockLabel, so "B2", "B02" and "B002" all lead to
    // the same label.
    if (auto n = functionBlockNumber(upper)) return functionBlockLabel(*n);
    if (upper.starts_with('C')) {
        static constexpr std::array<std::string_view, 4> kArrows = {"▲", "►", "▼", "◄"};
        // "C2" takes index 1, the right arrow. Numbers outside 1 to 4 fall through and are
        // compared as typed.
        if (auto n = parseInt64(std::string_view(upper).substr(1)); n && *n >= 1 && *n <= 4)
            return "C" + std::string(kArrows[static_cast<std::size_t>(*n - 1)]);
    }
    return upper;
}

}  // namespace

BlockKind kind(std::string_view text) {
    if (auto exact = blockKindFromRaw(text)) return *exact;
    const std::string lower = lowercased(text);
    for (BlockKind k : allBlockKinds())
        if (lowercased(rawValue(k)) == lower || lowercased(info(k).title) == lower) return k;
    // Prefixes get a loop of their own after all names and titles, so an earlier kind's prefix
    // cannot win over a later kind's title. Where kinds share a prefix, the first in the list is
    // taken.
    for (BlockKind k : allBlockKinds()) {
        const auto& prefix = info(k).prefix;
        if (prefix && !prefix->empty() && equalIgnoringCase(*prefix, text)) return k;
    }
    throw Fehler("Unbekannte Bausteinart " + inQuotes(text) + ". Liste: Werkzeug `bausteine`.");
}

void applyParams(Block& block, const Json& object) {
    if (!object.is_object()) return;
    const KindInfo& row = info(block.kind);
    // Entries are stored one at a time, so a Fehler on a later entry leaves the earlier ones in
    // the block.
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const std::string& name = entry.key();
        const Json& v = entry.value();
        const ParamSpec* spec = paramNamed(row, name);
        if (!spec) {
            std::vector<std::string> possible;
            for (const auto& p : row.params) possible.push_back(p.key + " (" + p.label + ")");
            throw Fehler(block.label() + " (" + row.title + ") hat keinen Parameter " + inQuotes(name) +
                         ". Möglich: " + joined(possible, ", "));
        }
        const auto type = spec->type.kind;
        // Clock times and weekdays are words themselves ("Mo,Di"), never references or options.
        if (v.is_string() && type != ParamType::Case::clock && type != ParamType::Case::days) {
            const std::string& text = v.get_ref<const std::string&>();
            if (startsWithLetter(text)) {
                // The reference test precedes the options, so "b3" becomes reference 3 even for a
                // choice. The stored number in `params` is left as it is.
                if (auto number = functionBlockNumber(uppercased(text))) {
                    block.refs[spec->key] = *number;
                    continue;
                }
                // Other types accept no words, which also stops "inf" and "nan" here.
                if (type != ParamType::Case::choice) throw unreadable(text, *spec);
                const std::string start = lowercased(text);
                const auto& options = spec->type.options;
                // A start of the option's name is enough, and the first option that fits wins; its
                // index is what gets stored, as a double.
                std::size_t option = 0;
                while (option < options.size() && !lowercased(options[option]).starts_with(start)) ++option;
                if (option == options.size()) throw unreadable(text, *spec);
                block.params[spec->key] = static_cast<double>(option);
                continue;
            }
        }
        // A plain value replaces an earlier reference; without this the block would hold both.
        block.refs.erase(spec->key);
        block.params[spec->key] = value(v, *spec);
    }
}

double value(const Json& v, const ParamSpec& row) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // Refused rather than stored: a plan file cannot hold infinities or NaN as JSON numbers,
    // and the document writer would turn them into null.
    if (v.is_number()) {
        const double number = v.get<double>();
        if (!std::isfinite(number)) throw unreadable(v.dump(), row);
        return number;
    }
    if (!v.is_string()) throw Fehler("Wert für " + row.key + " fehlt.");
    // The view points into `v`, so nothing is copied before parsing.
    const std::string_view text = trimmed(v.get_ref<const std::string&>());
    const auto result = textValue(text, row);
    // "inf" typed as text does parse, so finiteness is checked here as for JSON numbers.
    if (!result || !std::isfinite(*result)) throw unreadable(text, row);
    return *result;
}

// Tries the label with its occurrence first, then the start of the identifier, then the comment.
// The result is an index into `diagram.blocks`, valid only while the list keeps its order.
std::size_t find(const Diagram& diagram, std::string_view name) {
    std::string_view s = trimmed(name);
    std::optional<std::int64_t> occurrence = 1;
    // The last # counts, and only digits after it make it an occurrence: "I1#2" becomes "I1" and
    // 2, while "I1#a" stays whole.
    if (const auto hash = s.rfind('#'); hash != std::string_view::npos) {
        const std::string_view after = s.substr(hash + 1);
        if (isDecimalInteger(after)) {
            occurrence = parseInt64(after);  // none when beyond int64: no plan has that many
            s = s.substr(0, hash);
        }
    }
    const auto& blocks = diagram.blocks;
    // Below 1 names no occurrence; the identifier and comment steps still get their chance.
    if (occurrence && *occurrence >= 1) {
        const std::string wanted = wantedLabel(uppercased(s));
        std::int64_t seen = 0;
        // `seen` rises only on a matching label: for "I1#2" the first I1 makes it 1, the second
        // makes it 2 and is returned.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (uppercased(blocks[i].label()) == wanted && ++seen == *occurrence) return i;
    }
    // Shorter starts of an identifier would match too many blocks by chance.
    if (characterCount(s) >= 6) {
        const std::string start = lowercased(s);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (lowercased(blocks[i].id.text()).starts_with(start)) return i;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!blocks[i].comment.empty() && equalIgnoringCase(blocks[i].comment, s)) return i;
    std::vector<std::string> labels;
    for (const auto& block : blocks) labels.push_back(block.label());
    throw Fehler("Baustein " + inQuotes(name) + " nicht gefunden. Vorhanden: " + joined(labels, ", "));
}

std::pair<std::size_t, std::size_t> pin(const Diagram& diagram, std::string_view text, bool input) {
    std::size_t index = 0;
    std::optional<std::string_view> pinPart;
    try {
        // Whole first: a comment such as "Tor.links" may hold a point itself.
        index = find(diagram, text);
    } catch (const Fehler&) {
        // "B2.3" splits into "B2" and "3". The last point is used, so "Tor.links.1" still finds
        // the comment "Tor.links". Without a point the whole text is looked up again, and that
        // Fehler reaches the caller.
        const auto dot = text.rfind('.');
        if (dot != std::string_view::npos) pinPart = text.substr(dot + 1);
        index = find(diagram, text.substr(0, dot));
    }
    const Block& block = diagram.blocks[index];
    const KindInfo& row = info(block.kind);
    const auto& pins = input ? row.inputs : row.outputs;
    if (pins.empty()) throw Fehler(block.label() + (input ? " hat keine Eingänge." : " hat keine Ausgänge."));
    // No pin part, or nothing after the point, means the first pin.
    if (!pinPart || pinPart->empty()) return {index, 0};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < pins.size(); ++i) names.push_back(pinName(block, i, input));
    // Names go before numbers, so a pin named "2" is found wherever it stands. Several unnamed
    // pins share one name, which picks the first; the others need their number.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalIgnoringCase(names[i], *pinPart)) return {index, i};
    // Typed numbers count from 1, so "3" gives index 2. The lower bound is tested before the cast,
    // which would turn a negative number into a huge one.
    if (auto n = parseInt64(*pinPart); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= pins.size())
        return {index, static_cast<std::size_t>(*n - 1)};
    throw Fehler(block.label() + (input ? " hat keinen Eingang " : " hat keinen Ausgang ") +
                 inQuotes(*pinPart) + ". Möglich: " + joined(names, ", "));
}

std::string pinName(const Block& block, std::size_t index, bool input) {
    const KindInfo& row = info(block.kind);
    const auto& pins = input ? row.inputs : row.outputs;
    // An index beyond the table still gets a text, counted from 1: index 4 gives "5".
    if (index >= pins.size()) return numberText(static_cast<std::int64_t>(index) + 1);
    const std::string& name = pins[index].name;
    if (!name.empty()) return name;
    return input ? "in" : "out";
}

std::string address(std::string_view text, const Diagram& diagram) {
    try {
        // A block in the plan decides by its own address; if it has none, the typed text is taken
        // apart below.
        if (auto known = diagram.blocks[find(diagram, text)].address()) return *known;
    } catch (const Fehler&) {
        // Operands the plan does not hold are still addressable by their name alone.
    }
    // `letters` counts bytes, not characters, so it can cut the text even after letters of several
    // bytes.
    std::size_t letters = 0;
    while (letters < text.size()) {
        const Utf8Step step = utf8Step(text.substr(letters));
        if (!step.valid || !isLetter(step.point)) break;
        letters += step.length;
    }
    const std::string prefix = uppercased(text.substr(0, letters));
    const std::string_view rest = text.substr(letters);
    // "ai12" gives the prefix "AI" and the rest "12", and so "AI:AI12". A text without leading
    // letters or without a number after them is refused.
    if (!prefix.empty() && isDecimalInteger(rest)) return prefix + ":" + prefix + std::string(rest);
    throw Fehler("Adresse " + inQuotes(text) + " unverständlich.");
}

}  // namespace gatterbau::mcp
