/*
 * Keeps one window per file and a list of the open ones. New and opened documents both end in
 * show, which lists the window and ties its destruction to forget, so the list holds no dead
 * pointers. Opening first compares resolved paths with the listed windows and reads the file only
 * when none matches.
 */
#include "shell/document_controller.hpp"

#include <QFile>

#include <algorithm>
#include <system_error>

#include "model/document_json.hpp"
#include "shell/content_view.hpp"
#include "widgets/dialogs.hpp"

namespace gatterbau {

namespace {

// One spelling per file, so that a second open finds the window of the first.
std::filesystem::path samePlace(const std::filesystem::path& file) {
    std::error_code error;
    // Resolves links and dots as far as the path exists, so a missing file passes here and fails
    // later in readDocument.
    std::filesystem::path place = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    return error ? std::filesystem::absolute(file) : place;
}

}  // namespace

DocumentController::DocumentController(Dialogs& dialogs, QObject* parent) : QObject(parent), dialogs_(dialogs) {}

DocumentController::~DocumentController() {
    // Windows still open (tests) go first: they refer to the controller.
    const std::vector<ContentView*> open = windows_;
    // Each delete emits destroyed, which makes forget erase from windows_; looping over the copy
    // keeps the iteration valid.
    for (ContentView* window : open) delete window;
}

ContentView* DocumentController::newDocument(Diagram diagram) {
    return show(new ContentView(GatterbauDocument{std::move(diagram)}, std::nullopt, std::nullopt, *this));
}

ContentView* DocumentController::open(const std::filesystem::path& file) {
    const std::filesystem::path place = samePlace(file);
    for (ContentView* window : windows_) {
        // An untitled window has no url and never matches.
        if (window->url() && samePlace(*window->url()) == place) {
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    try {
        // Read before the window is built, so a failure leaves no window behind.
        DocumentReading reading = readDocument(place);
        return show(new ContentView(std::move(reading.document), place, reading.stamp, *this));
    } catch (const DocumentError& error) {
        const QString shown = QFile::decodeName(file.filename().c_str());
        dialogs_.error(nullptr, QStringLiteral("„%1“ kann nicht geöffnet werden.").arg(shown),
                       QString::fromStdString(error.description));
        return nullptr;
    }
}

void DocumentController::openWithDialog(QWidget* parent) {
    for (const std::filesystem::path& file : dialogs_.openFiles(parent)) open(file);
}

bool DocumentController::closeAll() {
    const std::vector<ContentView*> open = windows_;
    // Stops at the first refusal; windows closed before it stay closed.
    for (ContentView* window : open)
        if (!window->close()) return false;
    return true;
}

ContentView* DocumentController::show(ContentView* window) {
    windows_.push_back(window);
    // By this signal the ContentView part is already destroyed, so forget may only compare the
    // pointer.
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void DocumentController::forget(ContentView* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

}  // namespace gatterbau
