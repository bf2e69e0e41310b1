#pragma once
// Connectors, constants and the basic logic functions: most blocks of a plan are of these kinds,
// so their behaviour is inlined into the cycle.

#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

inline double Simulator::Run::connector() {
    using sim::Key;
    const auto slot = static_cast<AddressMap::Slot>(node.slot);
    switch (node.kind) {
        case BlockKind::input: case BlockKind::analogInput: case BlockKind::cursorKey:
        case BlockKind::functionKey: case BlockKind::netInput: case BlockKind::netAnalogInput:
            return simulator.addr_.value(slot);
        case BlockKind::output: case BlockKind::analogOutput: case BlockKind::flag:
        case BlockKind::analogFlag: case BlockKind::netOutput: case BlockKind::netAnalogOutput:
            // The address takes the input now; the output shows what stood there when the
            // cycle began, so flags pass a value on one cycle later whatever the order.
            if (isWired(0)) simulator.addr_.set(slot, in[0]);
            return simulator.addr_.latched(slot);
        case BlockKind::shiftBit: {
            const auto reg = truncToInt64(p(Key::reg));
            const auto bit = truncToInt64(p(Key::bit));
            if (!reg || !bit || *reg < 1 || *reg > 4 || *bit < 1 || *bit > 8) return 0;
            return this->bit(simulator.shift_[*reg - 1][*bit - 1]);
        }
        case BlockKind::high:
            return 1;
        default:  // low, open
            return 0;
    }
}

inline double Simulator::Run::basic() {
    switch (node.kind) {
        case BlockKind::and_: return bit(allOn());
        case BlockKind::nand: return bit(!allOn());
        case BlockKind::or_: return bit(anyOn());
        case BlockKind::nor: return bit(!anyOn());
        case BlockKind::xor_: return bit(on(0) != on(1));
        case BlockKind::not_: return bit(!on(0));
        case BlockKind::andEdge: {
            if (!allOn()) {
                s.prevFlag = false;
                return 0;
            }
            // Not in the very first cycle, even when all inputs are on from the start.
            const bool pulse = !s.prevFlag && simulator.cycles_ > 0;
            s.prevFlag = true;
            return bit(pulse);
        }
        case BlockKind::nandEdge: {
            if (allOn()) {
                s.prevFlag = true;
                return 0;
            }
            const bool pulse = s.prevFlag;
            s.prevFlag = false;
            return bit(pulse);
        }
        default:
            return 0;
    }
}

}  // namespace gatterbau
