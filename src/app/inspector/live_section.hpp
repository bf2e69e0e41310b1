#pragma once
// The "Live" section of the block inspector while a simulation runs.

#include <QGroupBox>

#include "model/document.hpp"
#include "sim/simulator.hpp"

namespace gatterbau {

class LiveSection final : public QGroupBox {
    Q_OBJECT

public:
    LiveSection(const Block& block, const Simulator& sim, QWidget* parent = nullptr);

    // Reads every value afresh and shows it in place; makes no widgets, so a simulation tick
    // costs no new objects.
    void refresh(const Block& block, const Simulator& sim);
};

}  // namespace gatterbau
