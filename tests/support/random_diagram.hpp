#pragma once
// Seeded diagrams of blocks in columns with wires mostly left to right, some feedback and
// fan-out; the same diagram (ids included) for the same seed on every platform.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "model/document.hpp"

namespace gatterbau::testing {

inline Diagram randomDiagram(std::size_t blockCount, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Raw draws only: the standard distributions differ between library implementations.
    const auto below = [&](std::uint32_t bound) { return static_cast<std::uint32_t>(rng() % bound); };
    const auto id = [&] {
        Uuid uuid;
        for (auto& byte : uuid.bytes) byte = static_cast<std::uint8_t>(rng());
        return uuid;
    };
    constexpr BlockKind gates[] = {BlockKind::and_, BlockKind::or_, BlockKind::not_, BlockKind::xor_,
                                   BlockKind::onDelay, BlockKind::upDownCounter, BlockKind::nand};

    const std::size_t perColumn = blockCount < 100 ? 10 : blockCount / 10;
    const std::size_t columns = (blockCount + perColumn - 1) / perColumn;
    Diagram diagram;
    std::vector<std::size_t> column;
    for (std::size_t i = 0; i < blockCount; ++i) {
        const std::size_t c = i / perColumn;
        const std::size_t r = i % perColumn;
        const BlockKind kind = c == 0 ? BlockKind::input
                               : c + 1 == columns ? BlockKind::output
                                                  : gates[below(std::size(gates))];
        const double x = static_cast<double>(c) * 184 + 8 * below(3);
        const double y = static_cast<double>(r) * 120 + 8 * below(4);
        diagram.blocks.emplace_back(kind, x, y, static_cast<std::int64_t>(i + 1));
        diagram.blocks.back().id = id();
        column.push_back(c);
    }
    // Each function block input draws from an earlier column, mostly the one before; now and
    // then from a later one (feedback) or left open.
    for (std::size_t i = 0; i < blockCount; ++i) {
        const Block& to = diagram.blocks[i];
        if (column[i] == 0) continue;
        const std::size_t inputs = info(to.kind).inputs.size();
        for (std::size_t pin = 0; pin < inputs; ++pin) {
            const std::uint32_t roll = below(100);
            if (pin > 0 && roll < 45) continue;
            std::size_t sourceColumn = column[i] - 1;
            if (roll >= 95 && column[i] + 1 < columns - 1) sourceColumn = column[i] + 1;
            else if (roll >= 85 && column[i] >= 2) sourceColumn = column[i] - 2;
            const std::size_t first = sourceColumn * perColumn;
            const std::size_t count = std::min(perColumn, blockCount - first);
            // Nearby rows mostly, so wires run left to right with a little slope.
            const std::size_t row = i % perColumn;
            const std::size_t lo = row >= 3 ? row - 3 : 0;
            std::size_t from = first + std::min(count - 1, lo + below(7));
            if (info(diagram.blocks[from].kind).outputs.empty()) continue;
            Wire wire(PinRef(diagram.blocks[from].id, 0), PinRef(to.id, static_cast<std::int64_t>(pin)));
            wire.id = id();
            diagram.wires.push_back(wire);
        }
    }
    return diagram;
}

}  // namespace gatterbau::testing
