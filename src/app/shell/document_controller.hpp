#pragma once
// The open documents of the program: one window each, new and untitled, read from a file (an
// open file brings its window to the front), or built from an example.

#include <filesystem>
#include <vector>

#include <QObject>

#include "model/document.hpp"

namespace gatterbau {

class ContentView;
class Dialogs;

class DocumentController final : public QObject {
    Q_OBJECT

public:
    explicit DocumentController(Dialogs& dialogs, QObject* parent = nullptr);
    ~DocumentController() override;

    Dialogs& dialogs() { return dialogs_; }
    // The open windows, oldest first.
    const std::vector<ContentView*>& windows() const { return windows_; }

    // A new untitled window holding `diagram`, shown.
    ContentView* newDocument(Diagram diagram = {});
    // The window of `file`: the open one brought to the front, or a new one. A file that cannot
    // be read shows the reason and opens nothing (null).
    ContentView* open(const std::filesystem::path& file);
    // The open dialog, from `parent`.
    void openWithDialog(QWidget* parent);
    // Closes every window, each asking about its unsaved changes; false when one stays open.
    bool closeAll();

private:
    ContentView* show(ContentView* window);
    void forget(ContentView* window);

    Dialogs& dialogs_;
    std::vector<ContentView*> windows_;
};

}  // namespace gatterbau
