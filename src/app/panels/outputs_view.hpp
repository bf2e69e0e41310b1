#pragma once
// The "AUSGÄNGE \& MERKER" section of the simulation panel: lamps for outputs and flags,
// numbers with a bar for analog outputs and flags. It only shows.

#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau {

class OutputsView final : public QWidget {
    Q_OBJECT

public:
    // Follows the editor model's redraw counter by itself.
    explicit OutputsView(EditorModel& editor, QWidget* parent = nullptr);

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed.
    void setDiagram(const Diagram& diagram);
};

}  // namespace gatterbau
