#pragma once
// Small project objects built in memory: objects whose field types follow their values, arrays,
// vectors and timer objects with their time units.

#include <string>
#include <string_view>
#include <vector>

#include "core/transfer/stream_fixtures.hpp"
#include "transfer/java_serial.hpp"

namespace gatterbau::testing {

using java_serial::ClassDesc;
using java_serial::Graph;
using java_serial::Instance;
using java_serial::JArray;
using java_serial::Value;

// Packages of the generated template's classes; the export's sharing rules go by these parts of
// the names.
inline const std::string kParameterPackage = "de.gatterbau.lsc.model.parameter.";
inline const std::string kBlockPackage = "de.gatterbau.lsc.model.block.";
inline const std::string kConnectorPackage = "de.gatterbau.lsc.model.connector.";
inline const std::string kFigurePackage = "de.gatterbau.lsc.pdraw.figures.";

struct Feld {
    std::string name;
    Value value;
};

inline char typeCode(const Value& v) {
    using K = Value::Kind;
    switch (v.kind()) {
    case K::byte_: return 'B';
    case K::char_: return 'C';
    case K::double_: return 'D';
    case K::float_: return 'F';
    case K::int_: return 'I';
    case K::long_: return 'J';
    case K::short_: return 'S';
    case K::bool_: return 'Z';
    case K::array: return '[';
    default: return 'L';
    }
}

// An object of a class of its own whose fields are typed after their values.
inline Instance* makeObject(Graph& g, const std::string& className, const std::vector<Feld>& fields,
                            ClassDesc* superDesc = nullptr) {
    std::vector<FieldSpec> specs;
    for (const Feld& f : fields) {
        const char type = typeCode(f.value);
        specs.push_back({type, f.name, type == '[' ? "[I" : type == 'L' ? "Ljava/lang/Object;" : ""});
    }
    Instance* o = makeInstance(g, makeClass(g, className, specs, superDesc));
    for (std::size_t i = 0; i < fields.size(); ++i) o->data.back().values[i] = fields[i].value;
    return o;
}

inline JArray* makeArray(Graph& g, std::string_view className, std::vector<Value> items) {
    JArray* a = g.array(makeClass(g, className));
    a->elements = std::move(items);
    return a;
}

inline std::vector<Value> intValues(std::size_t n, std::int32_t v) { return std::vector<Value>(n, Value::ofInt(v)); }

// A java.util.Vector holding the items, with room for ten.
inline Instance* makeVector(Graph& g, std::vector<Value> items) {
    const auto count = static_cast<std::int32_t>(items.size());
    items.resize(std::max<std::size_t>(items.size(), 10));
    return makeObject(g, "java.util.Vector",
                      {{"elementCount", Value::ofInt(count)}, {"elementData", makeArray(g, "[Ljava.lang.Object;", std::move(items))}});
}

// A time unit; its time base is its simple class name. Units with a long time are of their own
// package, as in the template.
inline Instance* makeUnit(Graph& g, std::string_view base, Value time = Value::ofInt(0)) {
    const bool isLong = time.kind() == Value::Kind::long_;
    const std::string package = kParameterPackage + (isLong ? "longtime." : "time.");
    ClassDesc* unit = makeClass(g, package + (isLong ? "LongTimeUnit" : "TimeUnit"), {{isLong ? 'J' : 'I', "fTime"}});
    Instance* o = makeObject(g, package + std::string(base), {}, unit);
    o->data.front().values[0] = time;
    return o;
}

// A timer offering units of the given bases, set in a unit of `current` (none: null).
inline Instance* makeTimer(Graph& g, const std::vector<std::string_view>& bases, std::string_view current,
                           Value time = Value::ofInt(1000)) {
    std::vector<Value> units;
    for (const auto base : bases) units.emplace_back(makeUnit(g, base, time));
    const Value param = current.empty() ? Value() : Value(makeUnit(g, current, time));
    const Value passed = current.empty() ? Value() : Value(makeUnit(g, current, time));
    return makeObject(g, kParameterPackage + "Timer",
                      {{"fAvailableTimeUnits", makeArray(g, "[L" + kParameterPackage + "time.TimeUnit;", std::move(units))},
                       {"fParamTime", param},
                       {"fPassedTime", passed},
                       {"fState", Value::ofInt(3)}});
}

inline const std::vector<std::string_view> kAllBases = {"HighResolutionSeconds", "Seconds", "Minutes", "Hours"};

}  // namespace gatterbau::testing
