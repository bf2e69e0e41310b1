#pragma once
// Named values (I:I1, Q:Q1, M:M8, ...) of a simulation. Each key gets a fixed slot the first
// time it is named, so a running cycle reads and writes plain array elements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gatterbau {

class AddressMap {
public:
    using Slot = std::uint32_t;

    // Which entries survive a power change: inputs keep their values at power-on, outputs drop to
    // 0 at power-off.
    enum class Area : std::uint8_t { input, output, other };

    // The stored value, 0 when the key has none.
    double value(std::string_view key) const;
    bool contains(std::string_view key) const;
    // Number of keys that hold a value.
    std::size_t size() const { return count_; }

    // Calls f(key, value) for every key that holds a value, in the order the keys were first named.
    template <typename F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (present_[i]) f(std::string_view(keys_[i]), values_[i]);
    }

    // Stores a value, whatever the key.
    void set(std::string_view key, double value) { set(slot(key), value); }

    // The key's slot, made on first use; a new slot holds no value yet.
    Slot slot(std::string_view key);
    std::optional<Slot> find(std::string_view key) const;
    void set(Slot slot, double value) {
        if (!present_[slot]) {
            present_[slot] = true;
            ++count_;
        }
        values_[slot] = value;
    }
    // 0 for a slot without a value.
    double value(Slot slot) const { return values_[slot]; }
    bool present(Slot slot) const { return present_[slot]; }
    std::string_view key(Slot slot) const { return keys_[slot]; }
    Area area(Slot slot) const { return areas_[slot]; }
    std::size_t slotCount() const { return keys_.size(); }
    // Keeps every value as it stands, for readers that must see the start of the cycle.
    void latch() { std::copy(values_.begin(), values_.end(), latched_.begin()); }
    // The value at the last `latch`; 0 for a slot made since.
    double latched(Slot slot) const { return latched_[slot]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::unordered_map<std::string, Slot, Hash, std::equal_to<>> index_;
    std::vector<std::string> keys_;
    std::vector<double> values_;
    std::vector<double> latched_;  // made with each slot, so latching never allocates
    std::vector<bool> present_;
    std::vector<Area> areas_;
    std::size_t count_ = 0;
};

}  // namespace gatterbau
