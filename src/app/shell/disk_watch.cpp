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

void DiskWatch::setReference(Diagram matched, std::optional<FileStamp> stamp) {
    onDisk_ = matched;
    matched_ = std::move(matched);
    diskDate_ = stamp;
}

std::optional<Diagram> DiskWatch::pass(const Diagram& window, bool simulating) {
    const std::optional<FileStamp> stamp = access_.stamp(file_);
    // A running simulation owns the plan; the change is seen by the first pass after it.
    if (simulating) return std::nullopt;
    if (stamp != diskDate_) {
        const std::optional<std::string> bytes = access_.read(file_);
        if (!bytes) return std::nullopt;
        try {
            onDisk_ = decodeDiagram(*bytes);
        } catch (const DocumentError&) {
            // Perhaps still being written: nothing is recorded, so the next pass reads again.
            return std::nullopt;
        }
        // Without a date there was no reading to compare with: this one only becomes the reference.
        if (!diskDate_) matched_ = onDisk_;
        diskDate_ = stamp;
    }
    if (!onDisk_ || !matched_) return std::nullopt;
    // Edits of the window's own win over the file, until they are undone or the two agree.
    const bool edited = !sameContent(window, *matched_);
    if (edited && !sameContent(window, *onDisk_)) return std::nullopt;
    if (!edited && sameContent(*onDisk_, *matched_)) return std::nullopt;
    matched_ = onDisk_;
    return onDisk_;
}

bool DiskWatch::fileMovedOn(const Diagram& window) const {
    return onDisk_ && matched_ && !sameContent(*onDisk_, *matched_) && !sameContent(window, *matched_);
}

DiskWatch::Reading DiskWatch::readNow() const {
    Reading reading;
    reading.stamp = access_.stamp(file_);
    // A file that is gone is simply written again.
    if (!reading.stamp) return reading;
    const std::optional<std::string> bytes = access_.read(file_);
    if (!bytes) return {Disk::noPlan, std::nullopt, reading.stamp};
    try {
        Diagram plan = decodeDiagram(*bytes);
        if (matched_ && sameContent(plan, *matched_)) return reading;
        return {Disk::otherPlan, std::move(plan), reading.stamp};
    } catch (const DocumentError&) {
        return {Disk::noPlan, std::nullopt, reading.stamp};
    }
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
    else if (window_.fileMovedOn && watch_.fileMovedOn(window_.diagram()))
        window_.fileMovedOn();
}

}  // namespace gatterbau
