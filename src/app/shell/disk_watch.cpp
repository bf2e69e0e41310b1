#include "shell/disk_watch.hpp"

#include <sys/stat.h>

#include <limits>
#include <utility>

#include <QTimer>

#include "model/document_json.hpp"
#include "util/file_io.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

constexpr int kPassIntervalMs = 1000;

}  // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // Any time_t is allowed on disk; far beyond 2262 the nanoseconds are held at the limit
    // rather than overflowing.
    std::int64_t nanoseconds = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(info.st_mtim.tv_sec), std::int64_t{1'000'000'000},
                               &nanoseconds))
        nanoseconds = info.st_mtim.tv_sec > 0 ? std::numeric_limits<std::int64_t>::max()
                                              : std::numeric_limits<std::int64_t>::min();
    else
        nanoseconds = addSaturating(nanoseconds, info.st_mtim.tv_nsec);
    return FileStamp{nanoseconds, static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size)};
}

FileAccess FileAccess::system() {
    return {fileStamp, [](const std::filesystem::path& file) -> std::optional<std::string> {
                try {
                    return readFile(file);
                } catch (const FileError&) {
                    return std::nullopt;
                }
            }};
}

DiskWatch::DiskWatch(std::filesystem::path file, FileAccess access) : file_(std::move(file)), access_(std::move(access)) {}

void DiskWatch::setReference(Diagram onDisk, std::optional<FileStamp> stamp) {
    onDisk_ = std::move(onDisk);
    diskDate_ = stamp;
}

std::optional<Diagram> DiskWatch::pass(const Diagram& window, bool simulating) {
    const std::optional<FileStamp> stamp = access_.stamp(file_);
    // A running simulation owns the plan; the change is seen by the first pass after it.
    if (simulating || stamp == diskDate_) return std::nullopt;
    const std::optional<std::string> bytes = access_.read(file_);
    if (!bytes) return std::nullopt;
    Diagram decoded;
    try {
        decoded = decodeDiagram(*bytes);
    } catch (const DocumentError&) {
        // Perhaps still being written: nothing is recorded, so the next pass reads again.
        return std::nullopt;
    }
    std::optional<Diagram> adopt;
    // Without a date there was no reading to compare with: this one only becomes the reference.
    // With one, edits in the window that the file does not have win over the file.
    const bool edited = onDisk_ && !sameContent(window, *onDisk_);
    if (diskDate_ && !edited && !sameContent(decoded, window)) adopt = decoded;
    onDisk_ = std::move(decoded);
    diskDate_ = stamp;
    return adopt;
}

DiskWatchTask::DiskWatchTask(DiskWatch watch, Window window, QObject* parent)
    : QObject(parent), watch_(std::move(watch)), window_(std::move(window)) {
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kPassIntervalMs);
    connect(timer, &QTimer::timeout, this, &DiskWatchTask::runPass);
    timer->start();
    // The first pass on the next turn of the event loop, once the window is fully built.
    QTimer::singleShot(0, this, &DiskWatchTask::runPass);
}

void DiskWatchTask::runPass() {
    if (std::optional<Diagram> adopted = watch_.pass(window_.diagram(), window_.simulating()))
        window_.adopt(std::move(*adopted));
}

}  // namespace gatterbau
