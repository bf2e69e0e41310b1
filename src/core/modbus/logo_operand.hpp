#pragma once
// One addressable operand of a LOGO! 8 (I1, Q3, M12, V10.3, AI2, AQ1, AM5, VW20) and where the
// device publishes it over Modbus TCP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gatterbau {

struct LogoOperand {
    // The order is the hashing discriminator.
    enum class Case : std::uint8_t { i, q, m, v, ai, aq, am, vw };
    enum class Table : std::uint8_t { discreteInput, coil, inputRegister, holdingRegister };

    struct Modbus {
        Table table = Table::discreteInput;
        std::uint16_t address = 0;
        bool operator==(const Modbus&) const = default;
    };

    Case kind = Case::i;
    std::int64_t number = 1;  // the byte for v and vw
    std::int64_t bit = 0;     // v only

    static LogoOperand i(std::int64_t n) { return {Case::i, n, 0}; }
    static LogoOperand q(std::int64_t n) { return {Case::q, n, 0}; }
    static LogoOperand m(std::int64_t n) { return {Case::m, n, 0}; }
    static LogoOperand v(std::int64_t byte, std::int64_t bit) { return {Case::v, byte, bit}; }
    static LogoOperand ai(std::int64_t n) { return {Case::ai, n, 0}; }
    static LogoOperand aq(std::int64_t n) { return {Case::aq, n, 0}; }
    static LogoOperand am(std::int64_t n) { return {Case::am, n, 0}; }
    static LogoOperand vw(std::int64_t byte) { return {Case::vw, byte, 0}; }

    // Case-insensitive, blanks and tabs around are ignored; none for anything the device lacks.
    static std::optional<LogoOperand> parse(std::string_view text);

    std::string description() const;
    // Throws ModbusError for an operand built by hand whose address does not fit 16 bits.
    Modbus modbus() const;
    bool writable() const { return kind != Case::i && kind != Case::ai; }
    bool isBit() const { return kind == Case::i || kind == Case::q || kind == Case::m || kind == Case::v; }

    bool operator==(const LogoOperand&) const = default;
};

}  // namespace gatterbau

template <>
struct std::hash<gatterbau::LogoOperand> {
    std::size_t operator()(const gatterbau::LogoOperand& operand) const noexcept;
};
