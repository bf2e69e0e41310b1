/*
 * Sets up new blocks from their catalogue row and hashes pins, wires, blocks and diagrams over
 * their whole content. The hashes nest, a diagram folding in its blocks and wires and a wire its
 * two pins. sameContent falls back on them when NaN defeats ==, so a field added to one of the
 * structs has to join its hash too.
 */
#include "model/document.hpp"

#include "util/hashing.hpp"

namespace gatterbau {

Block::Block(BlockKind kind, double x, double y, std::int64_t number)
    : id(Uuid::random()), kind(kind), x(x), y(y), number(number) {
    // The values are copied, so a block keeps its own parameters even if the catalogue's initial
    // values change later.
    for (const auto& spec : info(kind).params) params[spec.key] = spec.initial;
    if (kind == BlockKind::messageText) text = kDefaultMessageText;
}

}  // namespace gatterbau

using gatterbau::hashCombine;
using gatterbau::hashDouble;

std::size_t std::hash<gatterbau::PinRef>::operator()(const gatterbau::PinRef& ref) const noexcept {
    std::size_t seed = std::hash<gatterbau::Uuid>{}(ref.block);
    hashCombine(seed, std::hash<std::int64_t>{}(ref.pin));
    return seed;
}

std::size_t std::hash<gatterbau::Wire>::operator()(const gatterbau::Wire& wire) const noexcept {
    std::size_t seed = std::hash<gatterbau::Uuid>{}(wire.id);
    hashCombine(seed, std::hash<gatterbau::PinRef>{}(wire.from));
    hashCombine(seed, std::hash<gatterbau::PinRef>{}(wire.to));
    return seed;
}

std::size_t std::hash<gatterbau::Block>::operator()(const gatterbau::Block& block) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = std::hash<gatterbau::Uuid>{}(block.id);
    hashCombine(seed, static_cast<std::size_t>(block.kind));
    hashCombine(seed, hashDouble(block.x));
    hashCombine(seed, hashDouble(block.y));
    hashCombine(seed, std::hash<std::int64_t>{}(block.number));
    hashCombine(seed, text(block.comment));
    // The map runs in key order, so equal maps feed the hash in the same sequence however they
    // were filled.
    for (const auto& [key, value] : block.params) {
        hashCombine(seed, text(key));
        hashCombine(seed, hashDouble(value));
    }
    hashCombine(seed, text(block.text));
    for (auto pin : block.negated) hashCombine(seed, std::hash<std::int64_t>{}(pin));
    for (const auto& [key, number] : block.refs) {
        hashCombine(seed, text(key));
        hashCombine(seed, std::hash<std::int64_t>{}(number));
    }
    return seed;
}

std::size_t std::hash<gatterbau::Diagram>::operator()(
    const gatterbau::Diagram& diagram) const noexcept {
    // An empty diagram starts from 0. Blocks and wires are folded in by position, so reordering
    // them counts as a change, just as it does for ==.
    std::size_t seed = diagram.blocks.size();
    for (const auto& block : diagram.blocks) hashCombine(seed, std::hash<gatterbau::Block>{}(block));
    for (const auto& wire : diagram.wires) hashCombine(seed, std::hash<gatterbau::Wire>{}(wire));
    hashCombine(seed, std::hash<std::string>{}(diagram.title));
    hashCombine(seed, std::hash<std::string>{}(diagram.author));
    return seed;
}
