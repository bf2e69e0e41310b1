#pragma once
// How an inspector view reaches the block it shows: reading gives the block as the document
// holds it now (null when the document no longer has it), writing replaces it there.

#include <functional>

#include "model/document.hpp"

namespace gatterbau {

struct BlockBinding {
    std::function<const Block*()> get;
    std::function<void(Block)> set;
};

}  // namespace gatterbau
