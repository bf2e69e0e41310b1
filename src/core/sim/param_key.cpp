/*
 * Translates parameter keys between enumerator and text, and builds a table giving each block
 * kind's position of a key in its parameter list. The table is filled on the first call and shared
 * from then on.
 */
#include "sim/param_key.hpp"

#include <array>

namespace gatterbau::sim {

namespace {

// The order must match the enumerators of Key, since both lookups cast between position and key.
// Case matters: "mode" and "Mode" are separate entries.
constexpr std::array<std::string_view, kKeyCount> kTexts = {
    "mode", "freq", "reg", "bit", "T", "rem", "TH", "TL", "N", "Tw", "TwL",
    "d1", "on1", "off1", "d2", "on2", "off2", "d3", "on3", "off3", "pulse",
    "onD", "offD", "monthly", "yearly", "lat", "lon", "tz", "dst", "offR", "offS",
    "tb", "On", "Off", "Start", "MI", "OT", "q0", "G_T", "A", "B", "p", "dOff", "Min", "Max",
    "V1", "op1", "pr1", "V2", "op2", "pr2", "V3", "op3", "pr3", "V4", "qen",
    "ref", "err", "autoRst", "L1", "L2", "MaxL", "StSp", "Rate", "SP", "Mq", "KC", "TI", "Dir",
    "Sn", "Mode", "ERst", "St", "Num", "prio", "ackReq", "tick", "tickT", "type", "state", "out",
};

}  // namespace

const SlotTable& slotTable() {
    static const SlotTable table = [] {
        SlotTable slots{};
        // Zero is a valid position, so absent keys need their own marker before the real positions
        // are entered.
        for (auto& row : slots) row.fill(kNoSlot);
        for (BlockKind kind : allBlockKinds()) {
            const auto& params = info(kind).params;
            for (std::size_t i = 0; i < params.size(); ++i)
                if (auto key = keyFromText(params[i].key))
                    slots[index(kind)][static_cast<std::size_t>(*key)] = static_cast<std::uint8_t>(i);
        }
        return slots;
    }();
    return table;
}

std::string_view keyText(Key key) { return kTexts[static_cast<std::size_t>(key)]; }

std::optional<Key> keyFromText(std::string_view text) {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (kTexts[i] == text) return static_cast<Key>(i);
    return std::nullopt;
}

}  // namespace gatterbau::sim
