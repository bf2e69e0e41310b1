#pragma once
// The plan as the assistant reads it: title, counts, every block and wire in plain German text.

#include <string>

#include "model/document.hpp"

namespace gatterbau::mcp {

std::string describe(const Diagram& diagram);
// The block's parameters on one line ("T=3,00 s rem=nein"); empty for kinds without any.
std::string paramText(const Block& block);

}  // namespace gatterbau::mcp
