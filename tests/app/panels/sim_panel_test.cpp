#include "panels/sim_panel.hpp"

#include <gtest/gtest.h>
