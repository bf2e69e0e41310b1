#pragma once
// Where the server puts blocks itself: a new block without coordinates, and the whole plan laid
// out from inputs on the left to outputs on the right.

#include "model/catalog.hpp"
#include "model/document.hpp"
#include "model/geo.hpp"

namespace gatterbau::mcp::Layout {

// The grid position of a new block of `kind`: its column, first free row.
Point place(BlockKind kind, const Diagram& diagram);
// Moves every block to its column by signal depth and its row after its sources.
void arrange(Diagram& diagram);

}  // namespace gatterbau::mcp::Layout
