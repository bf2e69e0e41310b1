#include <gtest/gtest.h>

#include "support/locale_from_environment.hpp"

int main(int argc, char** argv) {
    if (!gatterbau::testing::useLocaleFromEnvironment()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
