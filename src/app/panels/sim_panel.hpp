#pragma once
// The strip under the canvas while a window simulates: transport bar, the input and output
// sections in a horizontally scrolling middle, and the device display.

#include <QWidget>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"

class QScrollArea;

namespace gatterbau {

class DisplayView;
class InputsView;
class OutputsView;
class TransportView;

class SimPanel final : public QWidget {
    Q_OBJECT

public:
    SimPanel(DiagramBinding diagram, EditorModel& editor, QWidget* parent = nullptr);

    // The window's plan changed: the sections show what it holds now.
    void diagramChanged();

    TransportView& transport() const { return *transport_; }
    InputsView& inputs() const { return *inputs_; }
    OutputsView& outputs() const { return *outputs_; }
    DisplayView& display() const { return *display_; }
    QScrollArea& sections() const { return *scroll_; }

private:
    DiagramBinding diagram_;
    TransportView* transport_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    InputsView* inputs_ = nullptr;
    OutputsView* outputs_ = nullptr;
    DisplayView* display_ = nullptr;
};

}  // namespace gatterbau
