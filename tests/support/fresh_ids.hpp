#pragma once
// Examples give their blocks and wires new ids on every build; tests compare everything else.

#include <cstddef>
#include <map>

#include "model/document.hpp"

namespace gatterbau::testing {

// `b` with the ids of `a`, place by place; what remains must be equal.
inline Diagram withIdsOf(const Diagram& a, Diagram b) {
    std::map<Uuid, Uuid> ids;
    for (std::size_t i = 0; i < b.blocks.size() && i < a.blocks.size(); ++i) {
        ids[b.blocks[i].id] = a.blocks[i].id;
        b.blocks[i].id = a.blocks[i].id;
    }
    for (std::size_t w = 0; w < b.wires.size() && w < a.wires.size(); ++w) {
        b.wires[w].id = a.wires[w].id;
        b.wires[w].from.block = ids[b.wires[w].from.block];
        b.wires[w].to.block = ids[b.wires[w].to.block];
    }
    return b;
}

}  // namespace gatterbau::testing
