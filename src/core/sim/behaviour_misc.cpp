// Relays, message text, softkey and shift register.

#include "sim/run.hpp"

namespace gatterbau {

double Simulator::Run::misc() { return 0; }

}  // namespace gatterbau
