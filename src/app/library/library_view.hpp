#pragma once
// The block library of a document window.

#include <QWidget>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"

namespace gatterbau {

class LibraryView final : public QWidget {
    Q_OBJECT

public:
    LibraryView(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);

private:
    DiagramBinding diagram_;
    EditorModel& editor_;
};

}  // namespace gatterbau
