#include "library/library_view.hpp"

#include <utility>

namespace gatterbau {

LibraryView::LibraryView(DiagramBinding diagram, EditorModel& editor, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)), editor_(editor) {}

}  // namespace gatterbau
