/*
 * Turns text keys into slot numbers that index parallel arrays, where only slot adds entries and
 * the lookups leave the map unchanged.
 */
#include "sim/address_map.hpp"

namespace gatterbau {

namespace {

bool startsWithAny(std::string_view key, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes)
        if (key.starts_with(prefix)) return true;
    return false;
}

AddressMap::Area areaOf(std::string_view key) {
    if (startsWithAny(key, {"I:", "NI:", "AI:", "NAI:", "C:", "F:"})) return AddressMap::Area::input;
    if (startsWithAny(key, {"Q:", "AQ:", "NQ:", "NAQ:"})) return AddressMap::Area::output;
    return AddressMap::Area::other;
}

}  // namespace

double AddressMap::value(std::string_view key) const {
    auto slot = find(key);
    return slot ? values_[*slot] : 0;
}

bool AddressMap::contains(std::string_view key) const {
    auto slot = find(key);
    // A key can have a slot and still hold no value, so finding it is not enough.
    return slot && present_[*slot];
}

std::optional<AddressMap::Slot> AddressMap::find(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

AddressMap::Slot AddressMap::slot(std::string_view key) {
    if (auto found = find(key)) return *found;
    // The number is the current length, so with 5 keys the new slot is 5; each array below must
    // grow by one to stay aligned.
    const auto slot = static_cast<Slot>(keys_.size());
    index_.emplace(std::string(key), slot);
    keys_.emplace_back(key);
    values_.push_back(0);
    latched_.push_back(0);
    present_.push_back(false);
    areas_.push_back(areaOf(key));
    return slot;
}

}  // namespace gatterbau
