#pragma once
// Reading whole files and replacing them atomically.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gatterbau {

struct FileError : std::exception {
    std::string description;  // German, names the file
    explicit FileError(std::string description) : description(std::move(description)) {}
    const char* what() const noexcept override { return description.c_str(); }
};

// A German reason for an errno value, as the file errors give it.
std::string errorReason(int error);

// Writes all bytes to a descriptor, going on after short writes and signals; false on an error
// (errno tells which).
bool writeAll(int fd, std::string_view bytes);

// The largest plan read: about five times a plan of 20,000 blocks.
inline constexpr std::size_t kMaxPlanBytes = std::size_t{64} << 20;

// The whole content; a FileError when it cannot be read or holds more than `limit` bytes. A
// regular file is checked by its size first; anything else (a pipe, a device) is read up to the
// limit and one byte more, so that an endless source ends too.
std::string readFile(const std::filesystem::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Writes a temporary file beside the target and renames it over the target, so a failed
// write never destroys the previous file. Keeps the old file's permissions.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace gatterbau
