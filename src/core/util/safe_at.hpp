#pragma once
// The element at an index that may lie outside the list: pin indices come from documents and
// tool calls unchecked.

#include <cstdint>
#include <span>

namespace gatterbau {

// The element at `index`, or null when the index is negative or not below the count.
template <typename T>
const T* safeAt(std::span<const T> list, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

template <typename List>
auto safeAt(const List& list, std::int64_t index) {
    return safeAt(std::span<const typename List::value_type>(list), index);
}

}  // namespace gatterbau
