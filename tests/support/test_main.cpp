// Runs the tests in the locale the environment names, so a run under LC_ALL=de_DE.UTF-8 shows
// that no number text depends on it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* wanted = std::getenv("LC_ALL");
    if (std::setlocale(LC_ALL, "") == nullptr && wanted != nullptr && *wanted != '\0') {
        std::fprintf(stderr, "Locale %s is not installed (scripts/install-deps generates it)\n", wanted);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
