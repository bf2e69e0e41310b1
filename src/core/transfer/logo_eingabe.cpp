// The keypad guide's texts: step lines, device names, parameter values and the Markdown form.

#include "transfer/logo_eingabe.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "model/format.hpp"
#include "transfer/logo_eingabe_blockname.hpp"
#include "util/german_text.hpp"
#include "util/hashing.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"
#include "util/utf8.hpp"

namespace gatterbau::LogoEingabe {

namespace {

// Stands in the text wherever a value cannot be converted to a whole number or a block kind has no
// prefix.
constexpr const char* kUnknown = "?";

// One entry per kind in declaration order; nullptr for the terminals.
constexpr std::array<const char*, kBlockKindCount> kLogoNames = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "AND", "AND (Flanke)", "NAND", "NAND (Flanke)", "OR", "NOR", "XOR", "NOT",
    "On-delay", "Off-delay", "On-/off-delay", "Retentive on-delay", "Wiping relay",
    "Edge-triggered wiping relay", "Asynchronous pulse generator", "Random generator",
    "Stairway lighting switch", "Multiple function switch", "Weekly timer", "Yearly timer",
    "Astronomical clock", "Stopwatch",
    "Up/down counter", "Hours counter", "Threshold trigger",
    "Analog threshold trigger", "Analog differential trigger", "Analog comparator",
    "Analog watchdog", "Analog amplifier", "Pulse width modulator (PWM)", "Mathematic instruction",
    "Mathematic instruction error detection", "Analog multiplexer", "Analog ramp", "PI controller",
    "Analog filter", "Max/Min", "Average value",
    "Latching relay", "Pulse relay", "Message texts", "Softkey", "Shift register",
};

// Two zero-filled parts and the unit letter: "01:50s".
std::string twoParts(std::int64_t high, std::int64_t low, const char* unit) {
    return paddedText(high, 2) + ":" + paddedText(low, 2) + unit;
}

// hi, lo and x are entries of their own; every other terminal is picked by list and number.
bool isSingleEntry(std::string_view liste) { return liste == "hi" || liste == "lo" || liste == "x"; }

// The stepText overloads each turn one step type into its German line; text selects among them
// through std::visit. A new step type that matches none of them stops the build there.
std::string stepText(const Text& s) { return s.text; }
std::string stepText(const Ausgang& s) { return "Mit ▲/▼ den Ausgang " + s.label + " auswählen."; }
std::string stepText(const Eingang& s) {
    return "Cursor mit ◄ bzw. ▲/▼ auf Eingang " + inQuotes(s.name) + ", OK.";
}
std::string stepText(const Klemme& s) {
    if (isSingleEntry(s.liste))
        return "Mit ▲/▼ " + inQuotes(s.liste) + " wählen, OK.";
    // Drops as many leading characters from the label as the list name has, then puts the list
    // name in front. Label "I3" with list "I" leaves "3" and gives "I3". The count is in
    // characters, so a multi-byte prefix is not split.
    const std::string_view rest = dropCharacters(s.label, characterCount(s.liste));
    return "Mit ▲/▼ die Liste " + inQuotes(s.liste) + " wählen, ► zur Nummer, ▲/▼ bis " + s.liste +
           std::string(rest) + ", OK.";
}
std::string stepText(const NeuerBlock& s) {
    const std::string name = blockName(s.logo);
    std::string line = "Mit ▲/▼ " + inQuotes(s.liste) + " wählen, OK, OK, dann ▲/▼ bis " + inQuotes(s.name) +
                       ", OK. → wird " + name;
    // The plan's own label is added only where it differs from the name derived from the block
    // number, so unchanged blocks keep a short line.
    if (s.plan != name) line += " (im Plan " + s.plan + ")";
    return line;
}
std::string stepText(const Vorhanden& s) {
    const std::string name = blockName(s.logo);
    // Names the block by its number on the device, not by its label in the plan; the label follows
    // in brackets if the two differ.
    std::string line = "Mit ▲/▼ die Blockliste „B“ wählen, ► zur Nummer, ▲/▼ bis " + name;
    if (s.plan != name) line += " (Plan " + s.plan + ")";
    return line + ", OK.";
}
std::string stepText(const Parameter& s) { return "„Par“ ▸ OK, Wert einstellen: " + s.text + ", OK."; }
std::string stepText(const Negieren& s) {
    return "Eingang " + inQuotes(s.name) + " negieren: Cursor darauf, OK, ▲/▼ bis Negation, ESC.";
}
std::string stepText(const Zurueck& s) { return "► zurück zu " + s.zu + "."; }
std::string stepText(const Hinweis& s) { return "Hinweis: " + s.text; }

// Bit 0 is the first letter and bit 6 the last; a cleared bit leaves a dash. 31 sets bits 0 to 4
// and gives "MTWTF--", 0 gives seven dashes. Bits above 6 are ignored.
std::string daysText(double value) {
    const auto mask = truncToInt64(value);
    if (!mask) return kUnknown;
    static constexpr char letters[] = "MTWTFSS";
    std::string days(7, '-');
    for (std::size_t bit = 0; bit < 7; ++bit)
        if ((*mask >> bit) & 1) days[bit] = letters[bit];
    return days;
}

// Splits a date packed into one decimal number. 20250314 gives 2025 after division by 10000,
// 202503 % 100 = 3 for the middle part and 14 for the last, so "2025-03-14". The parts are not
// checked against the calendar.
std::string dateText(double value) {
    const auto n = truncToInt64(value);
    if (!n) return kUnknown;
    return paddedText(*n / 10000, 4) + "-" + paddedText(*n / 100 % 100, 2) + "-" + paddedText(*n % 100, 2);
}

// Without decimals the value is rounded, not truncated, so 2.6 becomes "3"; otherwise
// commaFixedText formats it with the given number of places.
std::string numberValue(double value, int decimals) {
    if (decimals == 0) {
        const auto n = roundToInt64(value);
        return n ? numberText(*n) : kUnknown;
    }
    return commaFixedText(value, decimals);
}

// The value is an index into the options, with its fraction dropped: 2.9 selects entry 2. An index
// outside the list is shown as a number, so 7 with three options gives "7".
std::string choiceValue(double value, const std::vector<std::string>& options) {
    const auto i = truncToInt64(value);
    if (!i) return kUnknown;
    const std::string* option = safeAt(options, *i);
    return option ? *option : numberText(*i);
}

// Hashes of the step fields, one overload per field type.
std::size_t fieldHash(const std::string& value) { return std::hash<std::string>{}(value); }
std::size_t fieldHash(std::int64_t value) { return std::hash<std::int64_t>{}(value); }
// An enumerator does not convert implicitly to the integer or string overload, so the kind needs
// one of its own; its numeric value serves as the hash.
std::size_t fieldHash(BlockKind value) { return static_cast<std::size_t>(value); }

// The fold over the comma operator mixes the fields in from left to right. seed is a local copy,
// so the caller's value stays unchanged.
template <typename... Fields>
std::size_t hashFields(std::size_t seed, const Fields&... fields) {
    (hashCombine(seed, fieldHash(fields)), ...);
    return seed;
}

}  // namespace

// Looks the kind up by position, so kLogoNames has to follow the order of BlockKind exactly. The
// null check is needed because a string_view must not be built from a null pointer. Names missing
// at the end of the table would be nullptr too and read as no name.
std::optional<std::string_view> logoName(BlockKind kind) {
    const char* name = kLogoNames[index(kind)];
    if (!name) return std::nullopt;
    return name;
}

std::string text(const Schritt& schritt) {
    return std::visit([](const auto& s) { return stepText(s); }, schritt);
}

// The size of the value picks the unit pair. Below 100 s it is seconds and hundredths: 1.5 becomes
// 150 and "01:50s". Below 6000 s it is minutes and seconds: 150 becomes "02:30m". Above that it is
// hours and minutes: 9000 becomes 150 minutes and "02:30h". NaN fails both comparisons and reaches
// the last branch.
std::string zeit(double seconds) {
    if (seconds < 100) {
        const auto v = roundToInt64(seconds * 100);
        return v ? twoParts(*v / 100, *v % 100, "s") : kUnknown;
    }
    if (seconds < 6000) {
        const auto v = roundToInt64(seconds);
        return v ? twoParts(*v / 60, *v % 60, "m") : kUnknown;
    }
    const auto v = roundToInt64(seconds / 60);
    // Hours stop at 99 to stay within two digits, while the minutes are kept: 100 hours and 5
    // minutes shows as "99:05h".
    return v ? twoParts(std::min<std::int64_t>(*v / 60, 99), *v % 60, "h") : kUnknown;
}

// The three fixed names must match those in isSingleEntry, which decides whether the step line
// asks for a number as well.
std::string liste(const Block& block) {
    switch (block.kind) {
        case BlockKind::high: return "hi";
        case BlockKind::low: return "lo";
        case BlockKind::open: return "x";
        default: return info(block.kind).prefix.value_or(kUnknown);
    }
}

// An empty result means that there is nothing to enter for this parameter: it holds for the three
// kinds below and for toggles that are off. Numbers and times are introduced by the key, the other
// types by the label, except for the retentivity toggle.
std::optional<std::string> paramText(const Block& block, const ParamSpec& spec) {
    if (block.kind == BlockKind::input || block.kind == BlockKind::shiftBit || block.kind == BlockKind::netInput)
        return std::nullopt;
    const double v = block.param(spec.key);
    switch (spec.type.kind) {
        case ParamType::Case::number: return spec.key + " = " + numberValue(v, spec.type.decimals);
        case ParamType::Case::choice: return spec.label + " = " + choiceValue(v, spec.type.options);
        case ParamType::Case::time: return spec.key + " = " + zeit(v);
        case ParamType::Case::toggle:
            if (v == 0) return std::nullopt;  // NaN counts as on, as every reader of a toggle does
            if (spec.key == "rem") return "Remanenz: R (ein)";
            return spec.label + ": ein";
        case ParamType::Case::days: return spec.label + ": D=" + daysText(v);
        // A negative value stands for no time set and is shown as dashes.
        case ParamType::Case::clock: return spec.label + " = " + (v < 0 ? "--:--" : Format::clock(v));
        case ParamType::Case::date: return spec.label + " = " + dateText(v);
        case ParamType::Case::blockRef: return spec.label + " = B" + wholeText(v);
    }
    // Every case above returns, so this is reached only by a type value outside the enumeration.
    return std::nullopt;
}

std::string markdown(const Anleitung& anleitung, std::string_view titel) {
    std::string out;
    // Lines are joined by line feeds: none follows the last.
    const auto line = [&out](std::string_view content) {
        if (!out.empty()) out += '\n';
        out += content;
    };
    // Since the title is never empty, later calls of line always add a separator first, and
    // line("") produces a blank line.
    line("# " + (titel.empty() ? std::string("Schaltplan") : std::string(titel)) + " – Eingabe an der LOGO! 8");
    line("");
    line("Nach dem Siemens-Handbuch (Kap. 3.7): vom Ausgang zum Eingang. "
         "Die LOGO! vergibt die Blocknummern in Eingabereihenfolge.");
    line("");
    if (!anleitung.warnungen.empty()) {
        line("## Achtung");
        for (const auto& warnung : anleitung.warnungen) line("- " + warnung);
        line("");
    }
    // Declared outside the loop so that the step numbers run on through all sections instead of
    // starting again at 1.
    std::int64_t n = 0;
    for (const auto& abschnitt : anleitung.abschnitte) {
        line("## " + abschnitt.titel);
        for (const auto& schritt : abschnitt.schritte) line(numberText(++n) + ". " + text(schritt));
        line("");
    }
    // Collects the blocks whose plan label differs from their name on the device. The pointers
    // refer to labels inside anleitung, which stays unchanged while this function runs.
    std::vector<std::pair<std::int64_t, const std::string*>> renamed;
    for (const auto& [label, number] : anleitung.nummern)
        if (label != blockName(number)) renamed.emplace_back(number, &label);
    // With no renamed block the section on block numbers is left out altogether.
    if (renamed.empty()) return out;
    // Orders by device number only; entries with equal numbers keep the order in which nummern
    // lists them.
    std::ranges::stable_sort(renamed, {}, [](const auto& entry) { return entry.first; });
    std::string entries;
    for (const auto& [number, label] : renamed) {
        if (!entries.empty()) entries += ", ";
        entries += *label + " → " + blockName(number);
    }
    line("## Blocknummern");
    line("Plan → LOGO!: " + entries);
    return out;
}

}  // namespace gatterbau::LogoEingabe

// Starts from the position of the type in the variant, so a Text and a Hinweis with the same words
// start from different seeds. Equal steps must hash alike, so a field may be mixed in only if the
// comparison of that step type also takes it into account.
std::size_t std::hash<gatterbau::LogoEingabe::Schritt>::operator()(
    const gatterbau::LogoEingabe::Schritt& schritt) const noexcept {
    using namespace gatterbau::LogoEingabe;
    return std::visit(
        [seed = schritt.index()](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            // The branches are chosen at compile time. The last else takes Zurueck and any type
            // not listed, which compiles only if that type has a member zu.
            if constexpr (std::is_same_v<S, Text> || std::is_same_v<S, Hinweis>) return hashFields(seed, s.text);
            else if constexpr (std::is_same_v<S, Ausgang>) return hashFields(seed, s.label);
            else if constexpr (std::is_same_v<S, Eingang> || std::is_same_v<S, Negieren>)
                return hashFields(seed, s.pin, s.name);
            else if constexpr (std::is_same_v<S, Klemme>) return hashFields(seed, s.label, s.liste);
            else if constexpr (std::is_same_v<S, NeuerBlock>)
                return hashFields(seed, s.liste, s.name, s.kind, s.logo, s.plan);
            else if constexpr (std::is_same_v<S, Vorhanden>) return hashFields(seed, s.logo, s.plan);
            else if constexpr (std::is_same_v<S, Parameter>) return hashFields(seed, s.key, s.text);
            else return hashFields(seed, s.zu);
        },
        schritt);
}

// Mixes the steps into the hash of the title in list order; a section without steps hashes like
// its title alone.
std::size_t std::hash<gatterbau::LogoEingabe::Abschnitt>::operator()(
    const gatterbau::LogoEingabe::Abschnitt& abschnitt) const noexcept {
    std::size_t seed = std::hash<std::string>{}(abschnitt.titel);
    for (const auto& schritt : abschnitt.schritte)
        gatterbau::hashCombine(seed, std::hash<gatterbau::LogoEingabe::Schritt>{}(schritt));
    return seed;
}
