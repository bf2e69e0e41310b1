#pragma once
// Parameter keys as numbers, so that a running simulation reads a parameter by index instead of
// comparing key texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/catalog.hpp"

namespace gatterbau::sim {

// Every key of the catalogue.
enum class Key : std::uint8_t {
    mode, freq, reg, bit, T, rem, TH, TL, N, Tw, TwL,
    d1, on1, off1, d2, on2, off2, d3, on3, off3, pulse,
    onD, offD, monthly, yearly, lat, lon, tz, dst, offR, offS,
    tb, On, Off, Start, MI, OT, q0, G_T, A, B, p, dOff, Min, Max,
    V1, op1, pr1, V2, op2, pr2, V3, op3, pr3, V4, qen,
    ref, err, autoRst, L1, L2, MaxL, StSp, Rate, SP, Mq, KC, TI, Dir,
    Sn, Mode, ERst, St, Num, prio, ackReq, tick, tickT, type, state, out,
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::out) + 1;

std::string_view keyText(Key key);
std::optional<Key> keyFromText(std::string_view text);

// Position of each key in each kind's parameter list, or `kNoSlot` when the kind has no such key.
inline constexpr std::uint8_t kNoSlot = 0xff;
using SlotTable = std::array<std::array<std::uint8_t, kKeyCount>, kBlockKindCount>;
const SlotTable& slotTable();

}  // namespace gatterbau::sim
