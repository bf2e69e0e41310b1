#pragma once
// The name the device gives a function block: B and its entry number, not zero-filled.

#include <cstdint>
#include <string>

#include "util/number_text.hpp"

namespace gatterbau::LogoEingabe {

inline std::string blockName(std::int64_t logo) { return "B" + numberText(logo); }

}  // namespace gatterbau::LogoEingabe
