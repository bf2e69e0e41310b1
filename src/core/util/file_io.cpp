#include "util/file_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "util/german_text.hpp"
#include "util/number_text.hpp"

namespace gatterbau {

namespace {

std::string randomSuffix() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    auto word = engine();
    for (int i = 0; i < 12; ++i, word >>= 4) out.push_back(kDigits[word & 0xF]);
    return out;
}

// Reads to the end, or until more than `limit` bytes came (false with errno EFBIG).
bool readAll(int fd, std::string& out, std::size_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            errno = EFBIG;
            return false;
        }
    }
}

// While it lives, a write into a pipe whose reader left fails with EPIPE instead of ending the
// program with SIGPIPE (the desktop program does not ignore the signal, and unsaved work would
// go with it). The signal such a write raised is taken back before the mask is restored.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{};
            (void)sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
};

// Writes all bytes to a non-blocking descriptor; when it is full, waits up to `waitMs` for room
// each time (false with errno ETIMEDOUT when none came).
bool writeWaiting(int fd, std::string_view bytes, int waitMs) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do ready = ::poll(&waiting, 1, waitMs);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
    }
    return true;
}

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, for the error a late write reports there; errno tells which.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_ = -1;
};

// A setting of the kernel's under /proc/sys/fs; `fallback` where it cannot be read.
int kernelSetting(const char* name, int fallback) {
    try {
        const std::string text = readFile(std::string("/proc/sys/fs/") + name, 16, FileKinds::pipesToo);
        int value = fallback;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    } catch (const FileError&) {
        return fallback;
    }
}

// The kernel's rules for sticky folders as the system keeps them, read once: they are set at
// boot. Where they cannot be read, as most systems set them.
// (Pipes and devices are opened as a plain write opens them, so the kernel keeps its rule for
// pipes itself.)
struct StickyRules {
    bool symlinks;
    int regular;
};
const StickyRules& stickyRules() {
    static const StickyRules rules{kernelSetting("protected_symlinks", 1) != 0, kernelSetting("protected_regular", 1)};
    return rules;
}

// A failed write; unwinds to writeFileAtomically, which names the file.
struct Failure {
    std::string reason;
};
[[noreturn]] void fail(int error) { throw Failure{errorReason(error)}; }

// The entry of a folder that a write replaces: the folder, opened once, and the name in it.
struct Entry {
    Descriptor folder;  // none for a file without a name
    std::string name;
};

// A folder as the kernel reaches it; readable where the process may read it, so that its
// changes can be made to last. None with errno set where it cannot be opened.
Descriptor openFolder(const std::filesystem::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == EACCES) fd = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

// Refuses, for the rules' own reason, a file the write reaches: open as `fd`, else named by
// `path`.
void judge(const WriteRules& rules, const struct stat& info, int fd, const char* path = nullptr) {
    if (!rules.refuse) return;
    struct statfs system {};
    if ((fd >= 0 ? ::fstatfs(fd, &system) : ::statfs(path, &system)) != 0) system = {};
    if (auto reason = rules.refuse(info, system)) throw Failure{std::move(*reason)};
}

// The entry a write reaches: symbolic links followed, also a last one whose target does not
// exist yet, as an open that creates would follow them, and under the kernel's rules. None when
// a link changed while it was read. Once a link of the system's (/proc/self/fd/N) was followed,
// whose text need not be a path (a deleted file's is not), a text that leads nowhere gives an
// entry without a folder: the file has no name.
std::optional<Entry> entryReached(const std::filesystem::path& requested) {
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = requested;
    bool throughSystemLink = false;
    for (int links = 0; links <= kMaxLinks; ++links) {
        // A name that ends in a slash names a folder.
        if (!path.has_filename()) fail(EISDIR);
        const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        Entry entry{openFolder(parent), path.filename().string()};
        struct stat info {};
        if (!entry.folder || ::fstatat(entry.folder.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (throughSystemLink) return Entry{};
            if (entry.folder && errno == ENOENT) return entry;  // a new file
            fail(errno);
        }
        if (!S_ISLNK(info.st_mode)) return entry;
        struct stat folder {};
        if (::fstat(entry.folder.get(), &folder) != 0) fail(errno);
        if (stickyRules().symlinks && !mayFollowLink(folder, info, ::geteuid())) fail(EACCES);
        struct statfs system {};
        throughSystemLink = throughSystemLink || (::fstatfs(entry.folder.get(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(entry.folder.get(), entry.name.c_str(), target.data(), target.size());
        if (length < 0 && errno == EINVAL) return std::nullopt;  // no link any more
        if (length < 0) fail(errno);
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? std::filesystem::path(target) : parent / target;
    }
    fail(ELOOP);
}

// Replaces the content of an open file, as a plain write does: owner, mode, hard links and
// attributes stay; a failure part-way may leave part of the new bytes.
void overwrite(int fd, std::string_view bytes) {
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) fail(errno);
}

// Opens what the path reaches for writing, as a plain write would, without blocking (a pipe
// without a reader fails with ENXIO instead of holding the open) and without making a terminal
// the controlling one. Nothing is truncated: the caller first checks what it opened. `create`
// lets the kernel judge a file that exists by the rules of an open that may create it (sticky
// folders); one it creates is empty, as a plain write's would be at first.
Descriptor openForWriting(const std::filesystem::path& path, bool create) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
    if (!fd) fail(errno);
    return fd;
}

// Writes into a pipe or a device; false when a regular file took its place meanwhile.
bool writeIntoSpecialFile(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules) {
    Descriptor fd = openForWriting(requested, true);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno);
    if (S_ISREG(info.st_mode)) return false;
    judge(rules, info, fd.get());
    const PipeSignalHeld held;
    if (!writeWaiting(fd.get(), bytes, rules.pipeWaitMs) || !fd.close()) fail(errno);
    return true;
}

// The names of a file's extended attributes.
std::vector<std::string> attributeNames(int fd) {
    std::string names;
    for (ssize_t length = ::flistxattr(fd, nullptr, 0); length > 0; length = ::flistxattr(fd, nullptr, 0)) {
        names.assign(static_cast<std::size_t>(length), '\0');
        length = ::flistxattr(fd, names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            break;
        }
        if (errno != ERANGE) return {};
    }
    std::vector<std::string> list;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) list.emplace_back(names.c_str() + at);
    return list;
}

// An access list (its stored form: a version word, then entries of tag, permissions and id)
// whose group class grants no more than `groupBits` (rwx): its mask, or its owning group's entry
// where it has no mask. Setting a list sets the file's group bits to that class, so a list
// copied whole would widen the group until the mode is set. Nothing when it is no such list.
std::optional<std::string> narrowedAccessList(std::string list, mode_t groupBits) {
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    constexpr unsigned kOwningGroup = 0x04;
    constexpr unsigned kMask = 0x10;
    if (list.size() < kHeader || (list.size() - kHeader) % kEntry != 0) return std::nullopt;
    const auto tagAt = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(list[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(list[at + 1])) << 8;
    };
    bool masked = false;
    for (std::size_t at = kHeader; at < list.size(); at += kEntry) masked = masked || tagAt(at) == kMask;
    for (std::size_t at = kHeader; at < list.size(); at += kEntry)
        if (tagAt(at) == (masked ? kMask : kOwningGroup)) {
            list[at + 2] = static_cast<char>(static_cast<unsigned char>(list[at + 2]) & groupBits);
            list[at + 3] = '\0';
        }
    return list;
}

// Gives the new file the replaced file's extended attributes (ACLs among them) where the process
// may set them, and none that the replaced file lacks, as an access list inherited from the
// folder. File capabilities are not handed on: new bytes are not the program they were given to.
// The access list's group class is narrowed to the group bits of `mode`, the new file's mode to
// come: until then it grants nobody more than the finished file will.
void copyAttributes(int from, int to, mode_t mode) {
    const std::vector<std::string> old = attributeNames(from);
    for (const std::string& name : attributeNames(to))
        if (std::ranges::find(old, name) == old.end()) (void)::fremovexattr(to, name.c_str());
    std::string value;
    for (const std::string& name : old) {
        if (name == "security.capability") continue;
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) continue;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0) continue;
        value.resize(static_cast<std::size_t>(got));
        if (name == "system.posix_acl_access") {
            auto narrowed = narrowedAccessList(value, (mode >> 3) & 07);
            if (!narrowed) continue;
            value = std::move(*narrowed);
        }
        (void)::fsetxattr(to, name.c_str(), value.data(), value.size(), 0);
    }
}

// The reason for a replacement the folder refused, where a plan keeps its file.
std::string replaceRefused(int error, bool exists) {
    if (!exists) return "der Ordner erlaubt nicht, die Datei anzulegen";
    if (error == EBUSY) return "die Datei ist einzeln eingehängt";
    return "der Ordner erlaubt nicht, die Datei zu ersetzen";
}

// How an open for writing fails on what is no regular file: a link not followed, a pipe
// without a reader or a socket, a folder, a device without a driver, or nothing.
bool tookTheFilesPlace(int error) {
    return error == ELOOP || error == ENXIO || error == EISDIR || error == ENOTDIR || error == ENODEV ||
           error == ENOENT;
}

bool refusedByTheFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// One try of a write; false when the file changed between two looks at it. `unexplained` gets
// the error of an open for writing that the file looked at cannot have caused, but was still
// there after.
bool writeOnce(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules,
               int& unexplained) {
    const bool inPlaceAllowed = rules.whenReplaceRefused == WhenReplaceRefused::writeInPlace;
    // The kernel follows the links, also those of /proc and /dev/fd, which name a pipe or a
    // socket by no path that could be followed by hand.
    struct stat reached {};
    const bool exists = ::stat(requested.c_str(), &reached) == 0;
    if (!exists && errno != ENOENT) fail(errno);
    if (rules.seam) rules.seam(WriteStep::looked);
    if (exists) judge(rules, reached, -1, requested.c_str());
    if (exists && S_ISDIR(reached.st_mode)) fail(EISDIR);
    if (bytes.size() > rules.limit) fail(EFBIG);
    if (exists && !S_ISREG(reached.st_mode)) {
        if (rules.kinds == FileKinds::regularOnly) fail(ENODEV);
        // A pipe or a device is written into: replacing it with a file would break what it is.
        return writeIntoSpecialFile(requested, bytes, rules);
    }
    if (requested.empty()) fail(ENOENT);

    // The entry to replace must hold the file the kernel reached: a link swapped in meanwhile
    // must not lead the new bytes, or the old file's owner and mode, elsewhere.
    std::optional<Entry> entry = entryReached(requested);
    if (!entry) return false;
    const int folder = entry->folder.get();
    const char* name = entry->name.c_str();
    // The one look at the file replaced, through its folder and without following links.
    Descriptor found(entry->folder ? ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct stat look {};
    if (entry->folder && !found && errno != ENOENT) fail(errno);
    if (found && ::fstat(found.get(), &look) != 0) fail(errno);
    if (!entry->folder) {
        if (!exists) return false;
        // A file that a link of the system's reaches by no name (deleted, say) cannot be
        // replaced: an export goes into it, a plan stays.
        if (!inPlaceAllowed) throw Failure{"die Datei hat keinen Namen, unter dem sie ersetzt werden kann"};
        const Descriptor fd = openForWriting(requested, false);
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) fail(errno);
        if (!sameFile(info, reached)) return false;
        overwrite(fd.get(), bytes);
        return true;
    }
    if (bool(found) != exists || (found && (!sameFile(look, reached) || !S_ISREG(look.st_mode)))) return false;
    Descriptor old;
    if (found) {
        judge(rules, look, found.get());
        struct stat folderInfo {};
        if (::fstat(folder, &folderInfo) != 0) fail(errno);
        // A plain write may not open another user's file in a sticky folder, where the system
        // keeps that rule.
        if (!mayWriteInSticky(folderInfo, look, ::geteuid(), stickyRules().regular)) fail(EACCES);
        // Opened for writing through the look's own descriptor, so that the kernel judges the
        // permission of that very file as a plain write would, with the effective ids. Without
        // /proc, through the folder, and looked at once more.
        if (rules.seam) rules.seam(WriteStep::reopening);
        old = Descriptor(::open(("/proc/thread-self/fd/" + numberText(std::int64_t{found.get()})).c_str(),
                                O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old && errno == ENOENT)
            old = Descriptor(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!old) {
            const int error = errno;
            if (rules.seam) rules.seam(WriteStep::reopenFailed);
            const bool still = ::fstatat(folder, name, &opened, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, look);
            // A regular file cannot fail so: something else stood there for a moment, and the
            // file may be back by now. Should it still fail so on the last try, that is taken
            // for its own error.
            if (tookTheFilesPlace(error)) {
                if (still) unexplained = error;
                return false;
            }
            // Only the file looked at is refused; another one took its place meanwhile.
            if (!still) return false;
            fail(error);
        }
        if (::fstat(old.get(), &opened) != 0) fail(errno);
        if (!sameFile(opened, look)) return false;
    }

    // A short name of its own, so that a long but valid file name still fits. It stays private
    // until it has the old file's owner and mode: nobody reads new bytes of a file they may not.
    std::string temp;
    Descriptor fd;
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        temp = ".gatterbau-" + randomSuffix() + ".tmp";
        fd = Descriptor(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
        if (!fd && errno != EEXIST) break;
    }
    const auto inPlaceOrRefuse = [&](int error) {
        if (!refusedByTheFolder(error)) fail(error);
        if (!old || !inPlaceAllowed) throw Failure{replaceRefused(error, bool(old))};
        overwrite(old.get(), bytes);
    };
    if (!fd) {
        inPlaceOrRefuse(errno);
        return true;
    }
    // Removed on every way out but the one where it took the file's place.
    struct Discard {
        int folder;
        const std::string& name;
        bool placed = false;
        ~Discard() {
            if (!placed) (void)::unlinkat(folder, name.c_str(), 0);
        }
    } discard{folder, temp};
    if (rules.seam) rules.seam(WriteStep::created);
    bool inPlaceAfterAll = false;
    if (old) {
        // Owner first, since a change of owner clears set-id bits; the group alone where the
        // owner cannot be given away.
        if (::fchown(fd.get(), look.st_uid, look.st_gid) != 0) (void)::fchown(fd.get(), static_cast<uid_t>(-1), look.st_gid);
        struct stat made {};
        if (::fstat(fd.get(), &made) != 0) fail(errno);
        mode_t mode = look.st_mode & 07777;
        // An export keeps its owner and group as a plain write does: in place, once the bytes
        // were seen to fit (no full disk or quota) in the private temporary file.
        inPlaceAfterAll = inPlaceAllowed && (made.st_uid != look.st_uid || made.st_gid != look.st_gid);
        // A plan saved under the writer's own group: that group gets no more than others.
        if (made.st_gid != look.st_gid) mode &= ~(static_cast<mode_t>(070) & ~((mode & 07) << 3));
        if (!inPlaceAfterAll) {
            copyAttributes(old.get(), fd.get(), mode);
            if (rules.seam) rules.seam(WriteStep::attributed);
            (void)::fchmod(fd.get(), mode);
        }
    }
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) fail(errno);
    if (inPlaceAfterAll) {
        discard.placed = ::unlinkat(folder, temp.c_str(), 0) == 0;
        overwrite(old.get(), bytes);
        return true;
    }
    if (rules.seam) rules.seam(WriteStep::replacing);
    if (::renameat(folder, temp.c_str(), folder, name) != 0) {
        const int error = errno;
        // Gone before a write in place, which must not find it.
        discard.placed = ::unlinkat(folder, temp.c_str(), 0) == 0;
        inPlaceOrRefuse(error);
        return true;
    }
    discard.placed = true;
    // Make the rename itself survive a crash.
    (void)::fsync(folder);
    return true;
}

}  // namespace

// The C library's messages follow the user's locale and are often English; ours are German.
std::string errorReason(int error) {
    switch (error) {
        case ENOENT: return "Datei oder Ordner nicht gefunden";
        case EACCES:
        case EPERM: return "keine Berechtigung";
        case EISDIR: return "das ist ein Ordner";
        case ENOTDIR: return "ein Teil des Pfades ist kein Ordner";
        case ENOSPC: return "kein Speicherplatz mehr frei";
        case EDQUOT: return "Speicherkontingent überschritten";
        case EFBIG: return "Datei zu groß";
        case EROFS: return "Dateisystem ist schreibgeschützt";
        case ENAMETOOLONG: return "Dateiname zu lang";
        case ELOOP: return "zu viele symbolische Verweise";
        case EIO: return "Ein-/Ausgabefehler";
        case EMFILE:
        case ENFILE: return "zu viele offene Dateien";
        case ENXIO: return "kein Leser";
        case EPIPE: return "der Leser hat geschlossen";
        case ETIMEDOUT: return "der Leser nimmt nichts an";
        case ENODEV: return "keine gewöhnliche Datei";
        case EBUSY: return "die Datei ist belegt";
        case ETXTBSY: return "die Datei wird gerade ausgeführt";
        case EAGAIN: return "die Datei ist vorübergehend nicht verfügbar";
        case EEXIST: return "die Datei gibt es schon";
        case EXDEV: return "das geht nicht über Dateisysteme hinweg";
        case EINVAL: return "ungültiger Name oder Vorgang";
        default: return "Systemfehler " + numberText(std::int64_t{error});
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// The whole content of an open file of an accepted kind, at most `limit` bytes; the reason
// (errno) where it cannot be read.
std::optional<int> readOpened(int fd, std::size_t limit, FileKinds kinds, std::string& content) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (kinds == FileKinds::regularOnly) {
        if (!S_ISREG(info.st_mode)) return ENODEV;
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return errno;
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) return EFBIG;
    if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    if (!readAll(fd, content, limit)) return errno;
    return std::nullopt;
}

FileError cannotRead(const std::string& name, int error) {
    return FileError("Datei " + inQuotes(name) + " kann nicht gelesen werden: " + errorReason(error));
}

}  // namespace

std::string readFile(const std::filesystem::path& path, std::size_t limit, FileKinds kinds) {
    // Opened without blocking, so that a pipe without a writer cannot hold the open; the kind is
    // judged on the open descriptor, since a check of the path before would leave a race. A
    // terminal read never becomes the process's controlling terminal.
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (kinds == FileKinds::regularOnly ? O_NONBLOCK : 0);
    const Descriptor fd(::open(path.c_str(), flags));
    if (!fd) throw cannotRead(path.string(), errno);
    std::string content;
    if (const auto error = readOpened(fd.get(), limit, kinds, content)) throw cannotRead(path.string(), *error);
    return content;
}

std::string readFileAt(int folder, const std::string& name, std::size_t limit) {
    const Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) throw cannotRead(name, errno);
    std::string content;
    if (const auto error = readOpened(fd.get(), limit, FileKinds::regularOnly, content)) throw cannotRead(name, *error);
    return content;
}

FileError cannotSave(const std::filesystem::path& path, const std::string& reason) {
    return FileError("Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: " + reason);
}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules) {
    constexpr int kAttempts = 8;
    int unexplained = 0;
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            unexplained = 0;
            if (writeOnce(requested, bytes, rules, unexplained)) return;
        }
    } catch (const Failure& failure) {
        throw cannotSave(requested, failure.reason);
    }
    throw cannotSave(requested, unexplained != 0 ? errorReason(unexplained) : "die Datei wurde währenddessen ersetzt");
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool mayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

bool mayWriteInSticky(const struct stat& folder, const struct stat& file, uid_t writer, int level) {
    if (level == 0 || (folder.st_mode & S_ISVTX) == 0) return true;
    if (file.st_uid == folder.st_uid || file.st_uid == writer) return true;
    if ((folder.st_mode & S_IWOTH) != 0) return false;
    return level < 2 || (folder.st_mode & S_IWGRP) == 0;
}

}  // namespace gatterbau
