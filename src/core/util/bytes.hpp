#pragma once
// Raw bytes of files, streams and network frames.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gatterbau {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, for callers that hold a file as std::string.
inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bytes as text, for writing them where text is taken.
inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Numbers in Java streams, .lsc headers and Modbus frames are big-endian.
inline std::uint64_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t v = 0;
    for (std::uint8_t b : bytes) v = (v << 8) | b;
    return v;
}
// The low `n` bytes of `v`, most significant first.
inline void appendBigEndian(Bytes& out, std::uint64_t v, int n) {
    for (int shift = (n - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace gatterbau
