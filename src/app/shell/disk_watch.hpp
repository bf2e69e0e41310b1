#pragma once
// A window follows its document file: once a second it looks at the file's modification date,
// reads and decodes the file only when the date changed (beside the main thread, so a large
// file never holds the window), and takes the file's plan over unless the window holds edits of
// its own or a simulation runs. Edits of its own are measured against
// the plan last matched: the one the window and the file shared when it was opened, saved or
// last took the file over. Once those edits are undone, the file's newest plan is taken over.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "model/document.hpp"

class QTimer;

namespace gatterbau {

// What tells the watch that a file changed: its modification date, and its identity and size,
// which an atomic rewrite within one tick of the kernel's coarse file clock changes even when
// the date stays the same.
struct FileStamp {
    std::int64_t date = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file system as the watch sees it; tests count and fake the calls. `read` is called beside
// the main thread.
struct FileAccess {
    // None when the file cannot be stat'ed.
    std::function<std::optional<FileStamp>(const std::filesystem::path&)> stamp;
    // The whole file; none when it cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> read;

    static FileAccess system();
};

// The stamp as FileAccess::system() gives it.
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

// One window's watch over its file, without timers: each pass is called from outside.
class DiskWatch {
public:
    // What the watch needs of its window.
    struct Window {
        std::function<const Diagram&()> diagram;
        std::function<bool()> simulating;
        // Takes a plan over as one change of the document; the window then shows its file.
        std::function<void(Diagram)> adopt;
        // The file moved on while the window holds edits: no state of the window is the file's.
        // May be empty.
        std::function<void()> fileMovedOn;
    };

    // A pass's reading of the file (see readPlan); it touches nothing of the watch, so it runs
    // on any thread.
    using Read = std::function<std::optional<Diagram>(const std::atomic<bool>* dropped)>;
    // The rest of the pass, given what the reading found; on the watch's thread.
    using Done = std::function<void(std::optional<Diagram>)>;
    // Runs a pass's reading where it likes and hands its result to `done`, at once or later;
    // a reading never handed on is dropped.
    using Reader = std::function<void(Read read, Done done)>;

    explicit DiskWatch(std::filesystem::path file, FileAccess access = FileAccess::system());

    // The plan the window and the file share now (opened or saved with `stamp`): the plan last
    // matched, and the reading the next pass compares the file's stamp with.
    void setReference(Diagram matched, std::optional<FileStamp> stamp);

    // One pass: looks at the file's stamp and, unless a simulation runs, reads the file when the
    // stamp changed; records a successful reading and, unless a simulation runs by then, compares
    // the last reading with the window, which takes the file's plan over or learns that the file
    // moved on. A plan equal to the window's is taken over too when the file and the window came
    // to agree by the window's own edits: the window then again shows what the file holds.
    void pass(const Window& window, const Reader& reader);
    // The same pass with the reading in place.
    void pass(const Window& window);

    // Reads and decodes the file; none when it cannot be read or holds no plan, or when `dropped`
    // is set once the bytes are in: nobody waits for the plan, so it is not decoded.
    static std::optional<Diagram> readPlan(const FileAccess& access, const std::filesystem::path& file,
                                           const std::atomic<bool>* dropped = nullptr);

    // The file as it is now, read for a save over it.
    enum class Disk {
        asMatched,  // missing, or holding the plan last matched (perhaps with a new date)
        otherPlan,  // a plan other than the one last matched
        noPlan,     // there, but unreadable or no plan
    };
    struct Reading {
        Disk disk = Disk::asMatched;
        std::optional<Diagram> plan;  // with otherPlan
        std::optional<FileStamp> stamp;
    };
    Reading readNow() const;

    const std::optional<Diagram>& onDisk() const { return onDisk_; }
    const std::optional<Diagram>& matched() const { return matched_; }
    const std::optional<FileStamp>& diskDate() const { return diskDate_; }

private:
    // Records a successful reading made at `stamp`.
    void record(Diagram plan, std::optional<FileStamp> stamp);
    // Compares the last reading with the window and tells the window what came of it.
    void settle(const Window& window);
    // The plan the window takes over, if any.
    std::optional<Diagram> toTakeOver(const Diagram& window);
    // Whether the file, as last read, holds a plan other than the one last matched while the
    // window holds edits of its own: neither side is the other's saved state any more.
    bool movedOn(const Diagram& window) const;

    std::filesystem::path file_;
    FileAccess access_;
    std::optional<Diagram> matched_;
    std::optional<Diagram> onDisk_;
    std::optional<FileStamp> diskDate_;
};

// Runs a DiskWatch for a window: the first pass on the next turn of the event loop, then one
// every second, until destroyed. The file is read and decoded in a pool thread, at most one
// reading at a time; its result comes back to the main thread, where the comparison and the
// take-over run between the user's edits. A reading whose watch ended or was replaced meanwhile
// is dropped.
class DiskWatchTask final : public QObject {
    Q_OBJECT

public:
    using Window = DiskWatch::Window;

    DiskWatchTask(DiskWatch watch, Window window, QObject* parent = nullptr);
    ~DiskWatchTask() override;

    DiskWatch& watch() { return watch_; }
    // Follows `watch` from now on (the window was saved or took the file over), starting over
    // as a new task would; a reading still running is dropped, but counts until it ends.
    void follow(DiskWatch watch);
    // One pass now, as the timer runs it. It ends at once unless it starts a reading; a pass
    // that finds a reading still running does nothing.
    void runPass();
    // A reading runs; its result has not yet been handled.
    bool reading() const { return reading_ != nullptr; }

private:
    struct Reading;
    // Runs a pass's reading in a pool thread; `done` follows on the main thread.
    void start(DiskWatch::Read read, DiskWatch::Done done);
    void finish(const Reading& reading, std::optional<Diagram> plan);

    DiskWatch watch_;
    Window window_;
    QTimer* timer_ = nullptr;
    std::shared_ptr<Reading> reading_;
    std::uint64_t generation_ = 0;  // raised by follow: readings started before go nowhere
};

}  // namespace gatterbau
