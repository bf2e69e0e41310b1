#include "modbus/modbus_frame.hpp"

#include <algorithm>
#include <span>

#include "util/number_text.hpp"

namespace gatterbau {

namespace {

const char* exceptionText(std::uint8_t code) {
    switch (code) {
        case 1: return "Funktion nicht unterstützt";
        case 2: return "Adresse ungültig";
        case 3: return "Wert ungültig";
        case 4: return "Gerätefehler";
        case 6: return "Gerät beschäftigt";
        default: return "unbekannt";
    }
}

std::uint8_t readFunction(LogoOperand::Table table) {
    switch (table) {
        case LogoOperand::Table::discreteInput: return 2;
        case LogoOperand::Table::coil: return 1;
        case LogoOperand::Table::inputRegister: return 4;
        case LogoOperand::Table::holdingRegister: return 3;
    }
    return 0;
}

}  // namespace

ModbusError ModbusError::exception(std::uint8_t code) {
    return ModbusError("LOGO! meldet Modbus-Fehler " + numberText(std::int64_t{code}) + " (" +
                       exceptionText(code) + ")");
}

namespace ModbusFrame {

Bytes adu(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu, std::uint16_t protocol) {
    Bytes out;
    out.reserve(7 + pdu.size());
    appendBigEndian(out, transaction, 2);
    appendBigEndian(out, protocol, 2);
    appendBigEndian(out, static_cast<std::uint16_t>(pdu.size() + 1), 2);
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

std::optional<std::size_t> followingBytes(std::span<const std::uint8_t> header) {
    const auto length = bigEndian(header.subspan(4, 2));
    if (length < 2 || length > 259) return std::nullopt;
    return static_cast<std::size_t>(length - 1);
}

std::int16_t registerValue(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

Bytes readRequest(LogoOperand::Table table, std::uint16_t start, std::uint16_t count) {
    Bytes out{readFunction(table)};
    appendBigEndian(out, start, 2);
    appendBigEndian(out, count, 2);
    return out;
}

Bytes writeRequest(const LogoOperand& operand, std::int64_t value) {
    if (!operand.writable()) throw ModbusError(operand.description() + " ist nur lesbar");
    const auto [table, address] = operand.modbus();
    Bytes out;
    if (table == LogoOperand::Table::inputRegister || table == LogoOperand::Table::holdingRegister) {
        out.push_back(6);
        appendBigEndian(out, address, 2);
        appendBigEndian(out, static_cast<std::uint16_t>(registerValue(value)), 2);
    } else {
        out.push_back(5);
        appendBigEndian(out, address, 2);
        appendBigEndian(out, value != 0 ? 0xFF00 : 0x0000, 2);
    }
    return out;
}

void throwIfException(const Bytes& pdu) {
    if (!pdu.empty() && (pdu[0] & 0x80)) throw ModbusError::exception(pdu.size() > 1 ? pdu[1] : 0);
}

std::vector<std::int64_t> decodeRead(const Bytes& pdu, bool bits, std::int64_t count) {
    if (pdu.empty()) throw ModbusError("Leere Antwort");
    throwIfException(pdu);
    if (pdu.size() < 2 || pdu.size() < std::size_t{pdu[1]} + 2) throw ModbusError("Antwort zu kurz");
    const std::uint8_t* data = pdu.data() + 2;
    const std::int64_t byteCount = pdu[1];
    if (count < 0) count = 0;
    std::vector<std::int64_t> values;
    if (bits) {
        if (byteCount * 8 < count) throw ModbusError("Zu wenige Bits in der Antwort");
        values.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) values.push_back((data[i / 8] >> (i % 8)) & 1);
    } else {
        if (byteCount < 2 * count) throw ModbusError("Zu wenige Register in der Antwort");
        values.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            const auto word = static_cast<std::uint16_t>(bigEndian(std::span(data + 2 * i, 2)));
            values.push_back(static_cast<std::int16_t>(word));
        }
    }
    return values;
}

}  // namespace ModbusFrame

}  // namespace gatterbau
