#pragma once
// Reading whole files and replacing them atomically.

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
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

// The whole content of the regular file `name` in the open folder `folder`, a link there not
// followed; a FileError naming `name` otherwise, or beyond `limit` bytes.
std::string readFileAt(int folder, const std::string& name, std::size_t limit = kMaxPlanBytes);

// How long a write into a pipe waits for its reader to take something.
inline constexpr int kPipeWaitMs = 10'000;

// The points of a write that a test may act between.
enum class WriteStep {
    looked,        // the kernel has looked at the file the path reaches
    reopening,     // the file replaced was looked at through its folder, not yet opened for writing
    reopenFailed,  // opening it for writing failed, it is not yet looked at again
    created,       // the temporary file exists, as created
    attributed,    // the temporary file has the old file's attributes, not yet its mode
    replacing,     // the temporary file is complete and about to replace the file
};

// What a write does where the folder refuses a replacement (no right to the folder, another
// user's file in a sticky folder, a file mounted into place on its own).
enum class WhenReplaceRefused {
    fail,          // keep the file: a plan is only ever replaced whole
    writeInPlace,  // write into the file itself, as a plain write would (exports)
};

// What a writer accepts.
struct WriteRules {
    // A plan file must be a regular file or nothing yet; an export may go into a pipe or a device.
    FileKinds kinds = FileKinds::pipesToo;
    // More bytes fail with "Datei zu groß": a plan is never saved larger than it can be read.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    int pipeWaitMs = kPipeWaitMs;
    WhenReplaceRefused whenReplaceRefused = WhenReplaceRefused::fail;
    // A reason to refuse the file a write reaches, judged on every look at it with the file
    // system it lies on (the tool server keeps out of its own channels); none lets the write go
    // on. A file system that cannot be told is all zeros.
    using Refusal = std::function<std::optional<std::string>(const struct stat& file, const struct statfs& system)>;
    Refusal refuse = {};
    // Tests act between the steps of a write (swap the file, look at the temporary one).
    std::function<void(WriteStep)> seam = {};
};

// The failure of a write to `path`, with a German reason.
FileError cannotSave(const std::filesystem::path& path, const std::string& reason);

// Writes a temporary file beside the target and renames it over the target, so a failed write
// never destroys the previous file. Symbolic links are followed (also one whose target does not
// exist yet) and stay. The file replaced is the file the kernel reaches for the path, looked at
// once through its folder; when it changes meanwhile the write starts over, a few times, then
// fails. The replaced file keeps its mode, extended attributes, and owner and group where the
// process may set them; a file the process may not write is refused as a plain write would
// refuse it. A pipe or a device is written into instead, when the rules allow it; a pipe
// without a reader, or one whose reader takes nothing for `pipeWaitMs`, is an error rather
// than a wait without end.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const WriteRules& rules = {});

// Whether two looks saw the same file: device and inode.
bool sameFile(const struct stat& a, const struct stat& b);

// The kernel's rule for links in sticky world-writable folders (fs.protected_symlinks): a link
// there is followed only by its owner, or when it belongs to the folder's owner. Writes keep it
// where they follow links by hand, when the system keeps it.
bool mayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower);

// The kernel's rule for a write that may create, meeting a file that exists in a sticky folder
// (fs.protected_regular at `level`): another user's file there is written only when it belongs
// to the folder's owner, or when the folder is not writable by all (at level 2, nor by its
// group). Writes keep it, when the system keeps it, for the file they replace.
bool mayWriteInSticky(const struct stat& folder, const struct stat& file, uid_t writer, int level);

}  // namespace gatterbau
