#pragma once
// "LOGO!-Uhr stellen": the popup of the transport bar's clock button.

#include <QWidget>

#include "editor/editor_model.hpp"

namespace gatterbau {

class ClockEditor final : public QWidget {
    Q_OBJECT

public:
    explicit ClockEditor(EditorModel& editor, QWidget* parent = nullptr);
};

}  // namespace gatterbau
