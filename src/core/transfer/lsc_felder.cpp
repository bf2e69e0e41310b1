/*
 * Finds fields of deserialised Java objects by name or dotted path and writes numbers and
 * durations into them. A path is split into components and followed from object to object; the
 * value already stored at its end picks the conversion, so a field keeps its type. Array elements
 * and object fields go through separate conversions, one refusing and one clamping what does not
 * fit an integer type. Durations take more work, because the timer holds a unit object that may
 * first have to be exchanged for a copy of another one from its own list.
 */
#include "transfer/lsc_felder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "transfer/lsc_graph.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::lsc {

using java_serial::JArray;
using Kind = Value::Kind;

namespace {

// The parts are views into `path`, so the text behind it has to outlive them. "a..b." gives "a"
// and "b".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        // Without a further dot find returns npos, which min turns into the rest's length, so the
        // last component is the whole rest.
        const std::size_t dot = std::min(path.find('.'), path.size());
        if (dot > 0) parts.push_back(path.substr(0, dot));
        // After the last component dot + 1 is one past the end, and remove_prefix must not go
        // beyond the size.
        path.remove_prefix(std::min(dot + 1, path.size()));
    }
    return parts;
}

// The element an index component names; nullptr when it is no index or out of range.
Value* element(JArray& array, std::string_view component) {
    const auto index = parseInt64(component);
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= array.elements.size()) return nullptr;
    return &array.elements[static_cast<std::size_t>(*index)];
}

std::optional<Value> resolveParts(Instance& object, std::span<const std::string_view> parts) {
    std::optional<Value> current = Value(&object);
    for (const std::string_view part : parts) {
        // Each step uses up one component: a field name if the current value is an object, an
        // index if it is an array. A number or text with components still to come ends the walk
        // without a result.
        if (Instance* o = current->instance()) {
            current = o->get(part);
        } else if (JArray* a = current->array()) {
            const Value* e = element(*a, part);
            if (!e) return std::nullopt;
            current = *e;
        } else {
            return std::nullopt;
        }
        if (!current) return std::nullopt;
    }
    return current;
}

// An integer array element keeps its width; a value it cannot hold is refused, not clamped.
std::optional<Value> elementValue(const Value& stored, double x) {
    const auto r = roundToInt64(x);
    if (!r) return std::nullopt;
    switch (stored.kind()) {
    case Kind::byte_: return java_serial::convertTo('B', Value::ofLong(*r));
    case Kind::short_: return java_serial::convertTo('S', Value::ofLong(*r));
    case Kind::int_: return java_serial::convertTo('I', Value::ofLong(*r));
    // Long and floating-point elements end here too, although fields of those types are writable
    // through fieldValue.
    default: return std::nullopt;
    }
}

// x in the type of a field's stored value; int and short fields clamp.
std::optional<Value> fieldValue(const Value& stored, double x) {
    switch (stored.kind()) {
    case Kind::double_: return Value::ofDouble(x);
    case Kind::float_: return java_serial::convertTo('F', Value::ofDouble(x));  // refuses beyond float
    case Kind::int_:
    case Kind::short_:
    case Kind::long_: break;
    default: return std::nullopt;
    }
    // Clamping only sees what fits 64 bits: 40000 becomes 32767 in a short field, while 1e30 is
    // refused altogether.
    const auto r = roundToInt64(x);
    if (!r) return std::nullopt;
    switch (stored.kind()) {
    case Kind::int_: return Value::ofInt(static_cast<std::int32_t>(std::clamp<std::int64_t>(*r, INT32_MIN, INT32_MAX)));
    case Kind::short_: return Value::ofShort(static_cast<std::int16_t>(std::clamp<std::int64_t>(*r, INT16_MIN, INT16_MAX)));
    default: return Value::ofLong(*r);
    }
}

bool setField(Instance& object, std::string_view name, double x) {
    const auto stored = object.get(name);
    const auto value = stored ? fieldValue(*stored, x) : std::nullopt;
    return value && object.set(name, value);
}

constexpr std::string_view kHighResolution = "HighResolutionSeconds";

}  // namespace

Instance* objectField(const Instance& object, std::string_view name) {
    const auto value = object.get(name);
    return value ? value->instance() : nullptr;
}

std::optional<std::int64_t> intField(const Instance& object, std::string_view name) {
    const auto value = object.get(name);
    return value ? value->asInt() : std::nullopt;
}

Instance* objectField(const Instance* object, std::string_view name) {
    return object ? objectField(*object, name) : nullptr;
}

std::optional<std::int64_t> intField(const Instance* object, std::string_view name) {
    return object ? intField(*object, name) : std::nullopt;
}

std::optional<Value> intValue(std::int64_t v) { return java_serial::convertTo('I', Value::ofLong(v)); }

bool fitsInt(std::int64_t v) { return intValue(v).has_value(); }

std::vector<Instance*> objectElements(const std::optional<Value>& array) {
    std::vector<Instance*> objects;
    if (const JArray* a = array ? array->array() : nullptr) {
        for (const Value& e : a->elements) {
            if (Instance* o = e.instance()) objects.push_back(o);
        }
    }
    return objects;
}

Instance* parameterObject(const Instance& block) {
    for (const Instance* connector : objectElements(block.get("fInConnectors"))) {
        if (Instance* parameter = objectField(*connector, "fParameter")) return parameter;
    }
    return nullptr;
}

std::optional<Value> resolve(Instance& object, std::string_view path) {
    return resolveParts(object, components(path));
}

bool setNumber(Instance& object, std::string_view path, double x) {
    if (!std::isfinite(x)) return false;
    const auto parts = components(path);
    if (parts.empty()) return false;
    const std::string_view last = parts.back();
    const std::span<const std::string_view> parentPath(parts.data(), parts.size() - 1);

    // A numeric last component is tried as an array index first, so "operator.1" writes element 1
    // of "operator". If the parent is no array, or the index is out of range, the field route
    // below decides.
    if (parseInt64(last)) {
        const auto parent = resolveParts(object, parentPath);
        if (JArray* array = parent ? parent->array() : nullptr) {
            if (Value* e = element(*array, last)) {
                const auto value = elementValue(*e, x);
                // The pointer leads into the graph's own array, so this assignment is the write
                // itself.
                if (value) *e = *value;
                return value.has_value();
            }
        }
    }

    // This route passes through objects only: "a.0.b" with an array in "a" ends in false here,
    // although resolve can read such a path.
    Instance* parent = &object;
    for (const std::string_view part : parentPath) {
        parent = objectField(*parent, part);
        if (!parent) return false;
    }
    const auto stored = parent->get(last);
    if (!stored) return false;
    if (const auto value = fieldValue(*stored, x)) return parent->set(last, value);
    // A field that takes no number itself may hold a wrapper object, whose number sits one level
    // deeper in a properties object.
    const Instance* wrapper = stored->instance();
    if (!wrapper) return false;
    bool written = false;
    for (const std::string_view name : {"fIntValueProperties", "fProperties"}) {
        // setField stands before `|| written` so that the second properties object is written even
        // when the first one already was; the other way round it would be skipped.
        if (Instance* properties = objectField(*wrapper, name)) written = setField(*properties, "currentValue", x) || written;
    }
    return written;
}

bool setTime(Graph& graph, Instance& timer, double seconds) {
    const auto ms = roundToInt64(seconds * 1000);
    if (!ms) return false;
    // The unit depends on milliseconds: 99.999 s still counts as high resolution, 100 s and 5999 s
    // go to minutes, 5999.001 s to hours.
    const std::string_view wanted = *ms < 100000 ? kHighResolution : *ms < 5999001 ? "Minutes" : "Hours";

    const std::vector<Instance*> units = objectElements(timer.get("fAvailableTimeUnits"));
    auto firstUnit = [&](std::string_view base) -> Instance* {
        const auto it = std::find_if(units.begin(), units.end(), [&](Instance* u) { return simple(*u) == base; });
        return it == units.end() ? nullptr : *it;
    };

    // Decide every unit before writing, so a duration that "fTime" cannot hold changes nothing.
    Instance* current = objectField(timer, "fParamTime");
    // A timer without a current unit starts from the first high-resolution unit of its list, or
    // else from the first unit there is.
    Instance* base = nullptr;
    if (!current) {
        if (units.empty()) return false;
        base = firstUnit(kHighResolution);
        if (!base) base = units.front();
    }
    Instance* shown = current ? current : base;
    const bool rebase = simple(*shown) != wanted;
    Instance* replacement = nullptr;
    if (rebase) {
        replacement = firstUnit(wanted);
        // "Seconds" stands in only for a missing high-resolution unit; minutes and hours have no
        // substitute.
        if (!replacement && wanted == kHighResolution) replacement = firstUnit("Seconds");
    }
    // The check has to look at the unit that will carry the time in the end, as its "fTime" may be
    // of another type than that of the unit shown now.
    const Instance* target = replacement ? replacement : shown;
    // A unit keeps its milliseconds in an int or a long "fTime"; without one no duration lands.
    const auto storedTime = target->get("fTime");
    const Kind timeKind = storedTime ? storedTime->kind() : Kind::null;
    if (timeKind != Kind::int_ && timeKind != Kind::long_) return false;
    // An int holds up to 2147483647 ms, so 2147484 s is refused here unless the unit stores a
    // long.
    if (timeKind == Kind::int_ && !fitsInt(*ms)) return false;

    // Units are copied with an empty keep function, so the time is written into an object of the
    // timer's own and the entries of "fAvailableTimeUnits" stay as they are.
    auto fresh = [&](Instance* unit) { return copy(graph, Value(unit), Keep{}); };
    if (!current) {
        timer.set("fParamTime", fresh(base));
        // The elapsed time gets a unit only if the field exists and holds no object yet.
        if (const auto passed = timer.get("fPassedTime"); passed && !passed->instance()) {
            timer.set("fPassedTime", fresh(base));
        }
    }
    if (rebase) {
        if (!replacement) return false;
        timer.set("fParamTime", fresh(replacement));
    }
    Instance* unit = objectField(timer, "fParamTime");
    if (!unit) return false;

    auto writeTime = [](Instance& u, std::int64_t value) {
        const auto stored = u.get("fTime");
        // Asked for each unit separately, because the elapsed time may sit in a unit of another
        // class than the set time.
        const bool isLong = stored && stored->kind() == Kind::long_;
        u.set("fTime", isLong ? Value::ofLong(value) : intValue(value));
    };
    writeTime(*unit, *ms);
    if (Instance* passed = objectField(timer, "fPassedTime")) writeTime(*passed, 0);
    timer.set("fState", Value::ofInt(0));
    return true;
}

}  // namespace gatterbau::lsc
