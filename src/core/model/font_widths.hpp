#pragma once
// Advance widths of DejaVu Sans, the font the desktop program draws comments with, so that the
// core, the tool server and the desktop program measure a comment alike.

#include <cstddef>
#include <cstdint>

namespace gatterbau::fontwidths {

// `count` consecutive code points from `first` share one advance (in font units).
struct AdvanceRun {
    char32_t first;
    std::uint16_t count;
    std::uint16_t advance;
};

extern const int kUnitsPerEm;
extern const AdvanceRun kRuns[];  // sorted by `first`
extern const std::size_t kRunCount;

}  // namespace gatterbau::fontwidths
