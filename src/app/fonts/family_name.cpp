#include "fonts/family_name.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/bytes.hpp"

namespace gatterbau::fonts {

namespace {

std::optional<std::uint32_t> read(const QByteArray& bytes, qsizetype at, int size) {
    if (at < 0 || at + size > bytes.size()) return std::nullopt;
    return static_cast<std::uint32_t>(bigEndian(asBytes(std::string_view(bytes.constData() + at, size))));
}

void write(QByteArray& bytes, qsizetype at, int size, std::uint32_t value) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// The sum of a table's big-endian 32-bit words, the last one padded with zeros.
std::uint32_t checksum(const QByteArray& table) {
    std::uint32_t sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        std::uint32_t word = 0;
        for (qsizetype i = at; i < at + 4; ++i)
            word = word << 8 | (i < table.size() ? static_cast<std::uint8_t>(table[i]) : 0U);
        sum += word;
    }
    return sum;
}

QByteArray utf16be(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

// Family (1), unique (3), full (4), typographic family (16), compatible full (18) and WWS
// family (21) names: the ones fontconfig and Qt find a face by.
bool namesFamily(std::uint32_t nameId) {
    static constexpr std::array<std::uint32_t, 6> ids = {1, 3, 4, 16, 18, 21};
    for (const std::uint32_t id : ids) {
        if (id == nameId) return true;
    }
    return false;
}

// The 'name' table with the matching records pointing at renamed copies appended to its
// strings; none when nothing matched or the table is malformed.
std::optional<QByteArray> renamedTable(QByteArray table, const QString& from, const QString& to) {
    const auto count = read(table, 2, 2);
    const auto storage = read(table, 4, 2);
    if (!count || !storage || *storage > static_cast<std::uint32_t>(table.size())) return std::nullopt;
    const std::array<QByteArray, 2> froms = {utf16be(from), from.toLatin1()};
    const std::array<QByteArray, 2> tos = {utf16be(to), to.toLatin1()};
    QByteArray added;
    bool renamed = false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const qsizetype record = 6 + static_cast<qsizetype>(i) * 12;
        const auto platform = read(table, record, 2);
        const auto encoding = read(table, record + 2, 2);
        const auto nameId = read(table, record + 6, 2);
        const auto length = read(table, record + 8, 2);
        const auto offset = read(table, record + 10, 2);
        if (!platform || !encoding || !nameId || !length || !offset) return std::nullopt;
        // Unicode and Windows names are UTF-16BE, Macintosh Roman ones 8-bit: ASCII either way.
        std::size_t kind = 0;
        if (*platform == 1 && *encoding == 0) {
            kind = 1;
        } else if (*platform != 0 && *platform != 3) {
            continue;
        }
        if (!namesFamily(*nameId)) continue;
        const qsizetype at = static_cast<qsizetype>(*storage) + *offset;
        if (at + *length > table.size()) return std::nullopt;
        const QByteArray name = table.mid(at, *length);
        if (!name.startsWith(froms[kind])) continue;
        const QByteArray replaced = tos[kind] + name.mid(froms[kind].size());
        const qsizetype newOffset = table.size() - static_cast<qsizetype>(*storage) + added.size();
        if (newOffset + replaced.size() > 0xFFFF || replaced.size() > 0xFFFF) return std::nullopt;
        write(table, record + 8, 2, static_cast<std::uint32_t>(replaced.size()));
        write(table, record + 10, 2, static_cast<std::uint32_t>(newOffset));
        added += replaced;
        renamed = true;
    }
    if (!renamed) return std::nullopt;
    return table + added;
}

}  // namespace

QByteArray renameFamily(const QByteArray& font, const QString& from, const QString& to) {
    const auto tables = read(font, 4, 2);
    if (!tables) return {};
    for (std::uint32_t i = 0; i < *tables; ++i) {
        const qsizetype record = 12 + static_cast<qsizetype>(i) * 16;
        if (font.mid(record, 4) != "name") continue;
        const auto offset = read(font, record + 8, 4);
        const auto length = read(font, record + 12, 4);
        if (!offset || !length || static_cast<qsizetype>(*offset) + *length > font.size()) return {};
        const auto table = renamedTable(font.mid(*offset, *length), from, to);
        if (!table) return {};
        // The new table goes after the last one, on a four-byte boundary; the old one stays
        // unused where it was, so every other table keeps its place and its bytes. The 'head'
        // table keeps its checksum adjustment: no reader checks it, and it names the bundled file.
        QByteArray result = font;
        result.append((4 - result.size() % 4) % 4, '\0');
        write(result, record + 4, 4, checksum(*table));
        write(result, record + 8, 4, static_cast<std::uint32_t>(result.size()));
        write(result, record + 12, 4, static_cast<std::uint32_t>(table->size()));
        result += *table;
        return result;
    }
    return {};
}

}  // namespace gatterbau::fonts
