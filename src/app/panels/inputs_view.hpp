#pragma once
// The "EINGÄNGE" section of the simulation panel: one tile per digital input, softkey and
// analog input, through which the user operates the simulated plan.

#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "editor/editor_model.hpp"
#include "model/document.hpp"

class QHBoxLayout;

namespace gatterbau {

class InputsTile;  // the tiles' common face, private to the view

// What a digital input's control does, from its parameter "mode" (cursor and function keys
// always act as make contacts).
enum class InputControl {
    toggleSwitch,   // modes 0 and 4: each press toggles
    makeContact,    // mode 1: 1 while held
    breakContact,   // mode 2: 0 while held
    frequency,      // mode 3: a frequency field instead of a control
    offButton,      // any other mode, and one no integer holds: 0 on press
};
InputControl inputControl(const Block& block);
// The caption under the tile's label when the block has no comment.
QString inputModeCaption(const Block& block);
// What an analog slider position passes on: rounded, halves away from zero, held in 0...1000.
double analogSliderInput(double position);

class InputsView final : public QWidget {
    Q_OBJECT

public:
    // Follows the editor model's redraw counter by itself.
    explicit InputsView(EditorModel& editor, QWidget* parent = nullptr);
    ~InputsView() override;

    // The plan as the window holds it now; the tiles are built anew only when what they show
    // of it changed. The view hides itself while the plan has no inputs at all.
    void setDiagram(const Diagram& diagram);

    // Reads the simulator again; the editor model's redraw counter calls it.
    void refresh();

private:
    // A tile's identity: its list, its block's id and, for softkeys sharing one id, which one.
    using TileKey = std::tuple<int, Uuid, int>;

    EditorModel& editor_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    std::vector<TileKey> order_;
    std::map<TileKey, InputsTile*> tiles_;
    bool hasFrequency_ = false;
};

}  // namespace gatterbau
