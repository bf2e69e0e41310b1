#include "inspector/inspector_view.hpp"

#include <utility>

namespace gatterbau {

InspectorView::InspectorView(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)), editor_(editor) {}

void InspectorView::diagramChanged() {}

}  // namespace gatterbau
