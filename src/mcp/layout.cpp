#include "layout.hpp"

namespace gatterbau::mcp::Layout {

Point place(BlockKind, const Diagram&) { return {80, 80}; }
void arrange(Diagram&) {}

}  // namespace gatterbau::mcp::Layout
