#pragma once
// Reading whole files and replacing them atomically.

#include <filesystem>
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

std::string readFile(const std::filesystem::path& path);

// Writes a temporary file beside the target and renames it over the target, so a failed
// write never destroys the previous file. Keeps the old file's permissions.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace gatterbau
