#pragma once
// The desktop program without export arguments: one window for a plan file (or an empty plan)
// with the block library, the canvas and the inspector side by side, saved with Ctrl+S and
// simulated with Ctrl+R.

#include <filesystem>
#include <optional>

#include <QMainWindow>

#include "canvas/diagram_canvas.hpp"
#include "editor/editor_model.hpp"
#include "inspector/inspector_view.hpp"
#include "library/library_view.hpp"
#include "model/document.hpp"

namespace gatterbau {

class PlanWindow final : public QMainWindow {
    Q_OBJECT

public:
    // An empty plan without a file.
    explicit PlanWindow(QWidget* parent = nullptr);
    // The plan of a document file; throws DocumentError when it cannot be read.
    explicit PlanWindow(const std::filesystem::path& file, QWidget* parent = nullptr);

    const Diagram& diagram() const { return diagram_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }
    EditorModel& editor() { return editor_; }
    DiagramCanvas& canvas() { return *canvas_; }
    LibraryView& library() { return *library_; }
    InspectorView& inspector() { return *inspector_; }

    // Writes the plan to its file (asking for one when it has none); false when nothing was
    // saved. A failure is shown to the user.
    bool save();
    // Starts the simulation, or stops the one that runs.
    void toggleSimulation();

private:
    void build();
    enum class View { canvas, library, inspector };
    // Stores a view's edit and tells the other views; the one that wrote already shows it.
    void setDiagram(Diagram diagram, View source);
    DiagramBinding bindingFor(View source);
    void updateTitle();

    Diagram diagram_;
    std::optional<std::filesystem::path> file_;
    EditorModel editor_;
    DiagramCanvas* canvas_ = nullptr;
    LibraryView* library_ = nullptr;
    InspectorView* inspector_ = nullptr;
};

}  // namespace gatterbau

// Opens the plan named by the first argument, or an empty one, and runs the event loop.
int runEditor(int argc, char* argv[]);
