/*
 * Lets a test state its input either as raw bytes or as a graph in memory, then check a result
 * against an expected graph without caring about addresses. Bytes come from chained calls, each
 * appending to one buffer in stream order. In-memory classes must be made before their instances,
 * since an instance takes its data layout from the class hierarchy. The comparer walks two content
 * lists in step and keeps a table of paired objects, so a fresh one is used for each comparison.
 */
#pragma once
// Builds serialisation streams byte by byte and object graphs in memory, and compares graphs
// by shape (a one-to-one pairing of objects), for the transfer tests and the fuzz target.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transfer/java_serial.hpp"
#include "util/bytes.hpp"

namespace gatterbau::testing {

using java_serial::Bytes;

struct FieldSpec {
    char type;
    std::string name;
    std::string className = {};  // for 'L' and '['
};

// A stream under construction, starting with the magic number and version.
class StreamBytes {
public:
    StreamBytes() = default;
    // Replaces the whole buffer, header included, so the given bytes must bring their own header
    // if the stream is to be valid.
    explicit StreamBytes(Bytes start) : bytes_(std::move(start)) {}

    StreamBytes& raw(std::initializer_list<int> values) {
        // Each int is cut to its low 8 bits. Taking ints spares the callers a cast for values such
        // as 0xAC.
        for (int v : values) bytes_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    StreamBytes& be(std::uint64_t v, int n) {
        appendBigEndian(bytes_, v, n);
        return *this;
    }
    StreamBytes& utf(std::string_view text) {
        // The length counts bytes, not characters, and has two bytes, so the text may be at most
        // 65535 bytes long. It is copied unchanged: ab becomes 00 02 61 62.
        be(text.size(), 2);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    StreamBytes& string(std::string_view text) { return raw({0x74}).utf(text); }
    // Handles start at 0x7E0000 and count objects in the order the stream introduces them. Index 2
    // therefore gives 71 00 7E 00 02.
    StreamBytes& ref(std::uint32_t index) { return raw({0x71}).be(0x7E0000 + index, 4); }
    // TC_CLASSDESC up to and including the end of its annotation; the superclass follows.
    StreamBytes& desc(std::string_view name, const std::vector<FieldSpec>& fields = {}, int flags = 0x02) {
        // The serial version is fixed at 1, as in makeClass, so that both describe the same class.
        // The default flag 0x02 marks a serialisable class without a write method of its own.
        raw({0x72}).utf(name).be(1, 8).raw({flags}).be(fields.size(), 2);
        for (const auto& f : fields) {
            raw({f.type}).utf(f.name);
            // The type name is always written as a new string and so takes a handle. For a class
            // at index 0 with one object field, that string is index 1 and the next object index
            // 2; count it when using ref.
            if (f.type == 'L' || f.type == '[') string(f.className);
        }
        return raw({0x78});
    }
    const Bytes& bytes() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }
    // The span points into the buffer, so it is valid only while this object lives and nothing
    // more is appended.
    operator std::span<const std::uint8_t>() const { return bytes_; }

private:
    Bytes bytes_{0xAC, 0xED, 0x00, 0x05};
};

// A class with the given fields (and superclass) made in memory.
inline java_serial::ClassDesc* makeClass(java_serial::Graph& graph, std::string_view name,
                                         const std::vector<FieldSpec>& fields = {},
                                         java_serial::ClassDesc* superDesc = nullptr, std::uint8_t flags = 0x02) {
    auto* desc = graph.classDesc(graph.string(name), 1);
    desc->flags = flags;
    desc->superDesc = superDesc;
    for (const auto& f : fields) {
        // The comparer treats a null type name as absent, so primitives must not get an empty
        // string object here.
        desc->fields.push_back({static_cast<std::uint8_t>(f.type), f.name,
                                f.className.empty() ? nullptr : graph.string(f.className)});
    }
    return desc;
}

// The zero of a field's type; null for objects and arrays.
inline java_serial::Value zeroOf(std::uint8_t type) {
    using java_serial::Value;
    // The kind has to fit the declared type, since the comparer tells an int zero from a long
    // zero.
    switch (type) {
    case 'B': return Value::ofByte(0);
    case 'C': return Value::ofChar(0);
    case 'D': return Value::ofDouble(0);
    case 'F': return Value::ofFloat(0);
    case 'I': return Value::ofInt(0);
    case 'J': return Value::ofLong(0);
    case 'S': return Value::ofShort(0);
    case 'Z': return Value::ofBool(false);
    default: return Value();
    }
}

// An instance of `desc` with one class-data entry per level, every field at its zero.
inline java_serial::Instance* makeInstance(java_serial::Graph& graph, java_serial::ClassDesc* desc) {
    auto* o = graph.instance(desc);
    // The data entries follow the order of hierarchy(), one per class level, and the values in
    // each follow the order of that level's fields.
    for (auto* level : desc->hierarchy()) {
        java_serial::ClassData data;
        for (const auto& f : level->fields) data.values.push_back(zeroOf(f.type));
        // Creates an annotation that is present but empty. The comparer distinguishes this from
        // having none.
        if (level->hasWriteMethod()) data.annotation.emplace();
        o->data.push_back(std::move(data));
    }
    return o;
}

// True when both item lists have the same shape: equal bytes and values, and objects paired
// one to one (sharing and cycles alike). Iterative, so any depth is fine.
class GraphComparer {
public:
    bool same(const std::vector<java_serial::Content>& a, const std::vector<java_serial::Content>& b) {
        // Compares the top level and queues the object pairs it meets. The loop then opens one
        // pair at a time, which may queue more, until none is left.
        if (!contents(a, b)) return false;
        while (!work_.empty()) {
            // Copied out before the pop, because objects() may append to the same vector.
            const auto [x, y] = work_.back();
            work_.pop_back();
            if (!objects(x, y)) return false;
        }
        return true;
    }

private:
    using Value = java_serial::Value;

    bool contents(const std::vector<java_serial::Content>& a, const std::vector<java_serial::Content>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // With equal indices, the std::get calls on the other side cannot throw.
            if (a[i].index() != b[i].index()) return false;
            if (const auto* v = std::get_if<Value>(&a[i])) {
                if (!values(*v, std::get<Value>(b[i]))) return false;
            } else if (const auto* block = std::get_if<java_serial::Block>(&a[i])) {
                if (block->bytes != std::get<java_serial::Block>(b[i]).bytes) return false;
            }
        }
        return true;
    }

    bool values(const Value& a, const Value& b) {
        if (a.kind() != b.kind()) return false;
        // Primitives compare by their bits, not numerically, so two NaN values with the same bits
        // count as equal.
        if (a.isPrimitive()) return a.bits() == b.bits();
        if (a.isNull()) return true;
        return pair(a, b);
    }

    bool pair(const Value& a, const Value& b) {
        // Pairs are recorded before their contents are compared, which ends cycles. Lists p, p and
        // q, r fail here, because p is already paired with q; lists p, r and q, q fail at the
        // backward table, because q is already taken.
        const auto [it, fresh] = forward_.emplace(a.object(), b.object());
        if (!fresh) return it->second == b.object();
        if (!backward_.emplace(b.object(), a.object()).second) return false;
        work_.emplace_back(a, b);
        return true;
    }

    // For references that may be missing: absent on the left demands absent on the right.
    bool optionalPair(const Value& a, const Value& b) { return a.isNull() ? b.isNull() : values(a, b); }

    bool objects(const Value& a, const Value& b) {
        using K = Value::Kind;
        // Both values have the same kind, as values() checked before queueing them, so the
        // accessors used for a also fit b.
        switch (a.kind()) {
        case K::string: return a.jstring()->bytes == b.jstring()->bytes;
        case K::classDesc: {
            const auto &x = *a.classDesc(), &y = *b.classDesc();
            // The class name is compared by its bytes only, whereas field type names below are
            // paired as objects, so there sharing counts too.
            if (x.name->bytes != y.name->bytes || x.suid != y.suid || x.flags != y.flags ||
                x.fields.size() != y.fields.size() || !contents(x.annotation, y.annotation) ||
                !optionalPair(Value(x.superDesc), Value(y.superDesc))) {
                return false;
            }
            for (std::size_t i = 0; i < x.fields.size(); ++i) {
                const auto &f = x.fields[i], &g = y.fields[i];
                if (f.type != g.type || f.name != g.name || !optionalPair(Value(f.className), Value(g.className))) {
                    return false;
                }
            }
            return true;
        }
        case K::instance: {
            const auto &x = *a.instance(), &y = *b.instance();
            if (!values(Value(x.desc), Value(y.desc)) || x.data.size() != y.data.size()) return false;
            for (std::size_t i = 0; i < x.data.size(); ++i) {
                const auto &p = x.data[i], &q = y.data[i];
                if (p.values.size() != q.values.size() || p.annotation.has_value() != q.annotation.has_value()) {
                    return false;
                }
                for (std::size_t j = 0; j < p.values.size(); ++j) {
                    if (!values(p.values[j], q.values[j])) return false;
                }
                // Both sides have an annotation or neither has, as checked above, so the second
                // dereference is valid.
                if (p.annotation && !contents(*p.annotation, *q.annotation)) return false;
            }
            return true;
        }
        case K::array: {
            const auto &x = *a.array(), &y = *b.array();
            if (!values(Value(x.desc), Value(y.desc)) || x.elements.size() != y.elements.size()) return false;
            for (std::size_t i = 0; i < x.elements.size(); ++i) {
                if (!values(x.elements[i], y.elements[i])) return false;
            }
            return true;
        }
        case K::enumConst:
            return values(Value(a.enumConst()->desc), Value(b.enumConst()->desc)) &&
                   optionalPair(Value(a.enumConst()->constant), Value(b.enumConst()->constant));
        case K::classObj: return optionalPair(Value(a.classObj()->desc), Value(b.classObj()->desc));
        // A kind without a case counts as different, so a new kind of object fails the comparison
        // until it is handled here.
        default: return false;
        }
    }

    // Keyed by object address, so both graphs must stay alive and unchanged during the comparison.
    std::unordered_map<const void*, const void*> forward_, backward_;
    std::vector<std::pair<Value, Value>> work_;
};

inline bool sameGraph(const std::vector<java_serial::Content>& a, const std::vector<java_serial::Content>& b) {
    return GraphComparer().same(a, b);
}

}  // namespace gatterbau::testing
