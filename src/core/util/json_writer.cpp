/*
 * Writes JSON straight into one growing string as the calls arrive. Keys, values and opening
 * brackets first pass through beforeValue, which settles the comma and line break from two pieces
 * of state: the flag a key leaves behind and the emptiness flag of the innermost container. The
 * caller keeps the order: a key before each member's value, and each begin matched by its own end.
 */
#include "util/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace gatterbau {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const Utf8Step step = utf8Step(text.substr(i));
            if (step.valid) {
                out.append(text.substr(i, step.length));
                i += step.length;
            } else {
                out += "\xEF\xBF\xBD";  // U+FFFD, one per malformed byte
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

void JsonWriter::newline() {
    if (!pretty_) return;
    out_.push_back('\n');
    out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
    // The key already wrote the comma and indentation for this member, so its value only clears
    // the flag.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    // For [1,2] the 1 finds true and writes no comma, the 2 finds false and writes one.
    if (!levels_.back()) out_.push_back(',');
    levels_.back() = false;
    newline();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendJsonString(out_, name);
    out_ += pretty_ ? ": " : ":";
    afterKey_ = true;
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_.push_back(bracket);
    // Pushed after beforeValue, which must judge the comma by the parent container.
    levels_.push_back(true);
}

void JsonWriter::close(char bracket) {
    const bool empty = levels_.back();
    // Popped before the line break, so that the bracket is indented like its parent's members.
    // Needs an open container.
    levels_.pop_back();
    if (!empty) newline();
    out_.push_back(bracket);
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::value(std::string_view text) {
    beforeValue();
    appendJsonString(out_, text);
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(double number) {
    // Both early returns come before beforeValue because the methods they call run it themselves;
    // a second run would add a stray comma.
    if (auto whole = exactInt64(number)) return value(*whole);
    if (!std::isfinite(number)) return null();  // JSON has no form for NaN or infinity
    beforeValue();
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

}  // namespace gatterbau
