#pragma once
// The five built-in example plans. Both programs rely on their exact blocks and wires: the menu
// opens them, and the command line's "beispiel:<n>" builds them for the tool server.

#include <map>
#include <string>
#include <vector>

#include "model/document.hpp"

namespace Examples {

struct Entry {
    std::string name;  // menu title; differs from the diagram's title for most entries
    gatterbau::Diagram (*build)();
};

// In menu order; "beispiel:<n>" counts from 1 in this order.
const std::vector<Entry>& all();

// Each call builds a new diagram with new block and wire ids.
gatterbau::Diagram stairwell();
gatterbau::Diagram latch();
gatterbau::Diagram counter();
gatterbau::Diagram pi();
gatterbau::Diagram runningLight();

// Sets the comment of `block` inside `diagram` and writes the given parameters over its own;
// returns the changed copy. A block the diagram does not hold is returned unchanged.
gatterbau::Block named(gatterbau::Diagram& diagram, const gatterbau::Block& block, const std::string& comment,
                       const std::map<std::string, double>& params);

}  // namespace Examples
