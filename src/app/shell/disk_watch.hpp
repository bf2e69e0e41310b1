#pragma once
// A window follows its document file: once a second it looks at the file's modification date,
// reads and decodes the file only when the date changed, and takes the file's plan over unless
// the window holds edits the file does not have or a simulation runs.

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

    // The reading the window was opened (or last saved) with: the next pass compares the file's
    // stamp with `stamp` and, when it differs, the window's plan with `onDisk`.
    void setReference(Diagram onDisk, std::optional<FileStamp> stamp);

    // One pass: the plan the window should take over, if any. Records a successful reading.
    std::optional<Diagram> pass(const Diagram& window, bool simulating);

    const std::filesystem::path& file() const { return file_; }
    const std::optional<Diagram>& onDisk() const { return onDisk_; }
    const std::optional<FileStamp>& diskDate() const { return diskDate_; }

private:
    std::filesystem::path file_;
    FileAccess access_;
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
        // Takes a plan over as one change of the document.
        std::function<void(Diagram)> adopt;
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
