#include "panels/truth_table_sheet.hpp"

#include <gtest/gtest.h>
