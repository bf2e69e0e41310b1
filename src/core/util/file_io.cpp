#include "util/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace gatterbau {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

std::string quoted(const std::filesystem::path& path) { return "„" + path.string() + "“"; }

std::string randomSuffix() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    auto word = engine();
    for (int i = 0; i < 12; ++i, word >>= 4) out.push_back(kDigits[word & 0xF]);
    return out;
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

}  // namespace

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("Datei " + quoted(path) + " kann nicht gelesen werden: " + reason(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw FileError("Datei " + quoted(path) + " kann nicht gelesen werden.");
    return std::move(content).str();
}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes) {
    // Through a symbolic link the real file is replaced, not the link.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(requested, ec);
    if (ec) path = requested;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::filesystem::path temp =
        folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
    const auto failure = [&](int error) {
        return FileError("Datei " + quoted(requested) + " kann nicht gespeichert werden: " +
                         reason(error));
    };

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw failure(errno);
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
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
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace gatterbau
