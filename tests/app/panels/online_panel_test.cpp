#include "panels/online_panel.hpp"

#include <gtest/gtest.h>
