#include "panels/outputs_view.hpp"

#include <gtest/gtest.h>
