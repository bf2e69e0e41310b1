#pragma once
// Small helpers for the German texts shown to users.

#include <string>
#include <string_view>

namespace gatterbau {

// A name in German quotation marks: „name“.
inline std::string inQuotes(std::string_view name) {
    return "„" + std::string(name) + "“";
}

// The text with each line feed shown as " ⏎ ", for places that give it on one line.
inline std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += " ⏎ ";
        else out += c;
    }
    return out;
}

}  // namespace gatterbau
