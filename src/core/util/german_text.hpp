#pragma once
// Small helpers for the German texts shown to users.

#include <string>
#include <string_view>

namespace gatterbau {

// A name in German quotation marks: „name“.
inline std::string inQuotes(std::string_view name) {
    return "„" + std::string(name) + "“";
}

}  // namespace gatterbau
