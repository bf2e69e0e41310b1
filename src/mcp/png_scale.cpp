#include "png_scale.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "util/numeric.hpp"

namespace gatterbau::mcp {

namespace {

// Which source pixels make up each target pixel along one axis, and by how much: target pixel i
// covers the source span [i·step, (i+1)·step), each source pixel weighted by its overlap.
struct Axis {
    std::vector<std::uint32_t> first;  // per target pixel: first source pixel
    std::vector<std::uint32_t> begin;  // per target pixel, plus one: its range in `weights`
    std::vector<float> weights;        // normalised, each target pixel's sum is 1
};

Axis axis(std::uint32_t from, std::uint32_t to) {
    Axis result;
    const double step = static_cast<double>(from) / to;
    result.first.reserve(to);
    result.begin.reserve(to + 1);
    for (std::uint32_t i = 0; i < to; ++i) {
        const double a = i * step;
        const double b = std::min<double>(from, (i + 1) * step);
        // a and b lie within [0, from], so the truncations are in range.
        const auto k0 = static_cast<std::uint32_t>(truncClamped(a, 0, from - 1));
        const auto k1 = static_cast<std::uint32_t>(truncClamped(std::ceil(b), k0 + 1, from));
        result.first.push_back(k0);
        result.begin.push_back(static_cast<std::uint32_t>(result.weights.size()));
        for (std::uint32_t k = k0; k < k1; ++k)
            result.weights.push_back(static_cast<float>((std::min<double>(b, k + 1) - std::max<double>(a, k)) / step));
    }
    result.begin.push_back(static_cast<std::uint32_t>(result.weights.size()));
    return result;
}

// One source row averaged along x, colours premultiplied by alpha (alpha in 0…255).
void averageRow(const std::uint8_t* row, const Axis& x, float* out) {
    const std::size_t width = x.first.size();
    for (std::size_t i = 0; i < width; ++i) {
        float r = 0, g = 0, b = 0, a = 0;
        const std::uint8_t* p = row + std::size_t{x.first[i]} * 4;
        for (std::uint32_t t = x.begin[i]; t < x.begin[i + 1]; ++t, p += 4) {
            const float w = x.weights[t];
            const float wa = w * p[3];
            r += wa * p[0];
            g += wa * p[1];
            b += wa * p[2];
            a += wa;
        }
        out[i * 4 + 0] = r;
        out[i * 4 + 1] = g;
        out[i * 4 + 2] = b;
        out[i * 4 + 3] = a;
    }
}

std::uint8_t channel(float value) { return static_cast<std::uint8_t>(roundClamped(value, 0, 255)); }

}  // namespace

std::optional<RgbaImage> decodePng(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0 || pixels > kMaxPixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    RgbaImage result;
    result.width = image.width;
    result.height = image.height;
    result.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    try {
        result.pixels.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) return std::nullopt;
    return result;
}

std::string encodePng(const RgbaImage& image) {
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0 || pixels > kMaxPixels || image.pixels.size() != pixels * 4) return {};
    std::vector<std::uint8_t> packed;
    const std::uint8_t* data = image.pixels.data();
    if (!image.hasAlpha) {
        packed.resize(pixels * 3);
        for (std::uint64_t i = 0; i < pixels; ++i)
            std::copy_n(image.pixels.data() + i * 4, 3, packed.data() + i * 3);
        data = packed.data();
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = image.width;
    out.height = image.height;
    out.format = image.hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Sent once and thrown away: speed counts more than the last bytes.
    out.flags = PNG_IMAGE_FLAG_FAST;
    // The bound, so the picture is compressed once and not once more for its size.
    std::string bytes(PNG_IMAGE_PNG_SIZE_MAX(out), '\0');
    png_alloc_size_t size = bytes.size();
    if (!png_image_write_to_memory(&out, bytes.data(), &size, 0, data, 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

RgbaImage shrunk(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    width = std::clamp<std::uint32_t>(width, 1, image.width);
    height = std::clamp<std::uint32_t>(height, 1, image.height);
    const Axis x = axis(image.width, width);
    const Axis y = axis(image.height, height);
    RgbaImage result{width, height, image.hasAlpha, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    std::vector<float> row(std::size_t{width} * 4);
    std::vector<float> sum(row.size());
    // A source row on the border of two target rows is averaged once, for both.
    std::int64_t cached = -1;
    for (std::uint32_t j = 0; j < height; ++j) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        std::uint32_t k = y.first[j];
        for (std::uint32_t t = y.begin[j]; t < y.begin[j + 1]; ++t, ++k) {
            if (cached != k) {
                averageRow(image.pixels.data() + std::size_t{k} * image.width * 4, x, row.data());
                cached = k;
            }
            const float w = y.weights[t];
            for (std::size_t i = 0; i < row.size(); ++i) sum[i] += w * row[i];
        }
        std::uint8_t* out = result.pixels.data() + std::size_t{j} * width * 4;
        for (std::uint32_t i = 0; i < width; ++i, out += 4) {
            const float a = sum[i * 4 + 3];
            if (a <= 0) continue;  // fully transparent: stays 0, 0, 0, 0
            for (int c = 0; c < 3; ++c) out[c] = channel(sum[i * 4 + c] / a);
            out[3] = channel(a);
        }
    }
    return result;
}

std::string scaledPng(std::string_view png, std::int64_t maxSize) {
    const auto unchanged = [&] { return std::string(png); };
    if (maxSize < 1) return unchanged();
    const auto image = decodePng(png);
    if (!image) return unchanged();
    const std::uint64_t longer = std::max(image->width, image->height);
    const std::uint64_t shorter = std::min(image->width, image->height);
    if (longer <= static_cast<std::uint64_t>(maxSize)) return unchanged();
    // maxSize < longer ≤ 80 M, so the product stays far inside 64 bits.
    const auto edge = static_cast<std::uint32_t>(maxSize);
    const auto other = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (shorter * edge + longer / 2) / longer));
    const bool wide = image->width >= image->height;
    std::string bytes;
    try {
        bytes = encodePng(shrunk(*image, wide ? edge : other, wide ? other : edge));
    } catch (const std::bad_alloc&) {
        return unchanged();
    }
    return bytes.empty() ? unchanged() : bytes;
}

}  // namespace gatterbau::mcp
