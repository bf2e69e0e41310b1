#pragma once
// How an inspector view reaches the block it shows: reading gives the block as the document
// holds it now (null when the document no longer has it), writing replaces it there.

#include <functional>
#include <utility>

#include "model/document.hpp"

namespace gatterbau {

struct BlockBinding {
    std::function<const Block*()> get;
    std::function<void(Block)> set;

    // Writes an edited copy back when `change` says it changed something; nothing while the
    // block is gone.
    void edit(const std::function<bool(Block&)>& change) const {
        const Block* current = get();
        if (!current) return;
        Block changed = *current;
        if (change(changed)) set(std::move(changed));
    }
};

}  // namespace gatterbau
