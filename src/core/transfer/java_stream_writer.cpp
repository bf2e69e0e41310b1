/*
 * Turns items into stream bytes by walking the graph depth first and appending to out_. object
 * dispatches on the kind of a value, and instances, arrays, enums and class objects write their
 * descriptor through classDesc before their own content. Handles are looked up by object address;
 * assignHandle must run at the same points at which the reader registers objects, or
 * back-references would name the wrong ones. A Reset item restarts the numbering.
 */
#include <unordered_map>

#include "transfer/big_stack.hpp"
#include "transfer/java_stream.hpp"
#include "util/bytes.hpp"
#include "util/utf8.hpp"

namespace gatterbau::java_serial {

namespace {

// The largest length two bytes can hold. Longer strings switch to tcLongString, longer names are
// cut.
constexpr std::size_t kMaxShortLength = 0xFFFF;

// Names longer than a two-byte length can say are cut at the last whole UTF-8 character;
// only graphs built in memory can hold them.
std::span<const std::uint8_t> fitShortLength(std::span<const std::uint8_t> bytes) {
    return bytes.first(utf8Cut(asText(bytes), kMaxShortLength));
}

class Writer {
    // Counted as the reader counts, a little more at the leaves, so that nothing is written
    // that the reader would refuse, and a hostile graph cannot exhaust the stack.
    NestingLevel nest() {
        return NestingLevel(depth_, maxNesting_, [] { return "Verschachtelung zu tief beim Schreiben"; });
    }

public:
    explicit Writer(int maxNesting) : maxNesting_(maxNesting) {}

    // out_ is moved away and handles_ keeps its entries, so a Writer serves a single run.
    Bytes run(std::span<const Content> items) {
        out_ = {0xAC, 0xED, 0x00, 0x05};
        contents(items);
        return std::move(out_);
    }

private:
    void be(std::uint64_t v, int n) { appendBigEndian(out_, v, n); }

    void append(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    // The length is taken after the cut, so the prefix matches the bytes that follow.
    void shortText(std::span<const std::uint8_t> bytes) {
        const auto fitted = fitShortLength(bytes);
        be(fitted.size(), 2);
        append(fitted);
    }

    // The first object gets 0x7E0000, the next 0x7E0001, in the order of the calls.
    void assignHandle(const void* object) { handles_.emplace(object, nextHandle_++); }

    // Writes a back-reference when the object has a handle already.
    bool reference(const void* object) {
        const auto it = handles_.find(object);
        if (it == handles_.end()) return false;
        out_.push_back(tcReference);
        be(it->second, 4);
        return true;
    }

    void contents(std::span<const Content> items) {
        for (const Content& item : items) {
            if (const auto* value = std::get_if<Value>(&item)) {
                object(*value);
            } else if (const auto* block = std::get_if<Block>(&item)) {
                const std::size_t length = block->bytes.size();
                // One length byte reaches 255, so a block of 255 bytes takes the short form and
                // one of 256 the long form.
                if (length >= 256) {
                    out_.push_back(tcBlockDataLong);
                    be(length, 4);
                } else {
                    out_.push_back(tcBlockData);
                    be(length, 1);
                }
                append(block->bytes);
            } else {
                out_.push_back(tcReset);
                // Objects written before the reset have no handle any more and are written in full
                // when they occur again.
                handles_.clear();
                nextHandle_ = kBaseHandle;
            }
        }
    }

    // The end marker is written even for an empty list, since the reader looks for it.
    void annotation(const std::vector<Content>& items) {
        const NestingLevel level = nest();
        contents(items);
        out_.push_back(tcEndBlockData);
    }

    // Expects a primitive; the default branch covers the two 8-byte kinds, long and double.
    void primitive(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::byte_:
        case Value::Kind::bool_: be(v.bits(), 1); break;
        case Value::Kind::char_:
        case Value::Kind::short_: be(v.bits(), 2); break;
        case Value::Kind::int_:
        case Value::Kind::float_: be(v.bits(), 4); break;
        default: be(v.bits(), 8); break;
        }
    }

    void object(const Value& v) {
        // Primitives return before a nesting level is counted. Strings and descriptors are handed
        // on below before the reference check, because string and classDesc do that check
        // themselves.
        if (v.isPrimitive()) return primitive(v);
        const NestingLevel level = nest();
        switch (v.kind()) {
        case Value::Kind::null: out_.push_back(tcNull); return;
        case Value::Kind::string: return string(v.jstring());
        case Value::Kind::classDesc: return classDesc(v.classDesc());
        default: break;
        }
        if (reference(v.object())) return;
        if (const Instance* o = v.instance()) {
            out_.push_back(tcObject);
            classDesc(o->desc);
            // The handle is assigned after the descriptor and before the data. A field that points
            // back to this object then becomes a reference instead of endless recursion.
            assignHandle(o);
            instanceData(*o);
        } else if (const JArray* a = v.array()) {
            out_.push_back(tcArray);
            classDesc(a->desc);
            assignHandle(a);
            be(a->elements.size(), 4);
            for (const Value& element : a->elements) object(element);
        } else if (const JEnum* e = v.enumConst()) {
            out_.push_back(tcEnum);
            classDesc(e->desc);
            // Before the name, which takes the following handle if it is a new string.
            assignHandle(e);
            string(e->constant);
        } else if (const JClass* c = v.classObj()) {
            out_.push_back(tcClass);
            classDesc(c->desc);
            assignHandle(c);
        }
    }

    // Pairs the class levels, root first, with the stored data by index; taking the smaller size
    // keeps the index inside both. Without a descriptor there are no levels and nothing is
    // written.
    void instanceData(const Instance& o) {
        if (!o.desc) return;
        const auto levels = o.desc->hierarchy();
        const std::size_t pairs = std::min(levels.size(), o.data.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const ClassData& data = o.data[i];
            // The reader expects only an annotation for an externalizable level, so any values
            // held there are skipped.
            if (!levels[i]->isExternalizable()) {
                for (const Value& value : data.values) object(value);
            }
            if (data.annotation) annotation(*data.annotation);
        }
    }

    void string(const JString* s) {
        if (!s) {
            out_.push_back(tcNull);
            return;
        }
        if (reference(s)) return;
        // 65535 bytes still fit the two-byte length; from 65536 on the eight-byte form is used.
        if (s->bytes.size() > kMaxShortLength) {
            out_.push_back(tcLongString);
            be(s->bytes.size(), 8);
        } else {
            out_.push_back(tcString);
            be(s->bytes.size(), 2);
        }
        append(s->bytes);
        assignHandle(s);
    }

    // A null descriptor is written as tcNull, which also closes the superclass chain. The
    // superclass comes last, after fields and annotation, in the order in which the reader expects
    // them.
    void classDesc(const ClassDesc* d) {
        const NestingLevel level = nest();
        if (!d) {
            out_.push_back(tcNull);
            return;
        }
        if (reference(d)) return;
        out_.push_back(tcClassDesc);
        shortText(d->name ? std::span<const std::uint8_t>(d->name->bytes) : std::span<const std::uint8_t>());
        be(static_cast<std::uint64_t>(d->suid), 8);
        // Must come before the fields, because their type name strings take the next handles.
        assignHandle(d);
        out_.push_back(d->flags);
        be(d->fields.size(), 2);
        for (const Field& field : d->fields) {
            out_.push_back(field.type);
            shortText(asBytes(field.name));
            if (field.className) string(field.className);
        }
        annotation(d->annotation);
        classDesc(d->superDesc);
    }

    Bytes out_;
    // Keyed by address, not by content: two equal strings held as separate objects are both
    // written in full.
    std::unordered_map<const void*, std::uint32_t> handles_;
    std::uint32_t nextHandle_ = kBaseHandle;
    const int maxNesting_;
    int depth_ = 0;
};

}  // namespace

Bytes writeOnThisThread(std::span<const Content> items, int maxNesting) {
    return Writer(maxNesting).run(items);
}

Bytes write(std::span<const Content> items) {
    return onBigStack([items] { return writeOnThisThread(items); });
}

}  // namespace gatterbau::java_serial
