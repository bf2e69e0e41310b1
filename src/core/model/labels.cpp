// Labels, addresses, parameter values and lookups by id: functions of a block alone.

#include <algorithm>
#include <array>

#include "model/document.hpp"
#include "util/number_text.hpp"

namespace gatterbau {

// Pads to three digits: 7 becomes "B007".
std::string functionBlockLabel(std::int64_t number) { return "B" + paddedText(number, 3); }

std::string shiftBitLabel(double reg, double bit) { return "S" + wholeText(reg) + "." + wholeText(bit); }

// The entries point into `diagram.blocks`, so they hold only while that vector is alive and
// unchanged. Labels are built once up front, not again in each comparison.
std::vector<LabelledBlock> listingOrder(const Diagram& diagram) {
    std::vector<LabelledBlock> order;
    order.reserve(diagram.blocks.size());
    for (const Block& block : diagram.blocks) order.push_back({block.label(), &block});
    // Connectors come first, then labels compared as text, so after the same prefix 10 sorts
    // before 2. Equal labels keep their order in the diagram.
    std::stable_sort(order.begin(), order.end(), [](const LabelledBlock& a, const LabelledBlock& b) {
        const bool terminalA = info(a.block->kind).isConnector();
        const bool terminalB = info(b.block->kind).isConnector();
        if (terminalA != terminalB) return terminalA;
        return a.label < b.label;
    });
    return order;
}

std::string Block::label() const {
    const KindInfo& row = info(kind);
    switch (kind) {
        case BlockKind::cursorKey: {
            static constexpr std::array<const char*, 4> arrows = {"▲", "►", "▼", "◄"};
            // A number outside 1 to 4 takes the nearest arrow, which keeps the array index valid.
            return std::string("C") + arrows[std::clamp<std::int64_t>(number, 1, 4) - 1];
        }
        case BlockKind::shiftBit:
            return shiftBitLabel(param("reg"), param("bit"));
        case BlockKind::high:
        case BlockKind::low:
            return row.symbol;
        case BlockKind::open:
            return "X";
        default:
            break;
    }
    if (row.prefix) return *row.prefix + numberText(number);
    return functionBlockLabel(number);
}

std::optional<std::string> Block::address() const {
    const auto& prefix = info(kind).prefix;
    if (!prefix) return std::nullopt;
    return *prefix + ":" + label();
}

// Looks at the block's own value first, then the initial value of its kind, and gives 0 for a key
// that neither knows. Reading never adds an entry to `params`.
double Block::param(std::string_view key) const {
    if (auto it = params.find(std::string(key)); it != params.end()) return it->second;
    for (const auto& spec : info(kind).params)
        if (spec.key == key) return spec.initial;
    return 0;
}

const Block* Diagram::block(const Uuid& id) const {
    const auto i = index(id);
    return i ? &blocks[*i] : nullptr;
}

Block* Diagram::block(const Uuid& id) {
    // Reuses the const lookup; casting const away is allowed because this diagram itself is not
    // const. The pointer lasts only until `blocks` is next changed.
    return const_cast<Block*>(static_cast<const Diagram&>(*this).block(id));
}

// A linear search; should an id occur twice, the first block wins.
std::optional<std::size_t> Diagram::index(const Uuid& id) const {
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].id == id) return i;
    return std::nullopt;
}

}  // namespace gatterbau
