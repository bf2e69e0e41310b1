#pragma once
// Reading and writing the Java Object Serialization Stream Protocol, stream version 5.
// The writer reproduces a stream byte for byte when it uses only the forms the writer itself
// produces (one record per block, TC_STRING up to 65535 bytes, UTF-8 field names).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "transfer/java_serial.hpp"

namespace gatterbau::java_serial {

inline constexpr std::uint32_t kBaseHandle = 0x7E0000;

// Type codes; reader and writer name them alike.
enum : std::uint8_t {
    tcNull = 0x70, tcReference = 0x71, tcClassDesc = 0x72, tcObject = 0x73, tcString = 0x74,
    tcArray = 0x75, tcClass = 0x76, tcBlockData = 0x77, tcEndBlockData = 0x78, tcReset = 0x79,
    tcBlockDataLong = 0x7A, tcLongString = 0x7C, tcProxyClassDesc = 0x7D, tcEnum = 0x7E,
};

// Objects, descriptors and annotations nested deeper than this are refused, when read and
// when written: hostile input must not exhaust even the big stack, sanitizer builds included.
inline constexpr int kMaxNesting = 150'000;

// Counts one level of nesting for as long as it lives; beyond `limit` it throws
// ParseError(message()). Reader and writer count alike, so what one writes the other reads.
class NestingLevel {
public:
    template <class Message>
    NestingLevel(int& depth, int limit, Message&& message) : depth_(depth) {
        if (++depth_ > limit) {
            --depth_;
            throw ParseError(message());
        }
    }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& depth_;
};

// The top-level items of a stream and the graph that owns their objects.
struct Stream {
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();
    std::vector<Content> items;
};

// Throw ParseError with a German description naming the byte position; no partial result.
// `read` runs on the big-stack thread, `readOnThisThread` on the caller's.
Stream read(std::span<const std::uint8_t> bytes);
Stream readOnThisThread(std::span<const std::uint8_t> bytes, int maxNesting = kMaxNesting);

// Every object once in full, then back-references. Throws ParseError when the graph nests
// deeper than the reader accepts, or when the big-stack thread cannot be started.
Bytes write(std::span<const Content> items);
Bytes writeOnThisThread(std::span<const Content> items, int maxNesting = kMaxNesting);

}  // namespace gatterbau::java_serial
