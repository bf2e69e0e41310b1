#include "modbus/logo_operand.hpp"

#include <algorithm>
#include <vector>

#include "modbus/modbus_frame.hpp"
#include "util/hashing.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace gatterbau {

namespace {

// Blanks of every width and the tab, but no line breaks.
bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Upper case as far as it matters here: only ASCII letters and the dotless i, whose capital
// is I, can become part of a known area code.
std::string encode(const std::vector<char32_t>& code) {
    std::string out;
    for (char32_t c : code) {
        if (c == 0x131) c = 'I';
        if (c < 0x80)
            out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        else
            out.push_back('\x80');  // never part of a known code or number
    }
    return out;
}

std::optional<LogoOperand> inRange(LogoOperand operand, std::int64_t lo, std::int64_t hi) {
    if (operand.number < lo || operand.number > hi) return std::nullopt;
    return operand;
}

}  // namespace

std::optional<LogoOperand> LogoOperand::parse(std::string_view text) {
    std::vector<char32_t> chars = decodeUtf8(text);
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && isBlank(chars[begin])) ++begin;
    while (end > begin && isBlank(chars[end - 1])) --end;
    std::size_t split = begin;
    while (split < end && isLetter(chars[split])) ++split;
    const std::string area = encode({chars.begin() + begin, chars.begin() + split});
    const std::string rest = encode({chars.begin() + split, chars.begin() + end});

    if (area == "V") {
        std::vector<std::int64_t> numbers;
        std::size_t start = 0;
        while (start <= rest.size()) {
            const std::size_t dot = std::min(rest.find('.', start), rest.size());
            if (auto n = parseInt64(std::string_view(rest).substr(start, dot - start)))
                numbers.push_back(*n);
            start = dot + 1;
        }
        if (numbers.size() != 2) return std::nullopt;
        if (numbers[0] < 0 || numbers[0] > 850 || numbers[1] < 0 || numbers[1] > 7) return std::nullopt;
        return v(numbers[0], numbers[1]);
    }
    const auto n = parseInt64(rest);
    if (!n) return std::nullopt;
    if (area == "I") return inRange(i(*n), 1, 24);
    if (area == "Q") return inRange(q(*n), 1, 20);
    if (area == "M") return inRange(m(*n), 1, 64);
    if (area == "AI") return inRange(ai(*n), 1, 8);
    if (area == "AQ") return inRange(aq(*n), 1, 8);
    if (area == "AM") return inRange(am(*n), 1, 64);
    if (area == "VW" && *n % 2 == 0) return inRange(vw(*n), 0, 850);
    return std::nullopt;
}

std::string LogoOperand::description() const {
    const std::string n = numberText(number);
    switch (kind) {
        case Case::i: return "I" + n;
        case Case::q: return "Q" + n;
        case Case::m: return "M" + n;
        case Case::v: return "V" + n + "." + numberText(bit);
        case Case::ai: return "AI" + n;
        case Case::aq: return "AQ" + n;
        case Case::am: return "AM" + n;
        case Case::vw: return "VW" + n;
    }
    return n;
}

LogoOperand::Modbus LogoOperand::modbus() const {
    // Computed wide so that a hand-built operand cannot overflow on the way.
    const __int128 n = number;
    Table table = Table::coil;
    __int128 address = 0;
    switch (kind) {
        case Case::i: table = Table::discreteInput, address = n - 1; break;
        case Case::q: table = Table::coil, address = 8192 + n - 1; break;
        case Case::m: table = Table::coil, address = 8256 + n - 1; break;
        case Case::v: table = Table::coil, address = 8 * n + bit; break;
        case Case::ai: table = Table::inputRegister, address = n - 1; break;
        case Case::aq: table = Table::holdingRegister, address = 512 + n - 1; break;
        case Case::am: table = Table::holdingRegister, address = 528 + n - 1; break;
        case Case::vw: table = Table::holdingRegister, address = n / 2; break;
    }
    if (address < 0 || address > 65535)
        throw ModbusError("Operand " + description() + " liegt außerhalb des Modbus-Adressbereichs");
    return {table, static_cast<std::uint16_t>(address)};
}

}  // namespace gatterbau

std::size_t std::hash<gatterbau::LogoOperand>::operator()(
    const gatterbau::LogoOperand& operand) const noexcept {
    std::size_t seed = static_cast<std::size_t>(operand.kind);
    gatterbau::hashCombine(seed, std::hash<std::int64_t>{}(operand.number));
    if (operand.kind == gatterbau::LogoOperand::Case::v)
        gatterbau::hashCombine(seed, std::hash<std::int64_t>{}(operand.bit));
    return seed;
}
