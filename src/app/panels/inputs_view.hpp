#pragma once
// The "EINGÄNGE" section of the simulation panel: one tile per digital input, softkey and
// analog input, through which the user operates the simulated plan.

#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau {

class InputsView final : public QWidget {
    Q_OBJECT

public:
    // Follows the editor model's redraw counter by itself.
    explicit InputsView(EditorModel& editor, QWidget* parent = nullptr);

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed.
    void setDiagram(const Diagram& diagram);
};

}  // namespace gatterbau
