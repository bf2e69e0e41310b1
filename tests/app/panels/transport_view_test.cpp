#include "panels/transport_view.hpp"

#include <gtest/gtest.h>
