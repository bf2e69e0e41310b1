#pragma once
// Random (version 4) UUIDs with the upper-case text form of the document file.

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/hashing.hpp"

namespace gatterbau {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    // 36 characters, 8-4-4-4-12 hexadecimal digits in either case; nullopt otherwise.
    static std::optional<Uuid> parse(std::string_view text);
    // Upper-case hexadecimal, hyphenated.
    std::string text() const;

    // Two words, not sixteen bytes: ids are compared by the thousand when a simulator is built.
    bool operator==(const Uuid& other) const {
        std::uint64_t a[2];
        std::uint64_t b[2];
        std::memcpy(a, bytes.data(), 16);
        std::memcpy(b, other.bytes.data(), 16);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
    }
    // Byte by byte, so ids sort as their text does: the router's tie-breaks rely on that.
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace gatterbau

// Two 64-bit words, mixed: ids are looked up by the thousand when a simulator is built. Mixed,
// because hand-written ids in a document may differ in one digit only.
template <>
struct std::hash<gatterbau::Uuid> {
    std::size_t operator()(const gatterbau::Uuid& id) const noexcept {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, id.bytes.data(), 8);
        std::memcpy(&low, id.bytes.data() + 8, 8);
        return gatterbau::hashWords(high, low);
    }
};
