#pragma once
// A window follows its document file: once a second it looks at the file's modification date,
// reads and decodes the file only when the date changed, and takes the file's plan over unless
// the window holds edits of its own or a simulation runs. Edits of its own are measured against
// the plan last matched: the one the window and the file shared when it was opened, saved or
// last took the file over. Once those edits are undone, the file's newest plan is taken over.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "model/document.hpp"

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

// The file system as the watch sees it; tests count and fake the calls.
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
    explicit DiskWatch(std::filesystem::path file, FileAccess access = FileAccess::system());

    // The plan the window and the file share now (opened or saved with `stamp`): the plan last
    // matched, and the reading the next pass compares the file's stamp with.
    void setReference(Diagram matched, std::optional<FileStamp> stamp);

    // One pass: the plan the window should take over, if any. Records a successful reading.
    // A plan equal to the window's is returned too when the file and the window came to agree
    // by the window's own edits: the window then again shows what the file holds.
    std::optional<Diagram> pass(const Diagram& window, bool simulating);

    // Whether the file, as last read, holds a plan other than the one last matched while the
    // window holds edits of its own: neither side is the other's saved state any more.
    bool fileMovedOn(const Diagram& window) const;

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

    const std::filesystem::path& file() const { return file_; }
    const std::optional<Diagram>& onDisk() const { return onDisk_; }
    const std::optional<Diagram>& matched() const { return matched_; }
    const std::optional<FileStamp>& diskDate() const { return diskDate_; }

private:
    std::filesystem::path file_;
    FileAccess access_;
    std::optional<Diagram> matched_;
    std::optional<Diagram> onDisk_;
    std::optional<FileStamp> diskDate_;
};

// Runs a DiskWatch on the main thread: the first pass on the next turn of the event loop, then
// one every second, until destroyed.
class DiskWatchTask final : public QObject {
    Q_OBJECT

public:
    struct Window {
        std::function<const Diagram&()> diagram;
        std::function<bool()> simulating;
        // Takes a plan over as one change of the document; the window then shows its file.
        std::function<void(Diagram)> adopt;
        // The file moved on while the window holds edits: no state of the window is the file's.
        std::function<void()> fileMovedOn;
    };

    DiskWatchTask(DiskWatch watch, Window window, QObject* parent = nullptr);

    DiskWatch& watch() { return watch_; }
    // One pass now, as the timer runs it.
    void runPass();

private:
    DiskWatch watch_;
    Window window_;
};

}  // namespace gatterbau
