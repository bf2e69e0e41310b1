#pragma once
// The transport bar at the simulation panel's left end: run and pause, single cycle, restart,
// power, speed, simulated time and cycles, the device clock and running on by a fixed amount.

#include <functional>

#include <QWidget>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

namespace gatterbau {

class TransportView final : public QWidget {
    Q_OBJECT

public:
    // `diagram` gives the plan a restart simulates, read at the moment of the click. The bar
    // follows the editor model's redraw counter by itself.
    TransportView(EditorModel& editor, std::function<const Diagram&()> diagram, QWidget* parent = nullptr);
};

}  // namespace gatterbau
