#pragma once
// The emulated LOGO! text display at the simulation panel's right end, with its key row.

#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau {

class DisplayView final : public QWidget {
    Q_OBJECT

public:
    // Follows the editor model's redraw counter by itself.
    explicit DisplayView(EditorModel& editor, QWidget* parent = nullptr);

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed.
    void setDiagram(const Diagram& diagram);
};

}  // namespace gatterbau
