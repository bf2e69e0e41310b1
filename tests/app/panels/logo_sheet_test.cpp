#include "panels/logo_sheet.hpp"

#include <gtest/gtest.h>
