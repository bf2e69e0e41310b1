#pragma once
// The inspector column of a document window.

#include <QWidget>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"

namespace gatterbau {

class InspectorView final : public QWidget {
    Q_OBJECT

public:
    InspectorView(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);

    // The owner calls this after another view (or reloading, undo) changed the diagram; the
    // inspector's own writes do not come back through it.
    void diagramChanged();

private:
    DiagramBinding diagram_;
    EditorModel& editor_;
};

}  // namespace gatterbau
