#pragma once
// The client side of the Modbus TCP codec, the MBAP header both sides read, and the one error
// type of the Modbus link.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "modbus/logo_operand.hpp"
#include "util/bytes.hpp"

namespace gatterbau {

struct ModbusError : std::exception {
    std::string description;  // the complete German message

    explicit ModbusError(std::string description) : description(std::move(description)) {}
    const char* what() const noexcept override { return description.c_str(); }

    // "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)".
    static ModbusError exception(std::uint8_t code);
};

namespace ModbusFrame {

// MBAP header (transaction, protocol, length, unit) followed by the PDU. Clients send protocol
// 0; a server echoes the request's.
Bytes adu(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu, std::uint16_t protocol = 0);
// The bytes that follow a 7-byte MBAP header (the unit byte counts in its length field); none
// for a length outside 2 ... 259, which no frame has.
std::optional<std::size_t> followingBytes(std::span<const std::uint8_t> header);
Bytes readRequest(LogoOperand::Table table, std::uint16_t start, std::uint16_t count);
// A value as a register holds it: clamped into -32768 ... 32767.
std::int16_t registerValue(std::int64_t value);
// Write single register (value clamped to 16 bits) or single coil (on when not 0). Throws for
// an input, which the device only reads.
Bytes writeRequest(const LogoOperand& operand, std::int64_t value);
// Throws the device's exception when the reply PDU is one.
void throwIfException(const Bytes& pdu);
// `count` values of a read response: bits as 0 or 1, registers as signed 16-bit numbers.
std::vector<std::int64_t> decodeRead(const Bytes& pdu, bool bits, std::int64_t count);

}  // namespace ModbusFrame

}  // namespace gatterbau
