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

// What a reader accepts besides regular files.
enum class FileKinds {
    regularOnly,  // a pipe or a device is refused at once: it might never end or never answer
    pipesToo,     // pipes and devices are read to their end (the export mode's standard input)
};

// The whole content; a FileError when it cannot be read, is not of the accepted kind or holds
// more than `limit` bytes. A regular file is checked by its size first; anything else is read
// up to the limit and one byte more, so that an endless source ends too.
std::string readFile(const std::filesystem::path& path, std::size_t limit = kMaxPlanBytes,
                     FileKinds kinds = FileKinds::regularOnly);

// How long a write into a pipe waits for its reader to take something.
inline constexpr int kPipeWaitMs = 10'000;

// What a writer accepts.
struct WriteRules {
    // A plan file must be a regular file or nothing yet; an export may go into a pipe or a device.
    FileKinds kinds = FileKinds::pipesToo;
    // More bytes fail with "Datei zu groß": a plan is never saved larger than it can be read.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    int pipeWaitMs = kPipeWaitMs;
};

// The failure of a write to `path`, with a German reason.
FileError cannotSave(const std::filesystem::path& path, const std::string& reason);

// Writes a temporary file beside the target and renames it over the target, so a failed
// write never destroys the previous file. Symbolic links are followed (also one whose target
// does not exist yet) and stay. The replaced file keeps its mode, and its owner and group
// where the process may set them; a file the process may not write is refused as a plain write
// would refuse it. A pipe or a device is written into instead, when the rules allow it; a pipe
// without a reader, or one whose reader takes nothing for `pipeWaitMs`, is an error rather
// than a wait without end.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const WriteRules& rules = {});

}  // namespace gatterbau
