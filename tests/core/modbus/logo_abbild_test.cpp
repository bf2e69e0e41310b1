/*
 * Checks the process image of a LOGO!: its text form, the lookup of single operands, equality, and
 * lesen(), which fills an image through a ModbusClient. The first tests set the fields by hand.
 * The last two let lesen() talk to a peer on the loopback address, one that serves known values
 * and one that fails midway, so both the result and the order of requests are fixed. Operands
 * count from 1 but the fields from 0, so `i[4]` is I5.
 */
#include "modbus/logo_abbild.hpp"

#include <gtest/gtest.h>

#include "modbus/modbus_client.hpp"
#include "support/error_of.hpp"
#include "support/reference_modbus_server.hpp"
#include "support/scripted_peer.hpp"

namespace gatterbau {
namespace {

using testing::errorOf;
using testing::ScriptedPeer;
using Table = LogoOperand::Table;

TEST(LogoAbbild, TextOfAnEmptyImage) {
    EXPECT_EQ(LogoAbbild().text(), "I: alle aus\nQ: alle aus\nM: alle aus\nAI: alle 0\nAQ: alle 0\nAM: alle 0");
}

TEST(LogoAbbild, TextListsTheOperandsThatAreOnOrNotZero) {
    LogoAbbild image;
    image.i[0] = image.i[4] = image.i[23] = true;
    image.q[19] = true;
    image.ai[0] = 123;
    image.ai[2] = -7;
    image.am[63] = -32768;
    EXPECT_EQ(image.text(),
              "I: I1 I5 I24 ein\nQ: Q20 ein\nM: alle aus\nAI: AI1=123 AI3=-7\nAQ: alle 0\nAM: AM64=-32768");
}

TEST(LogoAbbild, WertLooksUpBitsAndRegisters) {
    LogoAbbild image;
    image.q[2] = true;
    image.aq[7] = -50;
    image.am[0] = 4711;
    // A bit comes back as 0 or 1 and a register as its signed number. V and VW operands are not
    // part of the image and give no value.
    const struct {
        LogoOperand operand;
        std::optional<std::int64_t> value;
    } cases[] = {
        {LogoOperand::i(1), 0},       {LogoOperand::q(3), 1},         {LogoOperand::m(64), 0},
        {LogoOperand::ai(8), 0},      {LogoOperand::aq(8), -50},      {LogoOperand::am(1), 4711},
        {LogoOperand::v(0, 0), {}},   {LogoOperand::vw(0), {}},
        // Built by hand beyond a field: no value rather than a read outside it.
        {LogoOperand::i(25), {}},     {LogoOperand::q(0), {}},        {LogoOperand::am(65), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(image.wert(c.operand), c.value) << c.operand.description();

    // The lookup must go by the actual size of the field: Q3 was there above, but with two entries
    // left it gives no value.
    image.q.resize(2);
    EXPECT_EQ(image.wert(LogoOperand::q(3)), std::nullopt);
}

TEST(LogoAbbild, ImagesAreEqualOnlyWhenEveryFieldIs) {
    LogoAbbild a, b;
    EXPECT_EQ(a, b);
    b.am[10] = 1;
    EXPECT_NE(a, b);
    b = a;
    // The entries that remain are equal, so the length alone has to make the images differ.
    b.m.pop_back();
    EXPECT_NE(a, b);
}

TEST(LogoAbbild, LesenReadsTheWholeImageFromAReferenceServer) {
    testing::ReferenceModbusServer server;
    auto& map = server.map();
    map.tab_input_bits[0] = map.tab_input_bits[23] = 1;
    // Q starts at coil 8192 and M at 8256, so these two are Q20 and M6.
    map.tab_bits[8192 + 19] = 1;
    map.tab_bits[8256 + 5] = 1;
    map.tab_bits[8191] = map.tab_bits[8212] = 1;  // beside Q1 and Q20: not in the image
    // Registers are unsigned 16-bit words. -300 travels as 65236 and has to come back with its
    // sign.
    map.tab_input_registers[1] = static_cast<std::uint16_t>(-300);
    map.tab_registers[512 + 7] = 50;
    map.tab_registers[528 + 63] = 32767;
    map.tab_registers[511] = 99;  // a V word

    ModbusClient client("127.0.0.1", server.port(), 1);
    client.connect(3);
    LogoAbbild expected;
    expected.i[0] = expected.i[23] = true;
    expected.q[19] = true;
    expected.m[5] = true;
    expected.ai[1] = -300;
    expected.aq[7] = 50;
    expected.am[63] = 32767;
    EXPECT_EQ(LogoAbbild::lesen(client), expected);
}

TEST(LogoAbbild, LesenStopsAtTheFirstFailingRead) {
    std::vector<Bytes> requests;
    {
        ScriptedPeer peer([&](ScriptedPeer& p) {
            for (;;) {
                const Bytes frame = p.readFrame();
                // A full read request is 12 bytes, 7 of header and 5 of request. Anything shorter
                // means the client has closed, which ends the script.
                if (frame.size() < 12) return;
                const Bytes pdu(frame.begin() + 7, frame.end());
                requests.push_back(pdu);
                if (requests.size() == 4) {
                    // An exception reply repeats the function code with the top bit set, here 0x04
                    // as 0x84, followed by the error code.
                    p.reply(testing::transactionOf(frame), {0x84, 0x02});
                    continue;
                }
                // The first three reads are of bits: all on.
                const auto bytes = static_cast<std::uint8_t>(((pdu[3] << 8 | pdu[4]) + 7) / 8);
                // Bits are packed eight to a byte, rounded up: the 20 coils of Q need (20 + 7) / 8
                // = 3 bytes.
                Bytes reply{pdu[0], bytes};
                reply.resize(2 + bytes, 0xFF);
                p.reply(testing::transactionOf(frame), reply);
            }
        });
        ModbusClient client("127.0.0.1", peer.port(), 1);
        client.connect(3);
        EXPECT_EQ(errorOf<ModbusError>([&] { LogoAbbild::lesen(client); }),
                  "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)");
    }
    const std::vector<Bytes> expected = {
        ModbusFrame::readRequest(Table::discreteInput, 0, 24),
        ModbusFrame::readRequest(Table::coil, 8192, 20),
        ModbusFrame::readRequest(Table::coil, 8256, 64),
        ModbusFrame::readRequest(Table::inputRegister, 0, 8),
    };
    // The list ends with the refused read, so nothing was requested for AQ and AM after it.
    EXPECT_EQ(requests, expected);
}

}  // namespace
}  // namespace gatterbau
