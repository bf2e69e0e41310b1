#include "panels/truth_table_view.hpp"

#include <gtest/gtest.h>
