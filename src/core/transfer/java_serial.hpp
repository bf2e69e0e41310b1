#pragma once
// In-memory model of one Java Object Serialization Stream (protocol version 5).
// Objects have identity: one model object per stream object, compared by address only.
// Every object of one stream lives in that stream's Graph, which frees them all at once, so a
// chain of any length or a cycle is released without recursion.

#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/bytes.hpp"

namespace gatterbau::java_serial {

using gatterbau::Bytes;

struct ClassDesc;
struct JString;
struct Instance;
struct JArray;
struct JEnum;
struct JClass;

// A failed read; the German description names the byte position.
struct ParseError : std::exception {
    std::string description;
    explicit ParseError(std::string description) : description(std::move(description)) {}
    const char* what() const noexcept override { return description.c_str(); }
};

// A field value or array element. Primitives keep their stored bits (floats as IEEE patterns,
// so they are written back bit for bit); references point into the owning Graph.
class Value {
public:
    enum class Kind : std::uint8_t {
        byte_, char_, double_, float_, int_, long_, short_, bool_,
        instance, array, string, enumConst, classObj, classDesc, null,
    };

    Value() = default;  // null
    // A null pointer gives a null value.
    Value(Instance* object) : Value(Kind::instance, object) {}
    Value(JArray* object) : Value(Kind::array, object) {}
    Value(JString* object) : Value(Kind::string, object) {}
    Value(JEnum* object) : Value(Kind::enumConst, object) {}
    Value(JClass* object) : Value(Kind::classObj, object) {}
    Value(ClassDesc* object) : Value(Kind::classDesc, object) {}

    static Value ofByte(std::int8_t v) { return primitive(Kind::byte_, static_cast<std::uint64_t>(v)); }
    static Value ofChar(std::uint16_t v) { return primitive(Kind::char_, v); }
    static Value ofShort(std::int16_t v) { return primitive(Kind::short_, static_cast<std::uint64_t>(v)); }
    static Value ofInt(std::int32_t v) { return primitive(Kind::int_, static_cast<std::uint64_t>(v)); }
    static Value ofLong(std::int64_t v) { return primitive(Kind::long_, static_cast<std::uint64_t>(v)); }
    static Value ofBool(bool v) { return primitive(Kind::bool_, v ? 1 : 0); }
    static Value ofDoubleBits(std::uint64_t bits) { return primitive(Kind::double_, bits); }
    static Value ofFloatBits(std::uint32_t bits) { return primitive(Kind::float_, bits); }
    static Value ofDouble(double v);
    static Value ofFloat(float v);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isPrimitive() const { return kind_ <= Kind::bool_; }
    // The stored payload of a primitive: signed cases sign-extended, floats as bit patterns.
    std::uint64_t bits() const { return isPrimitive() ? bits_ : 0; }

    // Views; nullopt or nullptr when the case does not fit.
    std::optional<std::int64_t> asInt() const;  // byte, char, short, int, long
    std::optional<bool> asBool() const;
    std::optional<double> asDouble() const;  // the double case only
    std::optional<std::string> string() const;
    Instance* instance() const { return pointer<Instance>(Kind::instance); }
    JArray* array() const { return pointer<JArray>(Kind::array); }
    JString* jstring() const { return pointer<JString>(Kind::string); }
    JEnum* enumConst() const { return pointer<JEnum>(Kind::enumConst); }
    JClass* classObj() const { return pointer<JClass>(Kind::classObj); }
    ClassDesc* classDesc() const { return pointer<ClassDesc>(Kind::classDesc); }
    // The referenced object of any reference case, for identity maps.
    const void* object() const { return isPrimitive() || isNull() ? nullptr : object_; }

private:
    Value(Kind kind, void* object) : kind_(object ? kind : Kind::null) {
        if (object) object_ = object;
    }
    static Value primitive(Kind kind, std::uint64_t bits) {
        Value v;
        v.kind_ = kind;
        v.bits_ = bits;
        return v;
    }
    template <class T>
    T* pointer(Kind kind) const {
        return kind_ == kind ? static_cast<T*>(object_) : nullptr;
    }

    Kind kind_ = Kind::null;
    union {
        std::uint64_t bits_ = 0;
        void* object_;
    };
};

// One block-data record.
struct Block {
    Bytes bytes;
};
struct Reset {};
// An item of the top level or of an annotation.
using Content = std::variant<Value, Block, Reset>;

struct Field {
    std::uint8_t type = 'I';  // 'B' 'C' 'D' 'F' 'I' 'J' 'S' 'Z' 'L' '['
    std::string name;         // UTF-8, invalid sequences replaced
    JString* className = nullptr;  // for 'L' and '[' only
};

struct JString {
    Bytes bytes;  // modified UTF-8 exactly as stored, never re-encoded
    std::string value() const;
};

struct ClassDesc {
    enum : std::uint8_t {
        writeMethod = 0x01, serializable = 0x02, externalizable = 0x04, blockData = 0x08, isEnumFlag = 0x10,
    };

    JString* name = nullptr;
    std::int64_t suid = 0;
    std::uint8_t flags = 0;
    std::vector<Field> fields;
    std::vector<Content> annotation;
    ClassDesc* superDesc = nullptr;

    // Root class first, this class last.
    std::vector<ClassDesc*> hierarchy() const;
    bool hasWriteMethod() const { return (flags & writeMethod) != 0; }
    bool isExternalizable() const { return (flags & externalizable) != 0; }
    bool isEnum() const { return (flags & isEnumFlag) != 0; }
    // Index of the first field of that name, or nullopt.
    std::optional<std::size_t> fieldIndex(std::string_view fieldName) const;
};

struct ClassData {
    std::vector<Value> values;
    std::optional<std::vector<Content>> annotation;  // present for write-method or externalizable levels
};

struct Instance {
    ClassDesc* desc = nullptr;
    std::vector<ClassData> data;  // one per hierarchy level, root first

    std::string className() const;
    // The value of the most derived level that declares the field; nullopt when none does.
    std::optional<Value> get(std::string_view fieldName) const;
    // Stores into the most derived level that declares the field, converted to the field's
    // declared type. Returns false (and changes nothing) when no level declares it, when
    // `value` is nullopt, or when the value cannot take the declared type.
    bool set(std::string_view fieldName, const std::optional<Value>& value);
};

struct JArray {
    ClassDesc* desc = nullptr;
    std::vector<Value> elements;
};

struct JEnum {
    ClassDesc* desc = nullptr;
    JString* constant = nullptr;
};

struct JClass {
    ClassDesc* desc = nullptr;  // may be null
};

// Owner of every object of one stream. Objects never move while the graph lives.
class Graph {
public:
    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    JString* string(Bytes bytes);
    // The text's UTF-8 bytes, with characters beyond U+FFFF as surrogate pairs as Java stores them.
    JString* string(std::string_view text);
    ClassDesc* classDesc(JString* name, std::int64_t suid);
    Instance* instance(ClassDesc* desc);
    JArray* array(ClassDesc* desc);
    JEnum* enumConst(ClassDesc* desc, JString* constant);
    JClass* classObj(ClassDesc* desc);

    std::size_t objectCount() const;

private:
    std::deque<JString> strings_;
    std::deque<ClassDesc> descs_;
    std::deque<Instance> instances_;
    std::deque<JArray> arrays_;
    std::deque<JEnum> enums_;
    std::deque<JClass> classes_;
};

// Bytes decoded as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8Lossy(std::span<const std::uint8_t> bytes);

// The value in the form a field or array element of the given type code stores, or nullopt
// when it has none (a number that the type cannot hold exactly, a primitive for an object).
std::optional<Value> convertTo(std::uint8_t type, const Value& v);

}  // namespace gatterbau::java_serial
