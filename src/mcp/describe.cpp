#include "describe.hpp"

namespace gatterbau::mcp {

std::string describe(const Diagram&) { return {}; }
std::string paramText(const Block&) { return {}; }

}  // namespace gatterbau::mcp
