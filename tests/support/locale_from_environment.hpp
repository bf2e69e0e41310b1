#pragma once
// Runs the tests in the locale the environment names, so a run under LC_ALL=de_DE.UTF-8 shows
// that no number text depends on it.

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace gatterbau::testing {

// False, after saying why, when the environment names a locale this machine does not have.
inline bool useLocaleFromEnvironment() {
    const char* wanted = std::getenv("LC_ALL");
    if (std::setlocale(LC_ALL, "") == nullptr && wanted != nullptr && *wanted != '\0') {
        std::fprintf(stderr, "Locale %s is not installed (scripts/install-deps generates it)\n", wanted);
        return false;
    }
    return true;
}

}  // namespace gatterbau::testing
