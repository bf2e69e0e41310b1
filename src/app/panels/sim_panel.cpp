#include "panels/sim_panel.hpp"
