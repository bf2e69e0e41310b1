#pragma once
// The document: placed blocks, wires, title and author. Plain values, compared by value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/catalog.hpp"
#include "model/uuid.hpp"

namespace gatterbau {

// One pin of one block: an output index for a wire's `from`, an input index for its `to`.
struct PinRef {
    Uuid block;
    std::int64_t pin = 0;

    PinRef() = default;
    PinRef(Uuid block, std::int64_t pin) : block(block), pin(pin) {}

    bool operator==(const PinRef&) const = default;
};

struct Wire {
    Uuid id;
    PinRef from;
    PinRef to;

    Wire() = default;
    // A new wire with a fresh random id.
    Wire(PinRef from, PinRef to) : id(Uuid::random()), from(from), to(to) {}

    bool operator==(const Wire&) const = default;
};

struct Block {
    Uuid id;
    BlockKind kind = BlockKind::input;
    double x = 0;
    double y = 0;
    std::int64_t number = 0;
    std::string comment;
    std::map<std::string, double> params;       // keys the kind does not declare are kept
    std::string text;                           // message text of a messageText block
    std::set<std::int64_t> negated;             // inverted input indices
    std::map<std::string, std::int64_t> refs;   // parameter key -> number of a function block

    Block() = default;
    // A new block with a fresh id and the catalogue's initial parameters.
    Block(BlockKind kind, double x, double y, std::int64_t number);

    bool operator==(const Block&) const = default;
};

struct Diagram {
    std::vector<Block> blocks;
    std::vector<Wire> wires;
    std::string title;
    std::string author;

    bool operator==(const Diagram&) const = default;
};

// The text a new message block starts with.
inline constexpr const char* kDefaultMessageText = "Meldung\n{TIME}  {DATE}";

}  // namespace gatterbau

template <>
struct std::hash<gatterbau::PinRef> {
    std::size_t operator()(const gatterbau::PinRef& ref) const noexcept;
};
template <>
struct std::hash<gatterbau::Wire> {
    std::size_t operator()(const gatterbau::Wire& wire) const noexcept;
};
template <>
struct std::hash<gatterbau::Block> {
    std::size_t operator()(const gatterbau::Block& block) const noexcept;
};
template <>
struct std::hash<gatterbau::Diagram> {
    std::size_t operator()(const gatterbau::Diagram& diagram) const noexcept;
};
