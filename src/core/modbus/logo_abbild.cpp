#include "modbus/logo_abbild.hpp"

#include "modbus/modbus_client.hpp"
#include "util/number_text.hpp"

namespace gatterbau {

namespace {

std::vector<bool> bitsOf(const std::vector<std::int64_t>& values) {
    std::vector<bool> out(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) out[k] = values[k] != 0;
    return out;
}

// `count` values from `first` on, where the device publishes them.
std::vector<std::int64_t> readFrom(ModbusClient& client, const LogoOperand& first, std::size_t count) {
    const auto [table, address] = first.modbus();
    return client.read(table, address, static_cast<std::int64_t>(count));
}

template <class T>
std::optional<std::int64_t> element(const std::vector<T>& field, std::int64_t number) {
    if (number < 1 || number > static_cast<std::int64_t>(field.size())) return std::nullopt;
    return static_cast<std::int64_t>(field[static_cast<std::size_t>(number - 1)]);
}

std::string bitLine(const char* area, const std::vector<bool>& field) {
    std::string items;
    for (std::size_t k = 0; k < field.size(); ++k) {
        if (!field[k]) continue;
        if (!items.empty()) items += ' ';
        items += area + numberText(static_cast<std::int64_t>(k + 1));
    }
    return std::string(area) + ": " + (items.empty() ? "alle aus" : items + " ein");
}

std::string registerLine(const char* area, const std::vector<std::int64_t>& field) {
    std::string items;
    for (std::size_t k = 0; k < field.size(); ++k) {
        if (field[k] == 0) continue;
        if (!items.empty()) items += ' ';
        items += area + numberText(static_cast<std::int64_t>(k + 1)) + "=" + numberText(field[k]);
    }
    return std::string(area) + ": " + (items.empty() ? "alle 0" : items);
}

}  // namespace

LogoAbbild LogoAbbild::lesen(ModbusClient& client) {
    LogoAbbild image;
    image.i = bitsOf(readFrom(client, LogoOperand::i(1), image.i.size()));
    image.q = bitsOf(readFrom(client, LogoOperand::q(1), image.q.size()));
    image.m = bitsOf(readFrom(client, LogoOperand::m(1), image.m.size()));
    image.ai = readFrom(client, LogoOperand::ai(1), image.ai.size());
    image.aq = readFrom(client, LogoOperand::aq(1), image.aq.size());
    image.am = readFrom(client, LogoOperand::am(1), image.am.size());
    return image;
}

std::optional<std::int64_t> LogoAbbild::wert(const LogoOperand& operand) const {
    switch (operand.kind) {
        case LogoOperand::Case::i: return element(i, operand.number);
        case LogoOperand::Case::q: return element(q, operand.number);
        case LogoOperand::Case::m: return element(m, operand.number);
        case LogoOperand::Case::ai: return element(ai, operand.number);
        case LogoOperand::Case::aq: return element(aq, operand.number);
        case LogoOperand::Case::am: return element(am, operand.number);
        case LogoOperand::Case::v:
        case LogoOperand::Case::vw: return std::nullopt;
    }
    return std::nullopt;
}

std::string LogoAbbild::text() const {
    return bitLine("I", i) + "\n" + bitLine("Q", q) + "\n" + bitLine("M", m) + "\n" + registerLine("AI", ai) +
           "\n" + registerLine("AQ", aq) + "\n" + registerLine("AM", am);
}

}  // namespace gatterbau
