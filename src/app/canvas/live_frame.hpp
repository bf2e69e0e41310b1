#pragma once
// What a simulating canvas shows of each block and wire, kept from frame to frame so that a new
// frame paints again only the places whose look changed: a block's lamp, live text or lit pin
// stubs, a wire's state or value label (with the junction dots on it).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "router/router.hpp"
#include "sim/simulator.hpp"

namespace gatterbau::canvas {

struct BlockLook {
    bool lit = false;
    std::optional<std::string> live;
    std::string pins;  // per stub, inputs then outputs: '1' lit, '0' not
    bool operator==(const BlockLook&) const = default;
};

struct WireLook {
    enum class State : std::uint8_t { low, lit, analog };
    State state = State::low;
    QString label;  // an analog wire's value
    bool operator==(const WireLook&) const = default;
};

// The looks of a diagram's blocks and wires, each in diagram order.
struct LiveLooks {
    std::vector<BlockLook> blocks;
    std::vector<WireLook> wires;
};

LiveLooks liveLooks(const Diagram& diagram, const Simulator* sim);

// The diagram areas that look different after the step from `before` to `after`, both taken of
// `diagram`, drawn with `routes` and placed as `editor` places its blocks; empty when nothing
// visible changed, none when the looks are not of the same blocks and wires.
std::optional<std::vector<QRectF>> changedAreas(const Diagram& diagram, const Router::Result& routes,
                                                const EditorModel& editor, const LiveLooks& before,
                                                const LiveLooks& after);

}  // namespace gatterbau::canvas
