#pragma once
// The context menu of a block on the canvas: while editing, negating inputs, releasing wires,
// duplicating and deleting; while simulating, forcing the block's first output.
// The entries are plain data first, so that their labels and effects are testable without
// opening a menu.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"
#include "model/document.hpp"

class QMenu;

namespace gatterbau {

class BlockMenu {
public:
    // One entry of the "Eingang negieren" submenu.
    struct Toggle {
        QString label;
        std::int64_t pin = 0;
        bool on = false;
    };

    // Reads the diagram once: the menu is built anew for every opening.
    BlockMenu(DiagramBinding diagram, EditorModel& editor, Uuid id);

    // No block with the id: the menu has no entries.
    bool empty() const { return !found_; }
    // The submenu's toggles; none for terminals and for kinds without digital inputs.
    const std::vector<Toggle>& toggles() const { return toggles_; }

    void setNegated(std::int64_t pin, bool on) const;
    void releaseWires() const;
    void duplicate() const;
    void remove() const;

    // Fills `menu` with the entries, each running the operation above.
    void populate(QMenu& menu) const;

    // The toggle's label for an input pin's name and its position.
    static QString inputLabel(std::string_view name, std::int64_t position);

private:
    // The entries act only while the window edits; while simulating they change nothing.
    bool editing() const;
    // Selects only the block unless it is part of the selection already.
    void takeSelection() const;

    DiagramBinding diagram_;
    EditorModel* editor_;
    Uuid id_;
    bool found_ = false;
    std::vector<Toggle> toggles_;
};

// The three force entries for a simulated block whose first output is digital; nothing for
// other blocks. Returns whether it added them.
bool populateForceMenu(QMenu& menu, EditorModel& editor, const Block& block);

}  // namespace gatterbau
