#include "panels/display_view.hpp"

#include <gtest/gtest.h>
