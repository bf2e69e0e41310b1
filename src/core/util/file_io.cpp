#include "util/file_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>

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
    explicit Descriptor(int fd = -1) : fd_(fd) {}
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
    int fd_;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the system keeps the rule for links in sticky folders; on where it cannot be read,
// as it is by default.
bool symlinksProtected() {
    static const bool on = [] {
        try {
            return readFile("/proc/sys/fs/protected_symlinks", 16, FileKinds::pipesToo).substr(0, 1) != "0";
        } catch (const FileError&) {
            return true;
        }
    }();
    return on;
}

// A failed write; unwinds to writeFileAtomically, which names the file.
struct Failure {
    std::string reason;
};
[[noreturn]] void fail(int error) { throw Failure{errorReason(error)}; }

// The entry of a folder that a write replaces: the folder, opened once, and the name in it.
struct Entry {
    Descriptor folder;
    std::string name;
};

// A folder as the kernel reaches it; readable where the process may read it, so that its
// changes can be made to last.
Descriptor openFolder(const std::filesystem::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == EACCES) fd = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) fail(errno);
    return fd;
}

// The entry a write reaches: symbolic links followed, also a last one whose target does not
// exist yet, as an open that creates would follow them, and under the kernel's rules. None when
// a link changed while it was read.
std::optional<Entry> entryReached(const std::filesystem::path& requested) {
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = requested;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        Entry entry{openFolder(parent), path.filename().string()};
        // A name that ends in a slash names a folder.
        if (entry.name.empty()) fail(EISDIR);
        struct stat info {};
        if (::fstatat(entry.folder.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return entry;
            fail(errno);
        }
        if (!S_ISLNK(info.st_mode)) return entry;
        struct stat folder {};
        if (::fstat(entry.folder.get(), &folder) != 0) fail(errno);
        if (symlinksProtected() && !mayFollowLink(folder, info, ::geteuid())) fail(EACCES);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(entry.folder.get(), entry.name.c_str(), target.data(), target.size());
        if (length < 0 && errno == EINVAL) return std::nullopt;  // no link any more
        if (length < 0) fail(errno);
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? std::filesystem::path(target) : parent / target;
    }
    fail(ELOOP);
}

// Writes into a pipe or a device; false when a regular file took its place meanwhile.
bool writeIntoSpecialFile(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules) {
    // Without blocking: a pipe without a reader fails the open (ENXIO) instead of holding it.
    // Nothing is truncated before the file opened is known to be no regular file.
    Descriptor fd(::open(requested.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) fail(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno);
    if (S_ISREG(info.st_mode)) return false;
    if (rules.refuse)
        if (auto reason = rules.refuse(info)) throw Failure{std::move(*reason)};
    const PipeSignalHeld held;
    if (!writeWaiting(fd.get(), bytes, rules.pipeWaitMs) || !fd.close()) fail(errno);
    return true;
}

// Hands the replaced file's extended attributes (ACLs among them) on, where the process may
// set them.
void copyAttributes(int from, int to) {
    std::string names(4096, '\0');
    ssize_t length = ::flistxattr(from, names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        names.assign(static_cast<std::size_t>(std::max<ssize_t>(::flistxattr(from, nullptr, 0), 0)), '\0');
        length = ::flistxattr(from, names.data(), names.size());
    }
    if (length <= 0) return;
    names.resize(static_cast<std::size_t>(length));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// The reason for a replacement the folder refused, where a plan keeps its file.
std::string replaceRefused(int error, bool exists) {
    if (!exists) return "der Ordner erlaubt nicht, die Datei anzulegen";
    if (error == EBUSY) return "die Datei ist einzeln eingehängt";
    return "der Ordner erlaubt nicht, die Datei zu ersetzen";
}

bool refusedByTheFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// One try of a write; false when the file changed between two looks at it.
bool writeOnce(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules) {
    const auto judge = [&](const struct stat& info) {
        if (!rules.refuse) return;
        if (auto reason = rules.refuse(info)) throw Failure{std::move(*reason)};
    };
    // The kernel follows the links, also those of /proc and /dev/fd, which name a pipe or a
    // socket by no path that could be followed by hand.
    struct stat reached {};
    const bool exists = ::stat(requested.c_str(), &reached) == 0;
    if (!exists && errno != ENOENT) fail(errno);
    if (rules.seam) rules.seam(WriteStep::looked);
    if (exists) judge(reached);
    if (exists && S_ISDIR(reached.st_mode)) fail(EISDIR);
    if (bytes.size() > rules.limit) fail(EFBIG);
    if (exists && !S_ISREG(reached.st_mode)) {
        if (rules.kinds == FileKinds::regularOnly) fail(ENODEV);
        // A pipe or a device is written into: replacing it with a file would break what it is.
        return writeIntoSpecialFile(requested, bytes, rules);
    }

    // The entry to replace must hold the file the kernel reached: a link swapped in meanwhile
    // must not lead the new bytes, or the old file's owner and mode, elsewhere.
    std::optional<Entry> entry = entryReached(requested);
    if (!entry) return false;
    const int folder = entry->folder.get();
    const char* name = entry->name.c_str();
    // The one look at the file replaced, through its folder and without following links. Opened
    // for writing, so that the kernel judges the permission as a plain write would, with the
    // effective ids; the descriptor then holds that file.
    Descriptor old(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat look {};
    if (old) {
        if (::fstat(old.get(), &look) != 0) fail(errno);
        if (!exists || !sameFile(look, reached) || !S_ISREG(look.st_mode)) return false;
        judge(look);
    } else if (errno == ENOENT) {
        if (exists) return false;
    } else {
        const int error = errno;
        // Only the file the kernel reached is refused; another one took its place meanwhile.
        if (!exists || ::fstatat(folder, name, &look, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(look, reached))
            return false;
        fail(error);
    }

    const auto inPlaceOrRefuse = [&](int error) {
        if (!refusedByTheFolder(error)) fail(error);
        if (!old || rules.whenReplaceRefused == WhenReplaceRefused::fail) throw Failure{replaceRefused(error, bool(old))};
        // Through the file itself, as a plain write would: owner, mode, hard links and
        // attributes stay; a failure part-way may leave part of the new bytes.
        if (::ftruncate(old.get(), 0) != 0 || !writeAll(old.get(), bytes) || ::fsync(old.get()) != 0) fail(errno);
    };
    // A short name of its own, so that a long but valid file name still fits. It stays private
    // until it has the old file's owner and mode: nobody reads new bytes of a file they may not.
    std::string temp;
    Descriptor fd;
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        temp = ".gatterbau-" + randomSuffix() + ".tmp";
        fd = Descriptor(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
        if (!fd && errno != EEXIST) break;
    }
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
    if (old) {
        // Owner first, since a change of owner clears set-id bits; the group alone where the
        // owner cannot be given away.
        if (::fchown(fd.get(), look.st_uid, look.st_gid) != 0) (void)::fchown(fd.get(), static_cast<uid_t>(-1), look.st_gid);
        copyAttributes(old.get(), fd.get());
        (void)::fchmod(fd.get(), look.st_mode & 07777);
    }
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) fail(errno);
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

std::string readFile(const std::filesystem::path& path, std::size_t limit, FileKinds kinds) {
    const auto failure = [&](int error) {
        return FileError("Datei " + inQuotes(path.string()) + " kann nicht gelesen werden: " + errorReason(error));
    };
    // Opened without blocking, so that a pipe without a writer cannot hold the open; the kind is
    // judged on the open descriptor, since a check of the path before would leave a race.
    const int flags = O_RDONLY | O_CLOEXEC | (kinds == FileKinds::regularOnly ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) throw failure(errno);
    const auto refuse = [&](int error) {
        ::close(fd);
        return failure(error);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw refuse(errno);
    if (S_ISDIR(info.st_mode)) throw refuse(EISDIR);
    if (kinds == FileKinds::regularOnly) {
        if (!S_ISREG(info.st_mode)) throw refuse(ENODEV);
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) throw refuse(errno);
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit)
        throw refuse(EFBIG);
    std::string content;
    if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    const bool ok = readAll(fd, content, limit);
    const int error = errno;
    ::close(fd);
    if (!ok) throw failure(error);
    return content;
}

FileError cannotSave(const std::filesystem::path& path, const std::string& reason) {
    return FileError("Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: " + reason);
}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes, const WriteRules& rules) {
    constexpr int kAttempts = 8;
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt)
            if (writeOnce(requested, bytes, rules)) return;
    } catch (const Failure& failure) {
        throw cannotSave(requested, failure.reason);
    }
    throw cannotSave(requested, "die Datei wurde währenddessen ersetzt");
}

bool mayFollowLink(const struct stat& folder, const struct stat& link, uid_t follower) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

}  // namespace gatterbau
