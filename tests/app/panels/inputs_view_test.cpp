#include "panels/inputs_view.hpp"

#include <gtest/gtest.h>
