// The editing operations: the only places where numbering and wiring rules are enforced.

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "model/document.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"

namespace gatterbau {

// A connector kind gets its lowest free number: with 1, 2 and 4 taken the answer is 3. Function
// blocks look at the highest number across their kinds, so 2 and 7 give 8 and a diagram without
// any gives 1.
std::int64_t Diagram::nextNumber(BlockKind kind) const {
    const KindInfo& row = info(kind);
    if (!row.isConnector()) {
        // Function blocks share one sequence; gaps are never filled.
        std::optional<std::int64_t> highest;
        for (const auto& other : blocks)
            if (!info(other.kind).isConnector())
                highest = std::max(highest.value_or(other.number), other.number);
        return highest ? addSaturating(*highest, 1) : 1;
    }
    if (row.maxNumber == 0) return 0;
    std::vector<bool> taken(static_cast<std::size_t>(row.maxNumber) + 1, false);
    // Numbers outside 1 to maxNumber are skipped, because `number` indexes `taken` directly.
    for (const auto& other : blocks)
        if (other.kind == kind && other.number >= 1 && other.number <= row.maxNumber)
            taken[static_cast<std::size_t>(other.number)] = true;
    for (std::int64_t n = 1; n <= row.maxNumber; ++n)
        if (!taken[static_cast<std::size_t>(n)]) return n;
    // Reached only when the whole range is taken; the result then repeats a number in use, so
    // callers can't take it as unique.
    return 1;
}

Block Diagram::add(BlockKind kind, double x, double y) {
    // The number is chosen before the block joins `blocks`, so the block never counts itself.
    Block block(kind, x, y, nextNumber(kind));
    if (kind == BlockKind::shiftBit) {
        std::unordered_set<std::string> used;
        for (const auto& other : blocks)
            if (other.kind == BlockKind::shiftBit) used.insert(other.label());
        // S1.1 ... S4.8 in order; with all 32 taken the block keeps its initials.
        const auto initials = block.params;
        bool found = false;
        // Group and bit come from one counter: g = 9 gives reg 2 and bit 2. Comparing labels
        // instead of stored parameters lets blocks that rely on initial values count as well.
        for (int g = 0; g < 32 && !found; ++g) {
            block.params["reg"] = g / 8 + 1;
            block.params["bit"] = g % 8 + 1;
            found = !used.contains(block.label());
        }
        if (!found) block.params = initials;
    }
    blocks.push_back(block);
    return block;
}

// Both pins must exist and have the same type, and a block can't feed itself directly. Longer
// loops through other blocks are not checked here.
bool wireAllowed(const Block& source, std::int64_t outputPin, const Block& target, std::int64_t inputPin) {
    if (source.id == target.id) return false;
    const auto* output = safeAt(info(source.kind).outputs, outputPin);
    const auto* input = safeAt(info(target.kind).inputs, inputPin);
    return output && input && output->type == input->type;
}

bool Diagram::canConnect(const PinRef& from, const PinRef& to) const {
    const Block* source = block(from.block);
    const Block* target = block(to.block);
    return source && target && wireAllowed(*source, from.pin, *target, to.pin);
}

// An input holds at most one wire, so a new one replaces the old; an output may feed several
// inputs. The check comes first, so a refused connection leaves the existing wire in place.
bool Diagram::connect(const PinRef& from, const PinRef& to) {
    if (!canConnect(from, to)) return false;
    std::erase_if(wires, [&](const Wire& wire) { return wire.to == to; });
    wires.emplace_back(from, to);
    return true;
}

void Diagram::remove(const std::set<Uuid>& ids) {
    std::erase_if(blocks, [&](const Block& block) { return ids.count(block.id) > 0; });
    // A wire goes when either end is removed, so none is left pointing at a deleted block.
    std::erase_if(wires, [&](const Wire& wire) {
        return ids.count(wire.from.block) > 0 || ids.count(wire.to.block) > 0;
    });
}

}  // namespace gatterbau
