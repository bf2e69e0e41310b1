#pragma once
// A document window: the block library, the canvas with the panels beneath it and the inspector
// side by side, with the window's toolbar, menu bar, overlays, undo history and disk watch. It
// owns the window's editor model; every view reaches the plan through it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QPointer>

#include "canvas/diagram_canvas.hpp"
#include "editor/editor_model.hpp"
#include "inspector/inspector_view.hpp"
#include "library/library_view.hpp"
#include "model/document.hpp"
#include "panels/logo_sheet.hpp"
#include "panels/online_model.hpp"
#include "panels/truth_table_sheet.hpp"
#include "shell/disk_watch.hpp"
#include "shell/gatterbau_document.hpp"

class QUndoStack;
class QVBoxLayout;

namespace gatterbau {

class AppCommands;
class Dialogs;
class DocumentController;
class EmptyPlaceholder;
class SimBanner;
class OnlinePanel;
class SimPanel;
class WindowToolbar;

class ContentView final : public QMainWindow {
    Q_OBJECT

public:
    // A window for `document`; `url` is its file (none while untitled) and `stamp` the file's
    // stamp when it was read, the disk watch's first reference.
    ContentView(GatterbauDocument document, std::optional<std::filesystem::path> url,
                std::optional<FileStamp> stamp, DocumentController& controller, QWidget* parent = nullptr);
    ~ContentView() override;

    const Diagram& diagram() const { return document_.diagram; }
    // Replaces the plan as one change of the document (one undo step) and tells every view;
    // a plan of the same content changes nothing.
    void setDiagram(Diagram diagram);
    // Reading and writing the plan as setDiagram does; for the menu commands.
    DiagramBinding binding();

    const std::optional<std::filesystem::path>& url() const { return url_; }
    // The document name: the file's base name, or "Unbenannt".
    const std::string& name() const { return name_; }
    // "Simulation" while simulating, else "<n> Blöcke" counting function blocks.
    QString subtitle() const;

    EditorModel& editor() { return editor_; }
    OnlineModel& online() { return online_; }
    DocumentController& controller() { return controller_; }
    Dialogs& dialogs();
    QUndoStack& undoStack() { return *undo_; }
    DiagramCanvas& canvas() { return *canvas_; }
    LibraryView& library() { return *library_; }
    InspectorView& inspector() { return *inspector_; }
    WindowToolbar& toolbar() { return *toolbar_; }
    AppCommands& commands() { return *commands_; }
    SimBanner& banner() { return *banner_; }
    EmptyPlaceholder& placeholder() { return *placeholder_; }
    // The disk watch, while the window has a file.
    DiskWatchTask* diskWatch() { return diskWatch_; }

    // Where a panel sits under the canvas: the simulation panel above the online panel.
    enum class PanelSlot { simulation, online };
    // Shows a panel under the canvas behind a divider line, ordered by slot; the returned frame
    // holds both, and deleting it removes the panel.
    QWidget* addPanel(QWidget* panel, PanelSlot slot);

    // The simulation panel while the window simulates, else null.
    SimPanel* simPanel() const { return simPanel_; }
    // The online panel while the editor model shows it, else null.
    OnlinePanel* onlinePanel() const { return onlinePanel_; }
    // The truth-table and transfer sheets while the editor model asks for them, else null.
    WahrheitstabelleSheet* truthTableSheet() const { return truthTable_; }
    LogoSheet* logoSheet() const { return logoSheet_; }

    // Saves to the file, or asks for one first; false when nothing was saved. A failure is
    // shown and leaves the window's plan and the old file as they were. When another program
    // changed the window's file since it was last opened, saved or taken over, the user is asked
    // first: overwrite, take the file's plan over, or cancel; a plan written while the question
    // was open is asked about again.
    bool save();
    // Always asks for a file.
    bool saveAs();

signals:
    // The plan changed: by a view, a command, undo and redo, or the disk watch.
    void diagramChanged();
    // The window has a new file (saved under a new name).
    void urlChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class View { canvas, library, inspector, other };
    DiagramBinding bindingFor(View source);
    // Stores a plan without an undo step; `source` already shows it.
    void apply(Diagram diagram, View source);
    // Stores a view's edit as one undo step.
    void change(Diagram diagram, View source);
    // What an undo step calls to show its plans; nothing while the history is rearranged.
    std::function<void(const Diagram&)> applier();
    // Shows the file's plan as the saved state, one undo step from the plan before; the redo
    // steps stay, redo going on from the file's plan. A running simulation ends first.
    void takeOver(Diagram plan);
    // Shows `plan` as one undo step inserted beneath the redo steps.
    void insertStep(Diagram plan);
    bool saveTo(const std::filesystem::path& file);
    void setUrl(std::optional<std::filesystem::path> url, std::optional<FileStamp> stamp);
    void updateTitle();
    // The simulation panel exists exactly while the window simulates, so each simulation
    // starts with the panel's own settings fresh.
    void updateSimPanel();
    void updateOnlinePanel();
    void updateTruthTable();
    void updateLogoSheet();

    GatterbauDocument document_;
    std::optional<std::filesystem::path> url_;
    std::string name_;
    DocumentController& controller_;
    EditorModel editor_;
    OnlineModel online_;
    QUndoStack* undo_ = nullptr;
    DiagramCanvas* canvas_ = nullptr;
    LibraryView* library_ = nullptr;
    InspectorView* inspector_ = nullptr;
    QVBoxLayout* panels_ = nullptr;
    WindowToolbar* toolbar_ = nullptr;
    AppCommands* commands_ = nullptr;
    SimBanner* banner_ = nullptr;
    EmptyPlaceholder* placeholder_ = nullptr;
    DiskWatchTask* diskWatch_ = nullptr;
    bool restacking_ = false;  // insertStep moves through the history without showing it
    SimPanel* simPanel_ = nullptr;
    QWidget* simFrame_ = nullptr;  // the panel with its divider
    OnlinePanel* onlinePanel_ = nullptr;
    QWidget* onlineFrame_ = nullptr;
    QPointer<WahrheitstabelleSheet> truthTable_;
    QPointer<LogoSheet> logoSheet_;
};

}  // namespace gatterbau
