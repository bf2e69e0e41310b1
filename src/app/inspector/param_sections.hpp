#pragma once
// The parameter editors of the inspected block, one section per group.

#include <QWidget>

#include "inspector/block_binding.hpp"
#include "model/document.hpp"

namespace gatterbau {

class ParamSections final : public QWidget {
    Q_OBJECT

public:
    // The sections of the bound block; `diagram` lists the other blocks (reference menus,
    // block pickers).
    ParamSections(BlockBinding block, const Diagram& diagram, QWidget* parent = nullptr);

    // Shows the bound block's current values and `diagram`'s blocks in place; writes nothing.
    void refresh(const Diagram& diagram);

private:
    BlockBinding block_;
};

}  // namespace gatterbau
