// Relays, message text, softkey and shift register.

#include <algorithm>
#include <cstddef>

#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

using sim::Key;

double Simulator::Run::misc() {
    switch (node.kind) {
        case BlockKind::latchingRelay:  // S, R: R wins
            if (on(1)) s.q = false;
            else if (on(0)) s.q = true;
            return bit(s.q);

        case BlockKind::pulseRelay: {  // Trg, S, R
            const bool set = on(1);
            const bool reset = on(2);
            if (rose(0) && !set && !reset) s.q = !s.q;
            if (set && reset) s.q = p(Key::prio) != 0;
            else if (set) s.q = true;
            else if (reset) s.q = false;
            return bit(s.q);
        }

        case BlockKind::messageText:
            if (rose(0)) {
                s.on = true;
                s.t2 = simulator.time();
            }
            if (!on(0) && p(Key::ackReq) == 0) s.on = false;
            return bit(s.on);

        case BlockKind::softkey: {
            const bool pressed = simulator.softkeyOn_[nodeIndex()] != 0;
            double result = 0;
            if (p(Key::type) == 0) result = bit(on(0) && pressed);  // a switch
            else if (rose(0)) result = bit(pressed);                // a push button: one cycle
            else result = bit(on(0) && pressed && !s.prevFlag);
            s.prevFlag = pressed;
            return result;
        }

        case BlockKind::shiftRegister: {  // In, Trg, Dir, R
            auto& bits = simulator.shift_[registerIndex(p(Key::reg))];
            if (rose(3)) {
                bits.fill(false);
            } else if (rose(1)) {
                if (on(2)) {  // down: S.1 drops out, In enters at S.8
                    std::rotate(bits.begin(), bits.begin() + 1, bits.end());
                    bits.back() = on(0);
                } else {      // up: S.8 drops out, In enters at S.1
                    std::rotate(bits.rbegin(), bits.rbegin() + 1, bits.rend());
                    bits.front() = on(0);
                }
            }
            return bit(bits[static_cast<std::size_t>(truncClamped(p(Key::out), 1, 8, 1) - 1)]);
        }

        default:
            return 0;
    }
}

}  // namespace gatterbau
