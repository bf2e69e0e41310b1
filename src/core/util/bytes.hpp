#pragma once
// Raw bytes of files, streams and network frames.

#include <cstdint>
#include <vector>

namespace gatterbau {

using Bytes = std::vector<std::uint8_t>;

}  // namespace gatterbau
