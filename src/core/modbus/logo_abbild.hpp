#pragma once
// A snapshot of the operands a LOGO! 8 shows: digital inputs, outputs and flags and analog
// inputs, outputs and flags (not the V memory), read in one go over Modbus TCP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modbus/logo_operand.hpp"

namespace gatterbau {

class ModbusClient;

struct LogoAbbild {
    // Element k belongs to operand number k + 1; registers are the signed 16-bit values read.
    std::vector<bool> i = std::vector<bool>(24);
    std::vector<bool> q = std::vector<bool>(20);
    std::vector<bool> m = std::vector<bool>(64);
    std::vector<std::int64_t> ai = std::vector<std::int64_t>(8);
    std::vector<std::int64_t> aq = std::vector<std::int64_t>(8);
    std::vector<std::int64_t> am = std::vector<std::int64_t>(64);

    // Six reads one after the other; the first failing read's ModbusError passes through.
    static LogoAbbild lesen(ModbusClient& client);

    // Bits as 0 or 1, registers as read; none for V and VW and for numbers beyond a field.
    std::optional<std::int64_t> wert(const LogoOperand& operand) const;
    // Six lines such as "I: I1 I5 ein", "Q: alle aus", "AI: AI1=123 AI3=-7", "AM: alle 0".
    std::string text() const;

    bool operator==(const LogoAbbild&) const = default;
};

}  // namespace gatterbau
