/*
 * Copies, walks and shifts parts of a deserialised Java object graph, and reads and writes the
 * collections in it the way Java serialises them. copy and visit both stop at the wiring fields,
 * so a block can be handled without following its wires into the neighbours; move is a visit that
 * shifts coordinates. Vectors are read as plain lists, and changes to such a list reach the graph
 * only through setElements. updateResources derives the number tables from the blocks present, so
 * it belongs after the last change to blocks or their numbers.
 */
#include "transfer/lsc_graph.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "util/bytes.hpp"
#include "util/numeric.hpp"

namespace gatterbau::lsc {

using java_serial::Block;
using java_serial::ClassData;
using java_serial::Content;
using java_serial::JArray;

// copy and visit compare previousConnectorField separately, because it holds a single connector
// and is nulled in a copy, while these fields hold vectors that are replaced by empty ones.
bool isWiringField(std::string_view fieldName) {
    return std::find(wiringFields.begin(), wiringFields.end(), fieldName) != wiringFields.end();
}

namespace {

// Calls `each(field name, value)` for every field value of every class level, in order, and
// then `each({}, value)` for the object items of that level's annotation.
template <class Each>
void forEachValue(const Instance& o, Each&& each) {
    if (!o.desc) return;
    const auto levels = o.desc->hierarchy();
    // Entry i of the data belongs to class level i, and value j to field j. A level or value
    // without a partner is passed over instead of being read out of bounds.
    const std::size_t pairs = std::min(levels.size(), o.data.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto& fields = levels[i]->fields;
        const auto& values = o.data[i].values;
        const std::size_t n = std::min(fields.size(), values.size());
        for (std::size_t j = 0; j < n; ++j) each(std::string_view(fields[j].name), values[j]);
        if (!o.data[i].annotation) continue;
        for (const Content& item : *o.data[i].annotation) {
            if (const auto* v = std::get_if<Value>(&item)) each(std::string_view(), *v);
        }
    }
}

}  // namespace

// Iterative, with a work list instead of recursion, so no graph is too deep to copy.
Value copy(Graph& graph, const Value& value, const Keep& keep) {
    // Maps each source object to its copy, so an object reached by two ways is copied once and the
    // copy has the same sharing as the source.
    std::unordered_map<const void*, Value> memo;
    std::vector<std::pair<Value, Value>> pending;  // (source, copy) whose contents are still to copy
    auto shallow = [&](const Value& v) -> Value {
        Instance* o = v.instance();
        JArray* a = v.array();
        // Numbers, texts and nulls are taken over as they are; only objects and arrays get a copy.
        if (!o && !a) return v;
        if (o && keep) {
            // A kept object is referred to and its contents are never looked at, which is what
            // limits the copy. Arrays are not offered to the keep function.
            if (Instance* kept = keep(o)) return kept;
        }
        if (const auto it = memo.find(v.object()); it != memo.end()) return it->second;
        const Value made = o ? Value(graph.instance(o->desc)) : Value(graph.array(a->desc));
        // Entered while the copy is still empty: if A refers to B and B back to A, the second
        // meeting with A finds this entry and the cycle ends.
        memo.emplace(v.object(), made);
        pending.emplace_back(v, made);
        return made;
    };
    const Value result = shallow(value);
    while (!pending.empty()) {
        // Taken by value, because shallow adds to the list and may move its storage.
        const auto [source, made] = pending.back();
        pending.pop_back();
        if (const JArray* a = source.array()) {
            std::vector<Value> items;
            items.reserve(a->elements.size());
            for (const Value& element : a->elements) items.push_back(shallow(element));
            made.array()->elements = std::move(items);
            continue;
        }
        const Instance& o = *source.instance();
        const auto levels = o.desc ? o.desc->hierarchy() : std::vector<java_serial::ClassDesc*>();
        const std::size_t pairs = std::min(levels.size(), o.data.size());
        std::vector<ClassData> data(pairs);
        for (std::size_t i = 0; i < pairs; ++i) {
            const auto& fields = levels[i]->fields;
            const auto& values = o.data[i].values;
            const std::size_t n = std::min(fields.size(), values.size());
            data[i].values.reserve(n);
            for (std::size_t j = 0; j < n; ++j) {
                const std::string_view name = fields[j].name;
                // A copied connector starts unconnected. Following its links would pull the
                // neighbouring blocks into the copy.
                if (name == previousConnectorField) data[i].values.emplace_back();
                else if (isWiringField(name)) data[i].values.push_back(emptyVector(graph, values[j]));
                else data[i].values.push_back(shallow(values[j]));
            }
            if (const auto& annotation = o.data[i].annotation) {
                data[i].annotation.emplace();
                for (const Content& item : *annotation) {
                    // Objects in the annotation are copied like field values, while raw byte
                    // blocks are taken over unchanged.
                    const auto* v = std::get_if<Value>(&item);
                    data[i].annotation->push_back(v ? Content(shallow(*v)) : item);
                }
            }
        }
        made.instance()->data = std::move(data);
    }
    return result;
}

// Iterative pre-order walk: children go on the stack in reverse, so they come off in order
// and each is tested for "seen" only when its turn comes, as a recursive walk would.
void visit(Instance* root, const SharedTest& shared, const std::function<void(Instance*)>& body) {
    std::unordered_set<const void*> seen;
    std::vector<Value> stack{Value(root)};
    std::vector<Value> children;
    while (!stack.empty()) {
        const Value v = stack.back();
        stack.pop_back();
        children.clear();
        if (const JArray* a = v.array()) {
            if (!seen.insert(a).second) continue;
            children = a->elements;
        } else if (Instance* o = v.instance()) {
            // A shared object is neither reported nor entered, and this holds for the root as
            // well. Without the "seen" test a cycle would never end.
            if ((shared && shared(o)) || !seen.insert(o).second) continue;
            // The body runs before the children are gathered, so the walk follows the fields as
            // the body leaves them.
            body(o);
            forEachValue(*o, [&](std::string_view name, const Value& value) {
                // Annotation items come with an empty name and are therefore followed.
                if (name != previousConnectorField && !isWiringField(name)) children.push_back(value);
            });
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

namespace {

// Adds `delta` to an integer field; a missing or non-integer field counts as `fallback`,
// or is left alone when there is none.
void shiftField(Instance& o, std::string_view name, std::int64_t delta, std::optional<std::int64_t> fallback) {
    const auto stored = o.get(name);
    auto current = stored ? stored->asInt() : std::nullopt;
    // With a fallback of 0 an unreadable coordinate ends up at delta itself.
    if (!current) current = fallback;
    std::int64_t sum = 0;
    // A sum beyond 64 bits leaves the field unchanged.
    if (!current || __builtin_add_overflow(*current, delta, &sum)) return;
    o.set(name, Value::ofLong(sum));  // stored in the field's declared type
}

}  // namespace

void move(Instance* root, std::int64_t dx, std::int64_t dy, const SharedTest& shared) {
    // visit reports each object once, so a point that two figures share moves by dx only once.
    visit(root, shared, [dx, dy](Instance* o) {
        const std::string name = o->className();
        if (name == "java.awt.Rectangle" || name == "java.awt.Point") {
            shiftField(*o, "x", dx, 0);
            shiftField(*o, "y", dy, 0);
            return;
        }
        shiftField(*o, "fOriginX", dx, std::nullopt);
        shiftField(*o, "fOriginY", dy, std::nullopt);
        // Both origins shift by the same amount, which keeps the offset between them that place
        // also preserves.
        shiftField(*o, "fOriginX100", dx, std::nullopt);
        shiftField(*o, "fOriginY100", dy, std::nullopt);
    });
}

namespace {

JArray* elementData(const Instance& vector) {
    const auto data = vector.get("elementData");
    return data ? data->array() : nullptr;
}

}  // namespace

std::vector<Value> elements(const std::optional<Value>& vector) {
    const Instance* o = vector ? vector->instance() : nullptr;
    if (!o) return {};
    const auto count = o->get("elementCount");
    const auto n = count ? count->asInt() : std::nullopt;
    const JArray* a = elementData(*o);
    if (!n || !a) return {};
    // A negative count gives no elements.
    const auto taken = static_cast<std::size_t>(std::clamp<std::int64_t>(*n, 0, std::ssize(a->elements)));
    // These are copies of the slots, nulls included; vectorObjects drops what is not an object.
    return {a->elements.begin(), a->elements.begin() + static_cast<std::ptrdiff_t>(taken)};
}

std::vector<Instance*> vectorObjects(const std::optional<Value>& vector) {
    std::vector<Instance*> objects;
    for (const Value& v : elements(vector)) {
        if (Instance* o = v.instance()) objects.push_back(o);
    }
    return objects;
}

void setElements(const std::optional<Value>& vector, const std::vector<Value>& items) {
    Instance* o = vector ? vector->instance() : nullptr;
    JArray* a = o ? elementData(*o) : nullptr;
    if (!a) return;
    // The array gets at least 10 slots, the default capacity of a Java Vector, and never shrinks:
    // 12 items in an array of 10 make it 12, 3 items leave it at 10.
    const std::size_t length = std::max({std::size_t{10}, items.size(), a->elements.size()});
    a->elements = items;
    // The slots behind the items are filled with nulls, and the count written next tells them from
    // real elements.
    a->elements.resize(length);
    o->set("elementCount", Value::ofLong(static_cast<std::int64_t>(items.size())));
}

Value emptyVector(Graph& graph, const Value& like) {
    const Instance* v = like.instance();
    const JArray* a = v ? elementData(*v) : nullptr;
    // Anything without an element array comes back unchanged, so a null field stays null in a
    // copy.
    if (!a) return like;
    Instance* made = graph.instance(v->desc);
    // Takes over the remaining fields of the vector. The array must be replaced afterwards, or
    // filling the new vector would write into the one it was shaped after.
    made->data = v->data;
    JArray* nulls = graph.array(a->desc);
    nulls->elements.resize(std::max<std::size_t>(1, a->elements.size()));
    made->set("elementData", Value(nulls));
    made->set("elementCount", Value::ofInt(0));
    return made;
}

std::vector<std::pair<Value, Value>> hashEntries(const Instance& table) {
    std::vector<std::pair<Value, Value>> entries;
    // A Java Hashtable writes its entries behind its fields, as the annotation of the class level
    // that declares them; here that is the last level.
    if (table.data.empty() || !table.data.back().annotation) return entries;
    std::optional<Value> key;
    for (const Content& item : *table.data.back().annotation) {
        const auto* v = std::get_if<Value>(&item);
        if (!v) continue;
        // Keys and values alternate, so every second object completes a pair. A key left over at
        // the end is dropped.
        if (key) {
            entries.emplace_back(*key, *v);
            key.reset();
        } else {
            key = *v;
        }
    }
    return entries;
}

void setHashEntries(Instance& table, const std::vector<std::pair<Value, Value>>& entries) {
    if (table.data.empty() || !table.data.back().annotation) return;
    auto& annotation = *table.data.back().annotation;
    const auto* old = annotation.empty() ? nullptr : std::get_if<Block>(&annotation.front());
    // The leading block holds capacity and entry count, four bytes each. A shorter one cannot be
    // rewritten, and the table stays as it is.
    if (!old || old->bytes.size() <= 7) return;

    // The capacity only grows, by doubling plus one, until three quarters of it cover the entries:
    // 11 with 9 entries covers 8.25 and becomes 23.
    std::uint64_t capacity = bigEndian(std::span(old->bytes).first(4));
    const std::uint64_t n = entries.size();
    while (static_cast<double>(capacity) * 0.75 < static_cast<double>(n)) capacity = capacity * 2 + 1;

    Block block;
    for (std::uint64_t number : {capacity, n}) appendBigEndian(block.bytes, number, 4);
    // What follows the two numbers in the old block is carried over unread.
    block.bytes.insert(block.bytes.end(), old->bytes.begin() + 8, old->bytes.end());
    std::vector<Content> items;
    items.reserve(1 + 2 * entries.size());
    items.emplace_back(std::move(block));
    for (const auto& [key, value] : entries) {
        items.emplace_back(key);
        items.emplace_back(value);
    }
    // `old` points into this annotation, so the new list has to be complete before it takes its
    // place.
    annotation = std::move(items);
    if (table.get("threshold")) {
        // The field has to match the new capacity: 23 gives 17.
        if (const auto threshold = truncToInt64(static_cast<double>(capacity) * 0.75)) {
            table.set("threshold", Value::ofLong(*threshold));
        }
    }
}

std::string simple(const Instance& object) {
    const std::string name = object.className();
    // Dots at the end are skipped before the last part is cut out: "a.b.Hours" gives "Hours" and
    // "a.b." gives "b". A name without a dot is returned whole.
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == '.') --end;
    const std::size_t dot = name.rfind('.', end == 0 ? 0 : end - 1);
    const std::size_t begin = dot == std::string::npos || end == 0 ? 0 : dot + 1;
    return name.substr(begin, end - begin);
}

void updateResources(Datei& datei) {
    const Instance* wiring = datei.schaltprogramm();
    if (!wiring) return;
    const auto resourceVector = wiring->get("fBlockResource");
    std::vector<Value> list = elements(resourceVector);
    // An existing array supplies the class for arrays that have to be created. If the list has
    // none, nothing is changed.
    const auto firstArray = std::find_if(list.begin(), list.end(), [](const Value& v) { return v.array(); });
    if (firstArray == list.end()) return;
    java_serial::ClassDesc* arrayDesc = firstArray->array()->desc;

    // One set per row of resourceSlots, so a number that occurs twice in a row is marked once.
    std::array<std::unordered_set<std::int64_t>, resourceSlots.size()> used;
    for (const Instance* block : datei.bausteine()) {
        const auto prefix = block->get("fBlockNumberPrefix");
        const auto text = prefix ? prefix->string() : std::nullopt;
        if (!text) continue;
        const auto row = std::find_if(resourceSlots.begin(), resourceSlots.end(),
                                      [&](const ResourceSlot& r) { return r.prefix == *text; });
        const auto number = block->get("fBlockNumber");
        if (row == resourceSlots.end() || !number) continue;
        // Block numbers count from 1; zero, negative and non-integer values are left out.
        const std::int64_t n = number->asInt().value_or(0);
        if (n > 0) used[static_cast<std::size_t>(row - resourceSlots.begin())].insert(n);
    }

    for (std::size_t r = 0; r < resourceSlots.size(); ++r) {
        const auto& [prefix, slot, size] = resourceSlots[r];
        // Slots that are missing before this one are filled with nulls.
        if (list.size() <= slot) list.resize(slot + 1);
        JArray* target = list[slot].array();
        if (!target) {
            // A slot without an array stays null as long as no block uses its numbers.
            if (used[r].empty()) continue;
            target = datei.graph->array(arrayDesc);
        }
        // The marks are ints, stored as the array's own element type: an int in a byte
        // array would make the written file unreadable.
        const auto& name = target->desc && target->desc->name ? target->desc->name->bytes : java_serial::Bytes{};
        // A Java array class is named "[" followed by its element type, so "[B" gives 'B' and the
        // marks become bytes.
        const std::uint8_t code = name.size() >= 2 && name[0] == '[' ? name[1] : 'I';
        const auto unused = java_serial::convertTo(code, Value::ofInt(0));
        const auto mark = java_serial::convertTo(code, Value::ofInt(2));
        if (!unused || !mark) continue;
        const std::size_t capacity = std::max(size, target->elements.size());
        // The old marks are wiped first, so numbers that no block uses any more become free.
        target->elements.assign(capacity, *unused);
        for (std::int64_t number : used[r]) {
            // Number 1 is marked at index 0, and a number beyond the capacity gets no mark.
            if (number <= static_cast<std::int64_t>(capacity)) target->elements[static_cast<std::size_t>(number - 1)] = *mark;
        }
        list[slot] = target;
    }
    // `list` is a copy, so added slots and new arrays reach the project only with this call.
    setElements(resourceVector, list);
}

}  // namespace gatterbau::lsc
