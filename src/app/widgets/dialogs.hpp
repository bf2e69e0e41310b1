#pragma once
// Every modal question and message of the desktop program goes through one Dialogs object, so
// tests answer them without a modal loop.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>

class QPrinter;
class QWidget;

namespace gatterbau {

// A file name as Qt gives it (from a dialog, the command line or another start), as a path in
// the file system's own encoding.
std::filesystem::path localPath(const QString& file);

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A file to write, preset with `suggested` (a file name); `filter` is a file-dialog filter
    // such as "PDF-Dokument (*.pdf)". None when cancelled.
    virtual std::optional<std::filesystem::path> saveFile(QWidget* parent, const QString& title,
                                                          const QString& suggested, const QString& filter) = 0;
    // Plan files to open ("*.gatterbau", "*.json"); empty when cancelled.
    virtual std::vector<std::filesystem::path> openFiles(QWidget* parent) = 0;
    // A failure: a short message and the reason (German, plain text).
    virtual void error(QWidget* parent, const QString& message, const QString& reason) = 0;
    // A question with a default button `accept` and a button `cancel`; true for `accept`.
    virtual bool confirm(QWidget* parent, const QString& message, const QString& informative,
                         const QString& accept, const QString& cancel) = 0;
    enum class Unsaved { save, discard, cancel };
    // What to do with the unsaved changes of the document `name` before its window closes.
    virtual Unsaved askToSave(QWidget* parent, const QString& name) = 0;
    enum class ChangedOnDisk { overwrite, takeOver, cancel };
    // The file `file` of document `name` holds another plan than the window last shared with it:
    // overwrite it, take its plan over (offered only when `canTakeOver`), or cancel the save.
    virtual ChangedOnDisk askChangedOnDisk(QWidget* parent, const QString& name, const QString& file,
                                           bool canTakeOver) = 0;
    // The print dialog on `printer`; false when cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    virtual void beep() = 0;
};

// Asks where `bytes` go, preset with `suggested`, and writes them there through a temporary
// file and a rename, so a failed write leaves an existing file whole; a failure shows its
// reason. True when the file was written.
bool saveBytes(Dialogs& dialogs, QWidget* parent, const QString& title, const QString& suggested,
               const QString& filter, std::string_view bytes);

// The real dialogs: Qt's file dialogs, message boxes and print dialog, window-modal to `parent`.
class QtDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                                  const QString& filter) override;
    std::vector<std::filesystem::path> openFiles(QWidget* parent) override;
    void error(QWidget* parent, const QString& message, const QString& reason) override;
    bool confirm(QWidget* parent, const QString& message, const QString& informative, const QString& accept,
                 const QString& cancel) override;
    Unsaved askToSave(QWidget* parent, const QString& name) override;
    ChangedOnDisk askChangedOnDisk(QWidget* parent, const QString& name, const QString& file,
                                   bool canTakeOver) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void beep() override;
};

}  // namespace gatterbau
