#include "shell/disk_watch.hpp"

#include <QTimer>

namespace gatterbau {

FileAccess FileAccess::system() { return {}; }
std::optional<std::int64_t> fileDate(const std::filesystem::path&) { return std::nullopt; }

DiskWatch::DiskWatch(std::filesystem::path file, FileAccess access) : file_(std::move(file)), access_(std::move(access)) {}
void DiskWatch::setReference(Diagram onDisk, std::optional<std::int64_t> date) {
    onDisk_ = std::move(onDisk);
    diskDate_ = date;
}
std::optional<Diagram> DiskWatch::pass(const Diagram&, bool) { return std::nullopt; }

DiskWatchTask::DiskWatchTask(DiskWatch watch, Window window, QObject* parent)
    : QObject(parent), watch_(std::move(watch)), window_(std::move(window)) {}
void DiskWatchTask::runPass() {}

}  // namespace gatterbau
