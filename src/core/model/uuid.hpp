#pragma once
// Random (version 4) UUIDs with the upper-case text form of the document file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gatterbau {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    // 36 characters, 8-4-4-4-12 hexadecimal digits in either case; nullopt otherwise.
    static std::optional<Uuid> parse(std::string_view text);
    // Upper-case hexadecimal, hyphenated.
    std::string text() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace gatterbau

template <>
struct std::hash<gatterbau::Uuid> {
    std::size_t operator()(const gatterbau::Uuid& id) const noexcept;
};
