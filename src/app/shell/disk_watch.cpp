#include "shell/disk_watch.hpp"

#include <sys/stat.h>

#include <limits>
#include <utility>

#include <QTimer>

#include "model/document_json.hpp"
#include "panels/background_work.hpp"
#include "util/file_io.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

constexpr int kPassIntervalMs = 1000;

// The readings' threads: each reading holds one for as long as a large file takes. The
// application object's end drops the readings still running and waits for the decoding in hand.
BackgroundPool& readers() {
    static BackgroundPool pool;
    return pool;
}

std::optional<Diagram> decodePlan(std::string_view bytes) {
    try {
        return decodeDiagram(bytes);
    } catch (const DocumentError&) {
        return std::nullopt;
    }
}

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

void DiskWatch::pass(const Window& window, const Reader& reader) {
    const std::optional<FileStamp> stamp = access_.stamp(file_);
    // A running simulation owns the plan; the change is seen by the first pass after it.
    if (window.simulating()) return;
    if (stamp == diskDate_) return settle(window);
    Read read = [access = access_, file = file_](const std::atomic<bool>* dropped) {
        return readPlan(access, file, dropped);
    };
    reader(std::move(read), [this, window, stamp](std::optional<Diagram> plan) {
        // Unreadable, or perhaps still being written: nothing is recorded, so the next pass
        // reads again.
        if (!plan) return;
        record(std::move(*plan), stamp);
        // The simulation started meanwhile: the first pass after it compares.
        if (!window.simulating()) settle(window);
    });
}

void DiskWatch::pass(const Window& window) {
    pass(window, [](const Read& read, const Done& done) { done(read(nullptr)); });
}

std::optional<Diagram> DiskWatch::readPlan(const FileAccess& access, const std::filesystem::path& file,
                                           const std::atomic<bool>* dropped) {
    const std::optional<std::string> bytes = access.read(file);
    if (!bytes || (dropped && *dropped)) return std::nullopt;
    return decodePlan(*bytes);
}

void DiskWatch::record(Diagram plan, std::optional<FileStamp> stamp) {
    onDisk_ = std::move(plan);
    // Without a date there was no reading to compare with: this one only becomes the reference.
    if (!diskDate_) matched_ = onDisk_;
    diskDate_ = stamp;
}

void DiskWatch::settle(const Window& window) {
    if (std::optional<Diagram> adopted = toTakeOver(window.diagram()))
        window.adopt(std::move(*adopted));
    else if (window.fileMovedOn && movedOn(window.diagram()))
        window.fileMovedOn();
}

std::optional<Diagram> DiskWatch::toTakeOver(const Diagram& window) {
    if (!onDisk_ || !matched_) return std::nullopt;
    // Edits of the window's own win over the file, until they are undone or the two agree.
    const bool edited = !sameContent(window, *matched_);
    if (edited && !sameContent(window, *onDisk_)) return std::nullopt;
    if (!edited && sameContent(*onDisk_, *matched_)) return std::nullopt;
    matched_ = onDisk_;
    return onDisk_;
}

bool DiskWatch::movedOn(const Diagram& window) const {
    return onDisk_ && matched_ && !sameContent(*onDisk_, *matched_) && !sameContent(window, *matched_);
}

DiskWatch::Reading DiskWatch::readNow() const {
    Reading reading;
    reading.stamp = access_.stamp(file_);
    // A file that is gone is simply written again.
    if (!reading.stamp) return reading;
    std::optional<Diagram> plan = readPlan(access_, file_);
    if (!plan) return {Disk::noPlan, std::nullopt, reading.stamp};
    if (matched_ && sameContent(*plan, *matched_)) return reading;
    return {Disk::otherPlan, std::move(plan), reading.stamp};
}

// What a reading's pool thread and the main thread share.
struct DiskWatchTask::Reading : BackgroundWork {
    std::uint64_t generation = 0;
    DiskWatch::Done done;  // main thread only
};

DiskWatchTask::DiskWatchTask(DiskWatch watch, Window window, QObject* parent)
    : QObject(parent), watch_(std::move(watch)), window_(std::move(window)) {
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kPassIntervalMs);
    connect(timer_, &QTimer::timeout, this, &DiskWatchTask::runPass);
    timer_->start();
    // The first pass on the next turn of the event loop, once the window is fully built.
    QTimer::singleShot(0, this, &DiskWatchTask::runPass);
}

DiskWatchTask::~DiskWatchTask() {
    // The reading runs on, and its result goes nowhere.
    if (reading_) reading_->abbrechen();
}

void DiskWatchTask::follow(DiskWatch watch) {
    watch_ = std::move(watch);
    ++generation_;
    timer_->start();
    QTimer::singleShot(0, this, &DiskWatchTask::runPass);
}

void DiskWatchTask::runPass() {
    if (reading_) return;
    watch_.pass(window_,
                [this](DiskWatch::Read read, DiskWatch::Done done) { start(std::move(read), std::move(done)); });
}

void DiskWatchTask::start(DiskWatch::Read read, DiskWatch::Done done) {
    auto reading = std::make_shared<Reading>();
    reading->receiver = this;
    reading->generation = generation_;
    reading->done = std::move(done);
    cancelAtExit(reading);
    reading_ = reading;
    readers().get().start([reading, task = this, read = std::move(read)] {
        // A reading nobody waits for is not decoded, so a quit waits the less.
        auto plan = std::make_shared<std::optional<Diagram>>(read(&reading->abgebrochen));
        // Runs only while the task exists: the call is queued on it and dropped with it.
        reading->post(reading, [task, plan](Reading& finished) { task->finish(finished, std::move(*plan)); });
    });
}

void DiskWatchTask::finish(const Reading& reading, std::optional<Diagram> plan) {
    reading_ = nullptr;
    if (reading.generation == generation_) reading.done(std::move(plan));
}

}  // namespace gatterbau
