// Analog functions.

#include "sim/run.hpp"

namespace gatterbau {

double Simulator::Run::analog() { return 0; }

}  // namespace gatterbau
