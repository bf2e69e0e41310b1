/*
 * Fixes what LogoOperand accepts as text, where each kind of operand lies in the Modbus tables,
 * and how operands compare and hash. parse() enforces the ranges of the device, whereas the
 * factories such as q() take numbers outside them. That is why modbus() has to check again and
 * throws when no 16-bit address fits.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "modbus/logo_operand.hpp"
#include "modbus/modbus_frame.hpp"

namespace gatterbau {
namespace {

using Table = LogoOperand::Table;

TEST(LogoOperand, ParsesTheDeviceOperands) {
    const std::pair<const char*, const char*> accepted[] = {
        {" Q3\t", "Q3"},   {"q3", "Q3"},       {"I24", "I24"},       {"Q20", "Q20"},
        {"M64", "M64"},    {"AI8", "AI8"},     {"Ai1", "AI1"},       {"AQ8", "AQ8"},
        {"AM64", "AM64"},  {"vw20", "VW20"},   {"VW0", "VW0"},       {"VW850", "VW850"},
        {"I+1", "I1"},     {"i01", "I1"},      {"V10.3", "V10.3"},   {"V.10.3", "V10.3"},
        {"V10..3", "V10.3"}, {"V10.3.x", "V10.3"}, {"v850.7", "V850.7"}, {"V0.0", "V0.0"},
        {"V010.+3", "V10.3"}, {"\u00a0M1\u3000", "M1"},
        {"V€.10.3", "V10.3"}, {"V\u00a0.10.3", "V10.3"}, {"\u0131\u0031", "I1"}, {"a\u01311", "AI1"},
    };
    for (const auto& [text, form] : accepted) {
        const auto operand = LogoOperand::parse(text);
        ASSERT_TRUE(operand.has_value()) << text;
        EXPECT_EQ(operand->description(), form) << text;
        // The normal form must parse back to the same operand, so a description can be stored and
        // read again.
        EXPECT_EQ(LogoOperand::parse(form), operand) << text;
    }
    // The neighbours of the accepted texts show the limits: a tab at the end is trimmed but a
    // newline is not, and "V10.3.1" is refused while "V10.3.x" passes. The long number is one more
    // than a 64-bit integer can hold.
    const char* refused[] = {
        "Q3\n", "Q 3",  "I0",     "I25",     "Q21",   "M65",    "AI9",    "AQ0",
        "AM65", "VW851", "VW852", "VW-2",   "V851.0", "V10.8",  "V10",    "V10.3.1",
        "V10.x", "V-1.0", "I-0",   "X1",     "IQ1",   "12",     "",       "I",
        "I1.0", "I 1",  "I9223372036854775808", "I1x", "Ä1", "I１", "M+-1", "\n", "Vä.10.3",
    };
    for (const char* text : refused) EXPECT_EQ(LogoOperand::parse(text), std::nullopt) << text;
}

TEST(LogoOperand, MapsOntoTheLogoAddressTable) {
    // Numbered operands lie at their start address plus n - 1, so AM64 is 528 + 63 = 591. A V bit
    // is byte * 8 + bit, so V850.7 is 6807. VW counts bytes but registers hold two, so VW850 is
    // register 425.
    const struct {
        LogoOperand operand;
        Table table;
        std::uint16_t address;
        bool writable;
        bool bit;
    } cases[] = {
        {LogoOperand::i(1), Table::discreteInput, 0, false, true},
        {LogoOperand::i(24), Table::discreteInput, 23, false, true},
        {LogoOperand::q(1), Table::coil, 8192, true, true},
        {LogoOperand::q(20), Table::coil, 8211, true, true},
        {LogoOperand::m(1), Table::coil, 8256, true, true},
        {LogoOperand::m(64), Table::coil, 8319, true, true},
        {LogoOperand::v(0, 0), Table::coil, 0, true, true},
        {LogoOperand::v(850, 7), Table::coil, 6807, true, true},
        {LogoOperand::ai(1), Table::inputRegister, 0, false, false},
        {LogoOperand::ai(8), Table::inputRegister, 7, false, false},
        {LogoOperand::aq(1), Table::holdingRegister, 512, true, false},
        {LogoOperand::am(64), Table::holdingRegister, 591, true, false},
        {LogoOperand::vw(0), Table::holdingRegister, 0, true, false},
        {LogoOperand::vw(850), Table::holdingRegister, 425, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operand.description());
        EXPECT_EQ(c.operand.modbus(), (LogoOperand::Modbus{c.table, c.address}));
        EXPECT_EQ(c.operand.writable(), c.writable);
        EXPECT_EQ(c.operand.isBit(), c.bit);
    }
    // 8192 + 59999 = 68191 does not fit into 16 bits and must not wrap to another coil.
    EXPECT_THROW(LogoOperand::q(60000).modbus(), ModbusError);
    // At the ends of the 64-bit range even the address arithmetic would overflow, so the range has
    // to be checked before calculating.
    EXPECT_THROW(LogoOperand::i(std::numeric_limits<std::int64_t>::min()).modbus(), ModbusError);
    EXPECT_THROW(LogoOperand::v(std::numeric_limits<std::int64_t>::max(), 7).modbus(), ModbusError);
}

TEST(LogoOperand, EqualityAndHashByCaseAndPayload) {
    // "q01" equals Q1, which leaves four of the five. Q1 and M1 share their number, and V1.0 and
    // V0.1 swap theirs, so the kind and the position of each number must count.
    std::unordered_set<LogoOperand> set{LogoOperand::q(1), LogoOperand::m(1), LogoOperand::v(1, 0),
                                        LogoOperand::v(0, 1), *LogoOperand::parse("q01")};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_NE(LogoOperand::q(1), LogoOperand::m(1));
    EXPECT_NE(LogoOperand::v(1, 0), LogoOperand::v(1, 1));
}

}  // namespace
}  // namespace gatterbau
