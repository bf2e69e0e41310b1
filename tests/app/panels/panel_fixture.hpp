#pragma once
// A section of the simulation panel on a window's editor model, and the simulation the tests
// drive themselves.

#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau::testing {

// Simulates `plan`, paused, so that only the test moves time.
inline void simulatePaused(EditorModel& editor, const Diagram& plan) {
    editor.startSimulation(plan);
    editor.setRunning(false);
}

// A section built as the panel builds it, in a host that is never shown.
template <class View>
struct PanelSection {
    EditorModel editor;
    QWidget host;
    View* view = new View(editor, &host);
};

}  // namespace gatterbau::testing
