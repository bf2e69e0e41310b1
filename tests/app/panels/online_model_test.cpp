#include "panels/online_model.hpp"

#include <gtest/gtest.h>
