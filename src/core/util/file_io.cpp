#include "util/file_io.hpp"

#include <fcntl.h>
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

std::string readFile(const std::filesystem::path& path, std::size_t limit) {
    const auto failure = [&](int error) {
        return FileError("Datei " + inQuotes(path.string()) + " kann nicht gelesen werden: " + errorReason(error));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw failure(EISDIR);
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        throw failure(EFBIG);
    }
    std::string content;
    if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    const bool ok = readAll(fd, content, limit);
    const int error = errno;
    ::close(fd);
    if (!ok) throw failure(error);
    return content;
}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes) {
    const auto failure = [&](int error) {
        return FileError("Datei " + inQuotes(requested.string()) + " kann nicht gespeichert werden: " +
                         errorReason(error));
    };
    // Through a symbolic link the real file is replaced, not the link.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(requested, ec);
    if (ec) path = requested;
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) throw failure(EISDIR);
    // A pipe or a device is written into: replacing it with a file would break what it is.
    if (exists && !S_ISREG(old.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) throw failure(errno);
        if (!writeAll(fd, bytes)) {
            const int error = errno;
            ::close(fd);
            throw failure(error);
        }
        if (::close(fd) != 0) throw failure(errno);
        return;
    }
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
    if (exists) (void)::fchmod(fd, old.st_mode & 07777);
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
