// Weekly timer, yearly timer and astronomical clock.

#include "sim/run.hpp"

namespace gatterbau {

double Simulator::Run::clockTimer() { return 0; }

}  // namespace gatterbau
