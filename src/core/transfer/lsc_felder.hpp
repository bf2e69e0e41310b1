#pragma once
// Parameter fields of a project's block objects, named by dotted paths ("fMeasurement.fSensor.fGain",
// "operator.1"). Numbers are written in the value type the field already holds, since the
// classes are not known in advance. Nothing here throws; what cannot be done writes nothing.

#include <optional>
#include <string_view>
#include <vector>

#include "transfer/java_serial.hpp"

namespace gatterbau::lsc {

using java_serial::Graph;
using java_serial::Instance;
using java_serial::Value;

// The object a field holds; nullptr when it holds none or no class declares the field.
Instance* objectField(const Instance& object, std::string_view name);
// The field as a whole number (byte, char, short, int or long); nullopt for anything else.
std::optional<std::int64_t> intField(const Instance& object, std::string_view name);
// The same for an object that may be missing: nullptr or nullopt without one.
Instance* objectField(const Instance* object, std::string_view name);
std::optional<std::int64_t> intField(const Instance* object, std::string_view name);
// The value an `int` field stores, or nullopt when the number does not fit one.
std::optional<Value> intValue(std::int64_t v);
bool fitsInt(std::int64_t v);
// The objects among an array's elements, in order; empty for anything but an array.
std::vector<Instance*> objectElements(const std::optional<Value>& array);

// The first "fParameter" object among the block object's "fInConnectors"; nullptr when none.
Instance* parameterObject(const Instance& block);

// The value at a dotted path: field names on objects, decimal indices on arrays; empty
// components are skipped and an empty path gives the object itself.
std::optional<Value> resolve(Instance& object, std::string_view path);

// Writes x at the path in the type the target holds (rounded for integers, clamped for int and
// short fields), or into the "currentValue" of a number wrapper object. False, with nothing
// written, when the target takes no number or x cannot be converted (not finite, too large).
bool setNumber(Instance& object, std::string_view path, double x);

// Writes a duration into a timer object, choosing a time unit of the timer's
// "fAvailableTimeUnits" that suits it; resets the elapsed time and the state. Unit copies are
// made in `graph`. False when no unit suits or the milliseconds do not fit "fTime".
bool setTime(Graph& graph, Instance& timer, double seconds);

}  // namespace gatterbau::lsc
