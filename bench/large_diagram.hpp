/*
 * Derives kinds, positions, comments and wiring from loop indices alone, so each call lays out the
 * same plan and timings stay comparable.
 */
#pragma once
// The 1000-block, 1500-wire plan the benchmarks measure with.

#include "model/document.hpp"
#include "util/number_text.hpp"

namespace gatterbau::bench {

inline Diagram largeDiagram() {
    Diagram diagram;
    diagram.title = "Großer Plan";
    const auto& kinds = allBlockKinds();
    for (int i = 0; i < 1000; ++i) {
        const BlockKind kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        Block block(kind, (i % 40) * 96.0, (i / 40) * 80.0, i + 1);
        if (i % 7 == 0) block.comment = "Kommentar " + numberText(std::int64_t{i});
        diagram.blocks.push_back(std::move(block));
    }
    // Blocks must all exist by now, since wires refer to their ids. Wire 150 runs from block 150
    // to pin 2 of block 51 (1051 % 1000).
    for (int i = 0; i < 1500; ++i) {
        const auto& from = diagram.blocks[static_cast<std::size_t>(i) % 1000];
        const auto& to = diagram.blocks[static_cast<std::size_t>(i * 7 + 1) % 1000];
        diagram.wires.emplace_back(PinRef(from.id, 0), PinRef(to.id, i % 4));
    }
    return diagram;
}

}  // namespace gatterbau::bench
