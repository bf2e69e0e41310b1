#pragma once
// The keypad entry guide: how to type a diagram into a LOGO! 8 with the device's own keys,
// step by step, in German.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/document.hpp"

namespace gatterbau::LogoEingabe {

// The kinds of step, one type each; `Schritt` holds one of them.
struct Text {  // a fixed instruction
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Ausgang {  // select the output, flag or open terminal a section starts at
    std::string label;
    bool operator==(const Ausgang&) const = default;
};
struct Eingang {  // move the cursor to an input
    std::int64_t pin = 0;
    std::string name;
    bool operator==(const Eingang&) const = default;
};
struct Klemme {  // put a terminal on the current input
    std::string label;
    std::string liste;
    bool operator==(const Klemme&) const = default;
};
struct NeuerBlock {  // insert a function block; the device numbers it B<logo>
    std::string liste;  // "GF" or "SF"
    std::string name;   // the device's name of the function
    BlockKind kind = BlockKind::and_;
    std::int64_t logo = 0;
    std::string plan;  // its label in the diagram
    bool operator==(const NeuerBlock&) const = default;
};
struct Vorhanden {  // put the block entered before as B<logo> on the current input
    std::int64_t logo = 0;
    std::string plan;
    bool operator==(const Vorhanden&) const = default;
};
struct Parameter {  // set one parameter of the block just inserted
    std::string key;
    std::string text;
    bool operator==(const Parameter&) const = default;
};
struct Negieren {  // negate input `pin`
    std::int64_t pin = 0;
    std::string name;
    bool operator==(const Negieren&) const = default;
};
struct Zurueck {  // back to the block or output `zu`
    std::string zu;
    bool operator==(const Zurueck&) const = default;
};
struct Hinweis {  // what the keys cannot say, such as a message text to type
    std::string text;
    bool operator==(const Hinweis&) const = default;
};

using Schritt =
    std::variant<Text, Ausgang, Eingang, Klemme, NeuerBlock, Vorhanden, Parameter, Negieren, Zurueck, Hinweis>;

struct Abschnitt {
    std::string titel;
    std::vector<Schritt> schritte;
    bool operator==(const Abschnitt&) const = default;
};

struct Anleitung {
    std::vector<Abschnitt> abschnitte;
    std::vector<std::string> warnungen;       // German, in the order they arose
    std::map<std::string, std::int64_t> nummern;  // plan label -> device block number
    bool operator==(const Anleitung&) const = default;
};

// The function's name as the device lists it; none for terminal kinds.
std::optional<std::string_view> logoName(BlockKind kind);

// The instruction line of one step.
std::string text(const Schritt& schritt);
// The guide as Markdown; `titel` is the diagram's name, possibly empty.
std::string markdown(const Anleitung& anleitung, std::string_view titel);
// A duration as the device shows it: "01:50s" below 100 s, "02:30m" below 6000 s, "02:00h"
// from there (at most 99 hours). "?" when no integer holds the value (NaN, infinities, 1e300).
std::string zeit(double seconds);
// The device list that holds a terminal: "hi", "lo", "x", else the kind's prefix, "?" without.
std::string liste(const Block& block);
// One parameter as it is set at the device; none when the device does not show it. A value
// that no integer holds shows as "?".
std::optional<std::string> paramText(const Block& block, const ParamSpec& spec);

// The entry order of a whole diagram: from each output back through the plan. Never fails;
// what the device cannot take becomes a warning.
Anleitung erstellen(const Diagram& diagram);

}  // namespace gatterbau::LogoEingabe

template <>
struct std::hash<gatterbau::LogoEingabe::Schritt> {
    std::size_t operator()(const gatterbau::LogoEingabe::Schritt& schritt) const noexcept;
};
template <>
struct std::hash<gatterbau::LogoEingabe::Abschnitt> {
    std::size_t operator()(const gatterbau::LogoEingabe::Abschnitt& abschnitt) const noexcept;
};
