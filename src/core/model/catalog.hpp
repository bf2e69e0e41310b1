#pragma once
// The block catalogue: the 60 LOGO! 8 block kinds, their pins, parameters and texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatterbau {

enum class SignalType : std::uint8_t { digital, analog };

// Palette sections, in palette order.
enum class Category : std::uint8_t { connectors, basic, timers, counters, analog, misc };

// Declaration order is the catalogue order; each category is one contiguous run.
// C++ keywords carry a trailing underscore; their text names have none.
enum class BlockKind : std::uint8_t {
    // connectors
    input, analogInput, output, analogOutput, flag, analogFlag, cursorKey, functionKey,
    shiftBit, high, low, open, netInput, netAnalogInput, netOutput, netAnalogOutput,
    // basic
    and_, andEdge, nand, nandEdge, or_, nor, xor_, not_,
    // timers
    onDelay, offDelay, onOffDelay, retentiveOnDelay, intervalRelay, edgeIntervalRelay,
    asyncPulse, randomGenerator, stairwell, multiSwitch, weeklyTimer, yearlyTimer,
    astroClock, stopwatch,
    // counters
    upDownCounter, hoursCounter, frequencyTrigger,
    // analog
    analogThreshold, analogDiffTrigger, analogComparator, analogWatchdog, analogAmplifier,
    pwm, analogMath, mathError, analogMux, analogRamp, piController, analogFilter, maxMin,
    average,
    // misc
    latchingRelay, pulseRelay, messageText, softkey, shiftRegister,
};

inline constexpr std::size_t kBlockKindCount = 60;
inline constexpr std::size_t kCategoryCount = 6;

// All kinds / categories in declaration order.
const std::array<BlockKind, kBlockKindCount>& allBlockKinds();
const std::array<Category, kCategoryCount>& allCategories();

constexpr std::size_t index(BlockKind kind) { return static_cast<std::size_t>(kind); }

// Text forms: the case name of a kind ("and", not "and_"), the German title of a category.
std::string_view rawValue(BlockKind kind);
std::string_view rawValue(Category category);
std::string_view rawValue(SignalType type);
// Exact match, letter case counts; nullopt for any other text.
std::optional<BlockKind> blockKindFromRaw(std::string_view text);
std::optional<Category> categoryFromRaw(std::string_view text);
std::optional<SignalType> signalTypeFromRaw(std::string_view text);

struct PinSpec {
    std::string name;
    SignalType type = SignalType::digital;
    double idle = 0;  // what an unconnected input reads

    bool operator==(const PinSpec&) const = default;
};

// How a parameter's Double is encoded, edited and shown.
struct ParamType {
    enum class Case : std::uint8_t { time, number, choice, toggle, days, clock, date, blockRef };

    Case kind = Case::time;
    double min = 0;                    // number only
    double max = 0;                    // number only
    int decimals = 0;                  // number only
    std::vector<std::string> options;  // choice only

    static ParamType time() { return {Case::time, 0, 0, 0, {}}; }
    static ParamType number(double min, double max, int decimals) {
        return {Case::number, min, max, decimals, {}};
    }
    static ParamType choice(std::vector<std::string> options) {
        return {Case::choice, 0, 0, 0, std::move(options)};
    }
    static ParamType toggle() { return {Case::toggle, 0, 0, 0, {}}; }
    static ParamType days() { return {Case::days, 0, 0, 0, {}}; }
    static ParamType clock() { return {Case::clock, 0, 0, 0, {}}; }
    static ParamType date() { return {Case::date, 0, 0, 0, {}}; }
    static ParamType blockRef() { return {Case::blockRef, 0, 0, 0, {}}; }

    bool operator==(const ParamType&) const = default;
};

struct ParamSpec {
    std::string key;    // key in Block::params, unique within a row
    std::string label;  // German label
    ParamType type;
    double initial = 0;

    bool operator==(const ParamSpec&) const = default;
};

// The catalogue row of one kind.
struct KindInfo {
    std::string title;
    std::string symbol;
    Category category = Category::connectors;
    std::vector<PinSpec> inputs;
    std::vector<PinSpec> outputs;
    std::vector<ParamSpec> params;
    std::optional<std::string> prefix;  // connector kinds only
    int maxNumber = 0;                  // connector kinds with a number only
    std::string help;

    bool isConnector() const { return prefix.has_value(); }

    // The whole catalogue, indexed by index(kind); built once on first use, from any thread.
    static const std::array<KindInfo, kBlockKindCount>& table();
};

// The row of a kind; a reference into the immutable table.
const KindInfo& info(BlockKind kind);

namespace catalog {
// Parameter lists shared by several rows.
const std::vector<ParamSpec>& retentive();   // "rem"
const std::vector<ParamSpec>& gainOffset();  // "A", "B", "p"

// Rows per category, in catalogue order; only the table builder calls these.
std::vector<KindInfo> connectorRows();
std::vector<KindInfo> basicRows();
std::vector<KindInfo> timerRows();
std::vector<KindInfo> counterRows();
std::vector<KindInfo> analogRows();
std::vector<KindInfo> miscRows();

// Helpers that keep the row literals short.
inline PinSpec digitalPin(std::string name, double idle = 0) {
    return {std::move(name), SignalType::digital, idle};
}
inline PinSpec analogPin(std::string name, double idle = 0) {
    return {std::move(name), SignalType::analog, idle};
}
inline std::vector<ParamSpec> concat(std::vector<ParamSpec> a, const std::vector<ParamSpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace catalog

}  // namespace gatterbau

template <>
struct std::hash<gatterbau::PinSpec> {
    std::size_t operator()(const gatterbau::PinSpec& pin) const noexcept;
};
template <>
struct std::hash<gatterbau::ParamType> {
    std::size_t operator()(const gatterbau::ParamType& type) const noexcept;
};
template <>
struct std::hash<gatterbau::ParamSpec> {
    std::size_t operator()(const gatterbau::ParamSpec& spec) const noexcept;
};
