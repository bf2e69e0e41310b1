#pragma once
// Shrinking a PNG picture so that its longer side fits a size, for pictures sent to the
// assistant. libpng decodes and encodes; the resampling is an area average.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatterbau::mcp {

// 8-bit RGBA, rows top to bottom, not premultiplied.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasAlpha = true;  // whether the source had an alpha channel, for encoding it back
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

// The desktop program draws no larger picture; a bigger one is refused before anything is
// allocated for its pixels.
inline constexpr std::uint64_t kMaxPixels = 80'000'000;

// Nothing when the bytes are no PNG libpng reads or the picture exceeds kMaxPixels.
std::optional<RgbaImage> decodePng(std::string_view bytes);
// With alpha only when the image `hasAlpha`; empty on failure.
std::string encodePng(const RgbaImage& image);
// Area average down to width × height (each at least 1 and at most the source's).
RgbaImage shrunk(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// The picture with its longer side at most `maxSize` pixels, proportions kept. Never enlarges:
// a picture that already fits comes back byte for byte, and so does one that cannot be
// decoded, resampled or encoded, or a size below 1.
std::string scaledPng(std::string_view png, std::int64_t maxSize);

}  // namespace gatterbau::mcp
