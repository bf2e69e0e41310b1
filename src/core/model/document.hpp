#pragma once
// The document: placed blocks, wires, title and author. Plain values, compared by value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

    // The short name shown everywhere: I1, Q2, B001, S1.1, C▲, hi.
    std::string label() const;
    // Prefix, colon and label for connector kinds (I:I1, :hi); none for function blocks.
    std::optional<std::string> address() const;
    // The stored value, else the catalogue's initial value, else 0.
    double param(std::string_view key) const;

    bool operator==(const Block&) const = default;
};

// The labels of a function block (B001) and of a shift-register bit (S1.1), also for texts
// that name one without holding it.
std::string functionBlockLabel(std::int64_t number);
std::string shiftBitLabel(double reg, double bit);

struct Diagram {
    std::vector<Block> blocks;
    std::vector<Wire> wires;
    std::string title;
    std::string author;

    // The first block with this id, or null; valid until `blocks` changes.
    const Block* block(const Uuid& id) const;
    Block* block(const Uuid& id);
    // Position in `blocks` of the first block with this id.
    std::optional<std::size_t> index(const Uuid& id) const;

    // The number a new block of this kind gets: the lowest free terminal number per kind (1 again
    // when all are taken), 0 for the constant levels, one past the highest function block.
    std::int64_t nextNumber(BlockKind kind) const;
    // Appends a numbered block at (x, y) unchanged; a shift-register bit takes the first free bit.
    Block add(BlockKind kind, double x, double y);
    // Whether the wiring rules allow a wire from this output to this input: both blocks exist
    // (the first with each id), they differ, both pins exist, and the signal types match.
    bool canConnect(const PinRef& from, const PinRef& to) const;
    // Wires an output to an input, replacing the input's old wire; false when `canConnect`
    // refuses, leaving the diagram unchanged.
    bool connect(const PinRef& from, const PinRef& to);
    // Removes these blocks and every wire that touches one of them.
    void remove(const std::set<Uuid>& ids);

    bool operator==(const Diagram&) const = default;
};

// The wiring rules with both blocks in hand: they differ, output `outputPin` of `source` and
// input `inputPin` of `target` exist, and they carry the same signal type. Every way a wire
// enters a plan (drawing, pasting) goes through these rules.
bool wireAllowed(const Block& source, std::int64_t outputPin, const Block& target, std::int64_t inputPin);

// A block with its label, computed once.
struct LabelledBlock {
    std::string label;
    const Block* block = nullptr;
};
// The order in which lists and descriptions show blocks: terminals first, then function blocks,
// each by label in code-point order (byte order of UTF-8), equal labels in diagram order.
std::vector<LabelledBlock> listingOrder(const Diagram& diagram);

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

namespace gatterbau {

// Equal as values, with NaN taken as equal to NaN. A value holding NaN never equals itself; only
// then does the hash, which reads the numbers' bits, decide, so an edit of an ordinary plan is
// never taken for no change.
template <class T>
bool sameContent(const T& a, const T& b) {
    if (a == b) return true;
    return !(b == b) && std::hash<T>{}(a) == std::hash<T>{}(b);
}

}  // namespace gatterbau
