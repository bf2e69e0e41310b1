#pragma once
// Example 5 with its running light running: switch I1 replaced by a constant high, so its lamps
// change without anyone switching.

#include "examples/examples.hpp"
#include "model/document.hpp"

namespace gatterbau::testing {

inline Diagram runningLightRunning() {
    Diagram plan = Examples::runningLight();
    for (Block& block : plan.blocks)
        if (block.kind == BlockKind::input && block.number == 1) {
            block.kind = BlockKind::high;
            block.number = 0;
        }
    return plan;
}

}  // namespace gatterbau::testing
