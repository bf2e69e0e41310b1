#pragma once
// Tools for working on a project's object graph: deep copy, walk, shift, the Java Vector and
// Hashtable, simple class names and the resource bookkeeping. All changes are in place.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transfer/java_serial.hpp"
#include "transfer/lsc_datei.hpp"

namespace gatterbau::lsc {

using java_serial::Graph;
using java_serial::Value;

// Connector lists: copies cut them and walks do not follow them, so a figure stays apart
// from its neighbours. "fPreviousConnector" holds a single connector.
inline constexpr std::array<std::string_view, 2> wiringFields = {"fNextConnectors", "fPreviousConnectors"};
inline constexpr std::string_view previousConnectorField = "fPreviousConnector";
bool isWiringField(std::string_view fieldName);

struct ResourceSlot {
    std::string_view prefix;
    std::size_t slot;  // index into the wiring diagram's "fBlockResource" vector
    std::size_t size;  // least number of entries of the array kept there
};
inline constexpr std::array<ResourceSlot, 12> resourceSlots = {{
    {"B", 0, 400}, {"I", 6, 24}, {"Q", 7, 20}, {"M", 10, 64}, {"AI", 11, 8}, {"AQ", 13, 8},
    {"AM", 16, 64}, {"K", 17, 4}, {"X", 20, 64}, {"F", 21, 4}, {"N", 22, 64}, {"AN", 23, 32},
}};

// For an object of the source graph: the object the copy uses in its place, or nullptr to copy it.
using Keep = std::function<Instance*(Instance*)>;
using SharedTest = std::function<bool(Instance*)>;

// Deep copy into `graph`: every source object gives at most one copy, so sharing and cycles
// reappear; strings, enums, class objects and descriptors are shared with the source.
Value copy(Graph& graph, const Value& value, const Keep& keep);
// Every object reachable from `root` once, pre-order, without entering shared objects or
// wiring fields.
void visit(Instance* root, const SharedTest& shared, const std::function<void(Instance*)>& body);
// Shifts rectangles, points and figure origins reachable from `root`.
void move(Instance* root, std::int64_t dx, std::int64_t dy, const SharedTest& shared);

// java.util.Vector
std::vector<Value> elements(const std::optional<Value>& vector);
// The objects among its elements, in order.
std::vector<Instance*> vectorObjects(const std::optional<Value>& vector);
void setElements(const std::optional<Value>& vector, const std::vector<Value>& items);
Value emptyVector(Graph& graph, const Value& like);

// java.util.Hashtable
std::vector<std::pair<Value, Value>> hashEntries(const Instance& table);
void setHashEntries(Instance& table, const std::vector<std::pair<Value, Value>>& entries);

// The class name after its last dot.
std::string simple(const Instance& object);

// Marks the used block numbers of every prefix in the wiring diagram's "fBlockResource".
void updateResources(Datei& datei);

}  // namespace gatterbau::lsc
