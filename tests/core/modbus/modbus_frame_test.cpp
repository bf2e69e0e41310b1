#include <gtest/gtest.h>

#include "modbus/modbus_frame.hpp"
#include "support/error_of.hpp"

namespace gatterbau {
namespace {

using testing::errorOf;
using Table = LogoOperand::Table;

TEST(ModbusFrame, RequestsAndTheirFrames) {
    EXPECT_EQ(ModbusFrame::adu(1, 1, {0x03, 0x02, 0x00, 0x00, 0x08}),
              (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x02, 0x00, 0x00, 0x08}));
    EXPECT_EQ(ModbusFrame::adu(0xABCD, 7, {}), (Bytes{0xAB, 0xCD, 0, 0, 0, 1, 7}));
    EXPECT_EQ(ModbusFrame::adu(0xBEEF, 0x2A, {0x03}, 0x1234), (Bytes{0xBE, 0xEF, 0x12, 0x34, 0, 2, 0x2A, 0x03}));

    const std::pair<Bytes, Bytes> cases[] = {
        {ModbusFrame::readRequest(Table::coil, 8192, 20), {0x01, 0x20, 0x00, 0x00, 0x14}},
        {ModbusFrame::readRequest(Table::discreteInput, 0, 24), {0x02, 0x00, 0x00, 0x00, 0x18}},
        {ModbusFrame::readRequest(Table::inputRegister, 0, 8), {0x04, 0x00, 0x00, 0x00, 0x08}},
        {ModbusFrame::readRequest(Table::holdingRegister, 528, 64), {0x03, 0x02, 0x10, 0x00, 0x40}},
        {ModbusFrame::writeRequest(LogoOperand::q(1), 1), {0x05, 0x20, 0x00, 0xFF, 0x00}},
        {ModbusFrame::writeRequest(LogoOperand::q(1), 0), {0x05, 0x20, 0x00, 0x00, 0x00}},
        {ModbusFrame::writeRequest(LogoOperand::m(2), -7), {0x05, 0x20, 0x41, 0xFF, 0x00}},
        {ModbusFrame::writeRequest(LogoOperand::aq(1), -5), {0x06, 0x02, 0x00, 0xFF, 0xFB}},
        {ModbusFrame::writeRequest(LogoOperand::vw(20), 70000), {0x06, 0x00, 0x0A, 0x7F, 0xFF}},
        {ModbusFrame::writeRequest(LogoOperand::am(1), -70000), {0x06, 0x02, 0x10, 0x80, 0x00}},
        {ModbusFrame::writeRequest(LogoOperand::vw(0), -1), {0x06, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << i;

    // Inputs are refused before any frame exists: I1 would otherwise become a coil write to V0.0.
    EXPECT_EQ(errorOf<ModbusError>([] { ModbusFrame::writeRequest(LogoOperand::i(1), 1); }), "I1 ist nur lesbar");
    EXPECT_EQ(errorOf<ModbusError>([] { ModbusFrame::writeRequest(LogoOperand::ai(2), 1); }), "AI2 ist nur lesbar");
}

TEST(ModbusFrame, DecodesReadRepliesAndRefusesBadOnes) {
    using Values = std::vector<std::int64_t>;
    EXPECT_EQ(ModbusFrame::decodeRead({0x01, 0x01, 0x05}, true, 3), (Values{1, 0, 1}));
    EXPECT_EQ(ModbusFrame::decodeRead({0x01, 0x02, 0x05, 0x81}, true, 16),
              (Values{1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(ModbusFrame::decodeRead({0x03, 0x04, 0x00, 0x7B, 0xFF, 0x85}, false, 2),
              (Values{123, -123}));
    EXPECT_EQ(ModbusFrame::decodeRead({0x03, 0x02, 0xFF, 0xFE, 0x99}, false, 1), (Values{-2}));
    EXPECT_EQ(ModbusFrame::decodeRead({0x03, 0x00}, false, 0), Values{});

    const struct {
        Bytes pdu;
        bool bits;
        std::int64_t count;
        const char* text;
    } errors[] = {
        {{}, true, 9, "Leere Antwort"},
        {{0x83, 0x02}, true, 9, "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)"},
        {{0x83}, true, 9, "LOGO! meldet Modbus-Fehler 0 (unbekannt)"},
        {{0x81, 0x01}, true, 9, "LOGO! meldet Modbus-Fehler 1 (Funktion nicht unterstützt)"},
        {{0x81, 0x03}, true, 9, "LOGO! meldet Modbus-Fehler 3 (Wert ungültig)"},
        {{0x81, 0x04}, true, 9, "LOGO! meldet Modbus-Fehler 4 (Gerätefehler)"},
        {{0x81, 0x05}, true, 9, "LOGO! meldet Modbus-Fehler 5 (unbekannt)"},
        {{0x81, 0x06}, true, 9, "LOGO! meldet Modbus-Fehler 6 (Gerät beschäftigt)"},
        {{0x01}, true, 9, "Antwort zu kurz"},
        {{0x01, 0x02, 0x05}, true, 9, "Antwort zu kurz"},
        {{0x01, 0x01, 0x05}, true, 9, "Zu wenige Bits in der Antwort"},
        {{0x03, 0x04, 0x00, 0x7B}, false, 2, "Antwort zu kurz"},
        {{0x03, 0x02, 0x00, 0x7B}, false, 2, "Zu wenige Register in der Antwort"},
    };
    for (const auto& [pdu, bits, count, text] : errors)
        EXPECT_EQ(errorOf<ModbusError>([&] { ModbusFrame::decodeRead(pdu, bits, count); }), text);
}

}  // namespace
}  // namespace gatterbau
