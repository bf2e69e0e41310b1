/*
 * Answers each dialog request at once without showing anything: no file, no confirmation, no
 * printer, and cancel for unsaved changes. Callers therefore go on as if the user had backed out.
 */
#include "shell/dialogs.hpp"

namespace gatterbau {

std::optional<std::filesystem::path> QtDialogs::saveFile(QWidget*, const QString&, const QString&, const QString&) {
    return std::nullopt;
}
std::vector<std::filesystem::path> QtDialogs::openFiles(QWidget*) { return {}; }
void QtDialogs::error(QWidget*, const QString&, const QString&) {}
bool QtDialogs::confirm(QWidget*, const QString&, const QString&, const QString&, const QString&) { return false; }
Dialogs::Unsaved QtDialogs::askToSave(QWidget*, const QString&) { return Unsaved::cancel; }
bool QtDialogs::choosePrinter(QWidget*, QPrinter&) { return false; }
void QtDialogs::beep() {}

}  // namespace gatterbau
