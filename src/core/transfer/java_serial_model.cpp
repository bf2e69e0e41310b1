/*
 * Converts, looks up and allocates the values and objects of a serialised stream. Instance reads
 * and writes go through one search that walks from the most derived class to the root and pairs
 * each class with its slot of level data; writes are first converted to the field's declared type.
 * Graph hands out raw pointers into its own containers, so they are valid only as long as the
 * graph.
 */
#include <bit>
#include <cmath>
#include <limits>

#include "transfer/java_serial.hpp"
#include "util/bytes.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace gatterbau::java_serial {

Value Value::ofDouble(double v) { return ofDoubleBits(std::bit_cast<std::uint64_t>(v)); }
Value Value::ofFloat(float v) { return ofFloatBits(std::bit_cast<std::uint32_t>(v)); }

// The plain cast suffices because the factories sign-extend: ofByte(-1) stores 64 one bits and
// reads back as -1, while a char is zero-extended and never negative.
std::optional<std::int64_t> Value::asInt() const {
    switch (kind_) {
    case Kind::byte_:
    case Kind::char_:
    case Kind::short_:
    case Kind::int_:
    case Kind::long_: return static_cast<std::int64_t>(bits_);
    default: return std::nullopt;
    }
}

std::optional<bool> Value::asBool() const {
    if (kind_ != Kind::bool_) return std::nullopt;
    return bits_ != 0;
}

std::optional<double> Value::asDouble() const {
    if (kind_ != Kind::double_) return std::nullopt;
    return std::bit_cast<double>(bits_);
}

std::optional<std::string> Value::string() const {
    if (const JString* s = jstring()) return s->value();
    return std::nullopt;
}

std::string utf8Lossy(std::span<const std::uint8_t> bytes) {
    return gatterbau::utf8Lossy(gatterbau::asText(bytes));
}

std::string JString::value() const { return utf8Lossy(bytes); }

// The walk along superDesc meets the leaf first, so the chain is copied out in reverse to match
// the root-first order of Instance::data.
std::vector<ClassDesc*> ClassDesc::hierarchy() const {
    std::vector<ClassDesc*> chain;
    for (const ClassDesc* d = this; d; d = d->superDesc) chain.push_back(const_cast<ClassDesc*>(d));
    return {chain.rbegin(), chain.rend()};
}

std::optional<std::size_t> ClassDesc::fieldIndex(std::string_view fieldName) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == fieldName) return i;
    }
    return std::nullopt;
}

std::string Instance::className() const { return desc && desc->name ? desc->name->value() : std::string(); }

namespace {

std::size_t chainLength(const ClassDesc* desc) {
    std::size_t n = 0;
    for (; desc; desc = desc->superDesc) ++n;
    return n;
}

// Calls `found(level data, field index, field)` for the most derived level that declares
// the name and holds a value for it; levels without class data or with too few values count
// as not declaring it.
template <class Data, class Found>
bool findField(const ClassDesc* leaf, Data& data, std::string_view name, Found&& found) {
    // Data is stored root first but the walk starts at the leaf, so the level counts down. With
    // three classes the leaf uses data[2] and the root data[0].
    std::size_t level = chainLength(leaf);
    for (const ClassDesc* d = leaf; d; d = d->superDesc) {
        --level;
        if (level >= data.size()) continue;
        const auto index = d->fieldIndex(name);
        if (!index || *index >= data[level].values.size()) continue;
        // The search ends here even if the callback returns false: a set whose conversion fails
        // does not fall back to a base class field of the same name.
        return found(data[level], *index, d->fields[*index]);
    }
    return false;
}

bool isIntegral(std::uint8_t type) {
    return type == 'B' || type == 'C' || type == 'S' || type == 'I' || type == 'J';
}

// Range check before narrowing, so nothing wraps: 300 gives nullopt for 'B' but is stored for 'S',
// and -1 is refused for 'C', which is unsigned.
std::optional<Value> integralAs(std::uint8_t type, std::int64_t v) {
    auto within = [v](std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
    switch (type) {
    case 'B': if (within(INT8_MIN, INT8_MAX)) return Value::ofByte(static_cast<std::int8_t>(v)); break;
    case 'C': if (within(0, UINT16_MAX)) return Value::ofChar(static_cast<std::uint16_t>(v)); break;
    case 'S': if (within(INT16_MIN, INT16_MAX)) return Value::ofShort(static_cast<std::int16_t>(v)); break;
    case 'I': if (within(INT32_MIN, INT32_MAX)) return Value::ofInt(static_cast<std::int32_t>(v)); break;
    case 'J': return Value::ofLong(v);
    default: break;
    }
    return std::nullopt;
}

// Widening a float to double is exact, so callers can treat both kinds alike.
std::optional<double> floatingOf(const Value& v) {
    if (auto d = v.asDouble()) return d;
    if (v.kind() == Value::Kind::float_) return std::bit_cast<float>(static_cast<std::uint32_t>(v.bits()));
    return std::nullopt;
}


}  // namespace

std::optional<Value> convertTo(std::uint8_t type, const Value& v) {
    if (isIntegral(type)) {
        if (auto i = v.asInt()) return integralAs(type, *i);
        if (auto d = floatingOf(v)) {
            if (auto whole = exactInt64(*d)) return integralAs(type, *whole);
        }
        return std::nullopt;
    }
    switch (type) {
    case 'Z': return v.kind() == Value::Kind::bool_ ? std::optional(v) : std::nullopt;
    case 'D':
        if (auto d = floatingOf(v)) return Value::ofDouble(*d);
        if (auto i = v.asInt()) return Value::ofDouble(static_cast<double>(*i));
        return std::nullopt;
    case 'F':
        // Returned untouched so that the bit pattern, including a NaN payload, survives.
        if (v.kind() == Value::Kind::float_) return v;
        if (auto d = floatingOf(v)) {
            // A finite double beyond the float range, such as 1e39, is refused because casting it
            // would be undefined. Infinities and NaN pass, and values in range are rounded to the
            // nearest float.
            if (std::isfinite(*d) && std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
            return Value::ofFloat(static_cast<float>(*d));
        }
        if (auto i = v.asInt()) return Value::ofFloat(static_cast<float>(*i));
        return std::nullopt;
    default:  // object and array fields, and codes the stream left unchecked
        // Null is accepted here, and the kind of reference is not compared with the type code.
        return v.isPrimitive() ? std::nullopt : std::optional(v);
    }
}


std::optional<Value> Instance::get(std::string_view fieldName) const {
    std::optional<Value> result;
    findField(desc, data, fieldName, [&](const ClassData& level, std::size_t index, const Field&) {
        result = level.values[index];
        return true;
    });
    return result;
}

bool Instance::set(std::string_view fieldName, const std::optional<Value>& value) {
    if (!value) return false;
    return findField(desc, data, fieldName, [&](ClassData& level, std::size_t index, const Field& field) {
        // Converting before the assignment leaves the old value in place on failure.
        const auto converted = convertTo(field.type, *value);
        if (converted) level.values[index] = *converted;
        return converted.has_value();
    });
}

// Growing a deque at its end does not move existing elements, which keeps every pointer handed out
// earlier valid.
JString* Graph::string(Bytes bytes) { return &strings_.emplace_back(JString{std::move(bytes)}); }

namespace {

// Splits a 16-bit unit into 4, 6 and 6 bits behind the UTF-8 lead and continuation marks: 0xD83D
// becomes ED A0 BD.
void appendThreeBytes(Bytes& out, char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
}

}  // namespace

// Java reads a character beyond U+FFFF only as two three-byte surrogates; the four-byte form
// makes the whole stream unreadable there.
JString* Graph::string(std::string_view text) {
    Bytes bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = utf8Step(text);
        if (step.valid && step.point > 0xFFFF) {
            // The 20-bit offset is halved into a high and a low surrogate. U+1F600 has offset
            // 0xF600, giving 0xD83D and 0xDE00, so its four bytes become six.
            const char32_t offset = step.point - 0x10000;
            appendThreeBytes(bytes, 0xD800 + (offset >> 10));
            appendThreeBytes(bytes, 0xDC00 + (offset & 0x3FF));
        } else {
            // Everything else, invalid sequences included, is copied byte for byte.
            bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(step.length));
        }
        text.remove_prefix(step.length);
    }
    return string(std::move(bytes));
}

// Flags, fields, annotation and superclass keep their defaults; the caller fills them in through
// the returned pointer.
ClassDesc* Graph::classDesc(JString* name, std::int64_t suid) {
    ClassDesc& d = descs_.emplace_back();
    d.name = name;
    d.suid = suid;
    return &d;
}

Instance* Graph::instance(ClassDesc* desc) { return &instances_.emplace_back(Instance{desc, {}}); }
JArray* Graph::array(ClassDesc* desc) { return &arrays_.emplace_back(JArray{desc, {}}); }
JEnum* Graph::enumConst(ClassDesc* desc, JString* constant) { return &enums_.emplace_back(JEnum{desc, constant}); }
JClass* Graph::classObj(ClassDesc* desc) { return &classes_.emplace_back(JClass{desc}); }

std::size_t Graph::objectCount() const {
    return strings_.size() + descs_.size() + instances_.size() + arrays_.size() + enums_.size() + classes_.size();
}

}  // namespace gatterbau::java_serial
