#include "model/catalog.hpp"

#include <stdexcept>

#include "util/hashing.hpp"

namespace gatterbau {

namespace {

constexpr std::array<std::string_view, kBlockKindCount> kKindNames = {
    "input", "analogInput", "output", "analogOutput", "flag", "analogFlag", "cursorKey",
    "functionKey", "shiftBit", "high", "low", "open", "netInput", "netAnalogInput", "netOutput",
    "netAnalogOutput",
    "and", "andEdge", "nand", "nandEdge", "or", "nor", "xor", "not",
    "onDelay", "offDelay", "onOffDelay", "retentiveOnDelay", "intervalRelay",
    "edgeIntervalRelay", "asyncPulse", "randomGenerator", "stairwell", "multiSwitch",
    "weeklyTimer", "yearlyTimer", "astroClock", "stopwatch",
    "upDownCounter", "hoursCounter", "frequencyTrigger",
    "analogThreshold", "analogDiffTrigger", "analogComparator", "analogWatchdog",
    "analogAmplifier", "pwm", "analogMath", "mathError", "analogMux", "analogRamp",
    "piController", "analogFilter", "maxMin", "average",
    "latchingRelay", "pulseRelay", "messageText", "softkey", "shiftRegister",
};

constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "Konstanten & Klemmen", "Grundfunktionen", "Zeiten", "Zähler", "Analog", "Sonstiges",
};

std::array<KindInfo, kBlockKindCount> buildTable() {
    std::vector<KindInfo> rows;
    rows.reserve(kBlockKindCount);
    for (auto part : {catalog::connectorRows, catalog::basicRows, catalog::timerRows,
                      catalog::counterRows, catalog::analogRows, catalog::miscRows}) {
        auto more = part();
        for (auto& row : more) rows.push_back(std::move(row));
    }
    // A missing or surplus row would shift every later kind onto a wrong row.
    if (rows.size() != kBlockKindCount) throw std::logic_error("block catalogue incomplete");
    std::array<KindInfo, kBlockKindCount> table;
    for (std::size_t i = 0; i < kBlockKindCount; ++i) table[i] = std::move(rows[i]);
    return table;
}

}  // namespace

const std::array<BlockKind, kBlockKindCount>& allBlockKinds() {
    static const auto kinds = [] {
        std::array<BlockKind, kBlockKindCount> all{};
        for (std::size_t i = 0; i < kBlockKindCount; ++i) all[i] = static_cast<BlockKind>(i);
        return all;
    }();
    return kinds;
}

const std::array<Category, kCategoryCount>& allCategories() {
    static constexpr std::array<Category, kCategoryCount> categories = {
        Category::connectors, Category::basic, Category::timers,
        Category::counters,   Category::analog, Category::misc,
    };
    return categories;
}

std::string_view rawValue(BlockKind kind) { return kKindNames[index(kind)]; }

std::string_view rawValue(Category category) {
    return kCategoryNames[static_cast<std::size_t>(category)];
}

std::string_view rawValue(SignalType type) {
    return type == SignalType::digital ? "digital" : "analog";
}

std::optional<BlockKind> blockKindFromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kBlockKindCount; ++i)
        if (kKindNames[i] == text) return static_cast<BlockKind>(i);
    return std::nullopt;
}

std::optional<Category> categoryFromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kCategoryCount; ++i)
        if (kCategoryNames[i] == text) return static_cast<Category>(i);
    return std::nullopt;
}

std::optional<SignalType> signalTypeFromRaw(std::string_view text) {
    if (text == "digital") return SignalType::digital;
    if (text == "analog") return SignalType::analog;
    return std::nullopt;
}

const std::array<KindInfo, kBlockKindCount>& KindInfo::table() {
    // Function-local static: concurrent first callers wait for the one construction.
    static const std::array<KindInfo, kBlockKindCount> rows = buildTable();
    return rows;
}

const KindInfo& info(BlockKind kind) { return KindInfo::table()[index(kind)]; }

}  // namespace gatterbau

using gatterbau::hashCombine;
using gatterbau::hashDouble;

std::size_t std::hash<gatterbau::PinSpec>::operator()(const gatterbau::PinSpec& pin) const noexcept {
    std::size_t seed = std::hash<std::string>{}(pin.name);
    hashCombine(seed, static_cast<std::size_t>(pin.type));
    hashCombine(seed, hashDouble(pin.idle));
    return seed;
}

std::size_t std::hash<gatterbau::ParamType>::operator()(
    const gatterbau::ParamType& type) const noexcept {
    std::size_t seed = static_cast<std::size_t>(type.kind);
    hashCombine(seed, hashDouble(type.min));
    hashCombine(seed, hashDouble(type.max));
    hashCombine(seed, std::hash<int>{}(type.decimals));
    for (const auto& option : type.options) hashCombine(seed, std::hash<std::string>{}(option));
    return seed;
}

std::size_t std::hash<gatterbau::ParamSpec>::operator()(
    const gatterbau::ParamSpec& spec) const noexcept {
    std::size_t seed = std::hash<std::string>{}(spec.key);
    hashCombine(seed, std::hash<std::string>{}(spec.label));
    hashCombine(seed, std::hash<gatterbau::ParamType>{}(spec.type));
    hashCombine(seed, hashDouble(spec.initial));
    return seed;
}
