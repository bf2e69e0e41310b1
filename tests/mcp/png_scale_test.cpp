#include "png_scale.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "desktop_bridge.hpp"

namespace {

using namespace gatterbau::mcp;

// Every pixel the same opaque colour, or a pattern given by `colour`.
RgbaImage image(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> colour = {40, 80, 120, 255}) {
    RgbaImage result{width, height, true, {}};
    result.pixels.resize(static_cast<std::size_t>(std::uint64_t{width} * height * 4));
    for (std::size_t i = 0; i < result.pixels.size(); ++i) result.pixels[i] = colour[i % 4];
    return result;
}

// The checksum of a PNG chunk, zlib's as libpng checks it.
std::uint32_t chunkCrc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A PNG whose header claims width × height; its pixel data are missing.
std::string claimedSize(std::uint32_t width, std::uint32_t height) {
    const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string end = "IEND";
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(chunkCrc(header)) + bigEndian(0) +
           end + bigEndian(chunkCrc(end));
}

TEST(PngScale, ShrinksTheLongerSideAndKeepsTheProportions) {
    const struct {
        std::uint32_t width, height;
        std::int64_t maxSize;
        std::uint32_t expectedWidth, expectedHeight;
    } cases[] = {
        {400, 200, 100, 100, 50},
        {200, 400, 100, 50, 100},
        {300, 300, 299, 299, 299},
        {401, 3, 100, 100, 1},   // 0.75 rounds to 1
        {1000, 1, 10, 10, 1},    // never below one pixel
        {333, 100, 200, 200, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.maxSize));
        const auto result = decodePng(scaledPng(encodePng(image(c.width, c.height)), c.maxSize));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, c.expectedWidth);
        EXPECT_EQ(result->height, c.expectedHeight);
        EXPECT_EQ(result->pixels[0], 40);
    }
}

TEST(PngScale, WhatFitsOrCannotBeReadComesBackUnchanged) {
    const std::string picture = encodePng(image(300, 200));
    const std::string truncated = picture.substr(0, picture.size() / 2);
    const std::string huge = claimedSize(100'000, 100'000);
    const struct {
        const char* what;
        std::string bytes;
        std::int64_t maxSize;
    } cases[] = {
        {"fits exactly", picture, 300},
        {"never enlarges", picture, 1'000'000'000},
        {"largest size", picture, std::numeric_limits<std::int64_t>::max()},
        {"zero", picture, 0},
        {"negative", picture, -5},
        {"no PNG", "kein Bild", 10},
        {"empty", "", 10},
        {"cut short", truncated, 10},
        // Ten billion pixels are refused from the header, before anything is allocated.
        {"too many pixels", huge, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scaledPng(c.bytes, c.maxSize), c.bytes);
    }
    EXPECT_FALSE(decodePng(huge));
}

TEST(PngScale, AveragesByCoveredAreaAndIgnoresTransparentColour) {
    // Three grey pixels into two: each target pixel covers one and a half source pixels.
    RgbaImage row = image(3, 1);
    const std::uint8_t greys[] = {0, 90, 180};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) row.pixels[i * 4 + c] = greys[i];
    const RgbaImage two = shrunk(row, 2, 1);
    EXPECT_EQ(two.pixels[0], 30);
    EXPECT_EQ(two.pixels[4], 150);

    // Red beside a transparent black: the colour stays red, half covered.
    RgbaImage pair = image(2, 1, {255, 0, 0, 255});
    pair.pixels[4] = pair.pixels[5] = pair.pixels[6] = pair.pixels[7] = 0;
    const RgbaImage one = shrunk(pair, 1, 1);
    EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));

    // Without alpha in the source, none in the result.
    RgbaImage opaque = image(40, 20);
    opaque.hasAlpha = false;
    const std::string shrunkOpaque = scaledPng(encodePng(opaque), 10);
    ASSERT_TRUE(decodePng(shrunkOpaque));
    EXPECT_FALSE(decodePng(shrunkOpaque)->hasAlpha);
}

TEST(Base64, EncodesTheStandardAlphabetWithPadding) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.text;
}

}  // namespace
