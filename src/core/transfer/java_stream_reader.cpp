/*
 * Parses serialized bytes into a Graph in one pass over in_, with pos_ as the only cursor. run
 * checks the header and passes each top-level item to item, which dispatches on its type code;
 * object, classDesc, instance, array and annotation then recurse into one another. Handles are
 * positions in handles_, so an object must be registered exactly where the format numbers it, or
 * later back-references resolve to the wrong object. Errors leave as ParseError from any depth,
 * and the partly built Stream is dropped on the way out.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include "transfer/big_stack.hpp"
#include "transfer/java_stream.hpp"
#include "util/bytes.hpp"
#include "util/number_text.hpp"

namespace gatterbau::java_serial {

namespace {

// The high nibble picks the first digit and the low nibble the second: 0x7B gives 7 and 11, hence
// "0x7B".
std::string hexByte(std::uint8_t code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[code >> 4], kDigits[code & 0xF]};
}

std::string at(std::size_t pos) { return numberText(static_cast<std::int64_t>(pos)); }

// Bytes of one primitive value of a type code; 0 for objects and arrays.
std::size_t primitiveSize(std::uint8_t code) {
    switch (code) {
    case 'B':
    case 'Z': return 1;
    case 'C':
    case 'S': return 2;
    case 'I':
    case 'F': return 4;
    case 'D':
    case 'J': return 8;
    default: return 0;
    }
}

class Reader {
public:
    Reader(std::span<const std::uint8_t> in, Graph& graph, int maxNesting)
        : in_(in), graph_(graph), maxNesting_(maxNesting) {}

    std::vector<Content> run() {
        // The || fixes the order of the two reads: the version is read only after the magic has
        // matched. Input shorter than the header fails in take with the end-of-input message
        // instead.
        if (u16() != 0xACED || u16() != 5) throw ParseError("Keine Java-Serialisierung (Magic fehlt)");
        std::vector<Content> items;
        while (pos_ < in_.size()) item(items);
        return items;
    }

private:
    // Callers must keep the result in a named local; a discarded temporary would lower depth_
    // again at once. The message is built only when the limit is exceeded.
    NestingLevel nest() {
        return NestingLevel(depth_, maxNesting_, [this] { return "Verschachtelung zu tief bei Byte " + at(pos_); });
    }

    [[noreturn]] static void endOfInput(std::size_t pos) {
        throw ParseError("Unerwartetes Dateiende bei " + at(pos));
    }

    // Cannot wrap below zero, because pos_ is moved only after a check that the bytes are there.
    std::size_t remaining() const { return in_.size() - pos_; }

    std::uint8_t u8() {
        if (pos_ >= in_.size()) endOfInput(pos_);
        return in_[pos_++];
    }

    // Takes 64 bits so that the length of a tcLongString is compared in full before it is
    // narrowed. The result is a view into the input; what the graph keeps goes through copy first.
    std::span<const std::uint8_t> take(std::uint64_t n) {
        if (n > remaining()) endOfInput(pos_);
        auto bytes = in_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return bytes;
    }

    std::uint64_t be(std::size_t n) { return bigEndian(take(n)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(be(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
    std::uint64_t u64() { return be(8); }

    Bytes copy(std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

    // The position in handles_ is the handle number less kBaseHandle. openDescs_ grows in step,
    // and a descriptor starts as open until classDesc has read its superclass.
    void registerObject(Value object) {
        handles_.push_back(object);
        openDescs_.push_back(object.classDesc() != nullptr);
    }

    // Both vectors must be emptied together, since they share their index. The objects stay in the
    // graph; only their numbers are forgotten, and the next object gets index 0.
    void reset() {
        handles_.clear();
        openDescs_.clear();
    }

    // One item of the top level or of an annotation; the byte at pos_ is not yet consumed.
    void item(std::vector<Content>& items) {
        // The caller must have checked that pos_ is inside the input, as run and annotation do.
        switch (in_[pos_]) {
        case tcBlockDataLong: {
            ++pos_;
            const std::uint32_t length = u32();
            items.emplace_back(Block{copy(take(length))});
            break;
        }
        case tcBlockData: {
            ++pos_;
            const std::uint8_t length = u8();
            items.emplace_back(Block{copy(take(length))});
            break;
        }
        case tcReset:
            ++pos_;
            reset();
            // Kept as an item so that the writer can restart its numbering at the same place.
            items.emplace_back(Reset{});
            break;
        default: items.emplace_back(object()); break;
        }
    }

    // Consumes the end marker as well. An annotation with nothing in it gives an empty vector,
    // which differs from the absent annotation of a level that has none.
    std::vector<Content> annotation() {
        const NestingLevel level = nest();
        std::vector<Content> items;
        while (pos_ < in_.size()) {
            if (in_[pos_] == tcEndBlockData) {
                ++pos_;
                return items;
            }
            item(items);
        }
        throw ParseError("Annotation ohne Ende");
    }

    Value object() {
        const NestingLevel level = nest();
        const std::size_t codePos = pos_;
        const std::uint8_t code = u8();
        switch (code) {
        case tcNull: return Value();
        case tcReference: {
            const std::uint32_t handle = u32();
            // Signed 64-bit arithmetic turns a handle below the base into a negative index instead
            // of a huge one: 0x7E0003 gives 3, 0x7DFFFF gives -1.
            const std::int64_t index = std::int64_t{handle} - kBaseHandle;
            if (index < 0 || index >= static_cast<std::int64_t>(handles_.size())) {
                throw ParseError("Ungültiger Verweis " + numberText(index));
            }
            // The object may still be under construction here, which is how cycles in the graph
            // come back.
            return handles_[static_cast<std::size_t>(index)];
        }
        case tcClassDesc:
        case tcProxyClassDesc:
            // Steps back so that classDesc reads the code itself; it accepts tcClassDesc and
            // refuses the proxy form.
            pos_ = codePos;
            return Value(classDesc());
        case tcObject: return Value(instance());
        case tcString:
        case tcLongString: {
            const std::uint64_t length = code == tcString ? u16() : u64();
            JString* s = graph_.string(copy(take(length)));
            registerObject(s);
            return s;
        }
        case tcArray: return Value(array());
        case tcClass: {
            // The descriptor comes first, so a new one takes its handle before the class object
            // does.
            JClass* c = graph_.classObj(classDesc());
            registerObject(c);
            return c;
        }
        case tcEnum: {
            ClassDesc* desc = classDesc();
            if (!desc) throw ParseError("Enum ohne Klasse");
            // Created without its constant, because the enum takes its handle before the name
            // string that follows takes the next one.
            JEnum* e = graph_.enumConst(desc, nullptr);
            registerObject(e);
            e->constant = object().jstring();
            if (!e->constant) throw ParseError("Enum-Name fehlt");
            return e;
        }
        default:
            throw ParseError("Unbekannter Typcode " + hexByte(code) + " bei " + at(codePos));
        }
    }

    // Reads descriptor, then registers the object, then reads its data level by level. Registering
    // before the data lets a field refer back to the object that holds it.
    Instance* instance() {
        ClassDesc* desc = classDesc();
        if (!desc) throw ParseError("Objekt ohne Klasse");
        Instance* object = graph_.instance(desc);
        registerObject(object);
        // Levels root first; short chains without a heap allocation.
        std::array<const ClassDesc*, 8> few;
        std::vector<const ClassDesc*> many;
        std::size_t count = 0;
        for (const ClassDesc* d = desc; d; d = d->superDesc) ++count;
        std::span<const ClassDesc*> levels = few;
        if (count > few.size()) {
            many.resize(count);
            levels = many;
        }
        levels = levels.first(count);
        // Every object repeats its class levels; a long class chain behind many tiny objects
        // would otherwise turn a small stream into gigabytes.
        if (count > levelBudget_) throw ParseError("Zu viele Klassenebenen bei Byte " + at(pos_));
        levelBudget_ -= count;
        std::size_t i = count;
        // The chain runs from the class up to the root, while the data comes root first, so the
        // slots are filled from the back. For C extending B extending A, count is 3 and C, B, A go
        // to slots 2, 1, 0.
        for (const ClassDesc* d = desc; d; d = d->superDesc) levels[--i] = d;
        object->data.reserve(count);
        for (const ClassDesc* level : levels) {
            ClassData data;
            // An externalizable level has no field values; all its content is in the annotation.
            // Other levels hold one value per field, plus an annotation only if the class has a
            // write method.
            if (level->isExternalizable()) {
                data.annotation = annotation();
            } else {
                data.values.reserve(level->fields.size());
                for (const Field& field : level->fields) data.values.push_back(value(field.type));
                if (level->hasWriteMethod()) data.annotation = annotation();
            }
            object->data.push_back(std::move(data));
        }
        return object;
    }

    JArray* array() {
        ClassDesc* desc = classDesc();
        if (!desc) throw ParseError("Array ohne Klasse");
        JArray* a = graph_.array(desc);
        registerObject(a);
        // The count may claim far more than the input holds. Each element consumes at least one
        // byte, so a false count ends in endOfInput; with 40 bytes left, an int array reserves 10
        // elements at most.
        const std::uint32_t count = u32();
        const auto& name = desc->name->bytes;
        // The second character of the class name gives the element type: "[I" reads ints, while
        // "[[I" gives '[' and reads each element as an object. A name too short for that is
        // treated as an object array.
        const std::uint8_t code = name.size() >= 2 ? name[1] : 'L';
        // Room is reserved only for primitive elements, whose size bounds it by the rest of
        // the input; nested object arrays would each reserve against the same rest.
        if (const std::size_t size = primitiveSize(code)) a->elements.reserve(std::min<std::size_t>(count, remaining() / size));
        for (std::uint32_t i = 0; i < count; ++i) a->elements.push_back(value(code));
        return a;
    }

    // Floats and doubles are passed on as raw bits without conversion. Codes outside the primitive
    // ones, 'L' and '[' among them, are read as objects.
    Value value(std::uint8_t code) {
        switch (code) {
        case 'B': return Value::ofByte(static_cast<std::int8_t>(u8()));
        case 'C': return Value::ofChar(u16());
        case 'D': return Value::ofDoubleBits(u64());
        case 'F': return Value::ofFloatBits(u32());
        case 'I': return Value::ofInt(static_cast<std::int32_t>(u32()));
        case 'J': return Value::ofLong(static_cast<std::int64_t>(u64()));
        case 'S': return Value::ofShort(static_cast<std::int16_t>(u16()));
        case 'Z': return Value::ofBool(u8() != 0);
        default: return object();
        }
    }

    // Returns nullptr for tcNull, which also ends a superclass chain. Each superclass is read
    // while its subclass still holds a nesting level, so long hierarchies count toward the limit.
    ClassDesc* classDesc() {
        const NestingLevel level = nest();
        const std::uint8_t code = u8();
        switch (code) {
        case tcNull: return nullptr;
        case tcReference: {
            const std::uint32_t handle = u32();
            // Unsigned, so it wraps for handles below the base; the handle < kBaseHandle test
            // below must come first.
            const std::uint64_t index = handle - std::uint64_t{kBaseHandle};
            // A descriptor still being read may not be used: as its own superclass it would
            // make the hierarchy endless, as a class its hierarchy is not yet known.
            if (handle < kBaseHandle || index >= handles_.size() || !handles_[index].classDesc() ||
                openDescs_[index]) {
                throw ParseError("Ungültiger Klassenverweis");
            }
            return handles_[index].classDesc();
        }
        case tcClassDesc: break;
        default: throw ParseError("Proxy-/unbekannte Klassenbeschreibung " + hexByte(code));
        }
        JString* name = graph_.string(copy(take(u16())));
        ClassDesc* desc = graph_.classDesc(name, static_cast<std::int64_t>(u64()));
        const std::size_t index = handles_.size();
        // Must precede the fields, whose type names are string objects and take the handles that
        // follow.
        registerObject(desc);
        desc->flags = u8();
        const std::uint16_t count = u16();
        for (std::uint16_t i = 0; i < count; ++i) {
            Field field;
            field.type = u8();
            field.name = utf8Lossy(take(u16()));
            if (field.type == 'L' || field.type == '[') {
                // The type name may be a new string or a back-reference to an earlier one; null or
                // any other kind of object is refused.
                field.className = object().jstring();
                if (!field.className) throw ParseError("Feldtyp fehlt");
            } else {
                field.className = nullptr;
            }
            desc->fields.push_back(std::move(field));
        }
        desc->annotation = annotation();
        desc->superDesc = classDesc();
        // A reset in between may have given the index to another object.
        if (index < handles_.size() && handles_[index].classDesc() == desc) openDescs_[index] = false;
        return desc;
    }

    std::span<const std::uint8_t> in_;
    Graph& graph_;
    const int maxNesting_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    // Shared by all objects of the stream: 1000 input bytes allow 8096 class levels in total. in_
    // must stay declared above, since its size is used here.
    std::size_t levelBudget_ = 4 * in_.size() + 4096;
    std::vector<Value> handles_;
    std::vector<bool> openDescs_;  // per handle: a descriptor whose superclass is still being read
};

}  // namespace

// Recurses on the caller's stack, so maxNesting has to suit its size. Moving the Stream out leaves
// the object pointers valid, because the graph itself stays in place on the heap.
Stream readOnThisThread(std::span<const std::uint8_t> bytes, int maxNesting) {
    Stream stream;
    stream.items = Reader(bytes, *stream.graph, maxNesting).run();
    return stream;
}

Stream read(std::span<const std::uint8_t> bytes) {
    return onBigStack([bytes] { return readOnThisThread(bytes); });
}

}  // namespace gatterbau::java_serial
