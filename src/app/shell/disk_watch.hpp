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

class QTimer;

namespace gatterbau {

// The file system as the watch sees it; tests count and fake the calls.
struct FileAccess {
    // The modification date in nanoseconds since the epoch; none when the file cannot be stat'ed.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> date;
    // The whole file; none when it cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> read;

    static FileAccess system();
};

// The modification date as FileAccess::system() gives it.
std::optional<std::int64_t> fileDate(const std::filesystem::path& file);

// One window's watch over its file, without timers: each pass is called from outside.
class DiskWatch {
public:
    explicit DiskWatch(std::filesystem::path file, FileAccess access = FileAccess::system());

    // The reading the window was opened (or last saved) with: the next pass compares the file's
    // date with `date` and, when it differs, the window's plan with `onDisk`.
    void setReference(Diagram onDisk, std::optional<std::int64_t> date);

    // One pass: the plan the window should take over, if any. Records a successful reading.
    std::optional<Diagram> pass(const Diagram& window, bool simulating);

    const std::filesystem::path& file() const { return file_; }
    const std::optional<Diagram>& onDisk() const { return onDisk_; }
    const std::optional<std::int64_t>& diskDate() const { return diskDate_; }

private:
    std::filesystem::path file_;
    FileAccess access_;
    std::optional<Diagram> onDisk_;
    std::optional<std::int64_t> diskDate_;
};

// Runs a DiskWatch on the main thread: the first pass at once, then one every second, until
// destroyed.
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
    QTimer* timer_ = nullptr;
};

}  // namespace gatterbau
