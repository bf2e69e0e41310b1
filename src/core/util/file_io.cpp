#include "util/file_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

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

// The file a write reaches: symbolic links followed, also a last one whose target does not
// exist yet, as an open that creates would follow it. False with errno set (ELOOP after as many
// links as the system follows).
bool followLinks(std::filesystem::path& path) {
    constexpr int kMaxLinks = 40;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            errno = error.value();
            return false;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    errno = ELOOP;
    return false;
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
    const auto failure = [&](int error) { return cannotSave(requested, errorReason(error)); };
    // The kernel follows the links, also those of /proc and /dev/fd, which name a pipe or a
    // socket by no path that could be followed by hand.
    struct stat old {};
    const bool exists = ::stat(requested.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) throw failure(errno);
    if (exists && S_ISDIR(old.st_mode)) throw failure(EISDIR);
    if (bytes.size() > rules.limit) throw failure(EFBIG);
    if (exists && !S_ISREG(old.st_mode) && rules.kinds == FileKinds::regularOnly) throw failure(ENODEV);
    // A pipe or a device is written into: replacing it with a file would break what it is.
    if (exists && !S_ISREG(old.st_mode)) {
        // Without blocking: a pipe without a reader fails the open (ENXIO) instead of holding it.
        const int fd = ::open(requested.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw failure(errno);
        const PipeSignalHeld held;
        if (!writeWaiting(fd, bytes, rules.pipeWaitMs)) {
            const int error = errno;
            ::close(fd);
            throw failure(error);
        }
        if (::close(fd) != 0) throw failure(errno);
        return;
    }
    // Through a symbolic link the file it names is written, and the link stays; one whose
    // target is missing too.
    std::filesystem::path path = requested;
    if (!followLinks(path)) throw failure(errno);
    // The rename needs only the folder: the file's own protection is asked for as a plain write
    // would ask, with the effective ids.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) throw failure(errno);
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // A short name of its own, so that a long but valid file name still fits.
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder / (".gatterbau-" + randomSuffix() + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw failure(errno);
    if (exists) {
        // Owner first, since a change of owner clears set-id bits; the group alone where the
        // owner cannot be given away.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw failure(error);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw failure(error);
    }
    // Make the rename itself survive a crash.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace gatterbau
