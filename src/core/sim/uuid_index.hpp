#pragma once
// Block ids to dense indices: one flat table with linear probing, so building a simulator costs
// no allocation per block and a lookup touches one or two cache lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/uuid.hpp"

namespace gatterbau {

class UuidIndex {
public:
    UuidIndex() = default;
    explicit UuidIndex(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        slots_.resize(capacity);
    }

    // Adds the id with `value` unless it is already there; false when it was.
    bool insert(const Uuid& id, std::uint32_t value) {
        for (std::size_t i = home(id);; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = {id, value, true};
                return true;
            }
            if (slot.id == id) return false;
        }
    }

    std::optional<std::uint32_t> find(const Uuid& id) const {
        if (slots_.empty()) return std::nullopt;
        for (std::size_t i = home(id);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.used) return std::nullopt;
            if (slot.id == id) return slot.value;
        }
    }

    // Replaces every stored value v by f(v).
    template <typename F>
    void remap(F&& f) {
        for (Slot& slot : slots_)
            if (slot.used) slot.value = f(slot.value);
    }

private:
    struct Slot {
        Uuid id;
        std::uint32_t value = 0;
        bool used = false;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(const Uuid& id) const { return std::hash<Uuid>{}(id) & mask(); }

    std::vector<Slot> slots_;  // a power of two, at most half full
};

}  // namespace gatterbau
