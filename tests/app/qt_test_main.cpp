// Runs the desktop program's tests inside a QApplication. Without a display the offscreen
// platform is used, so the tests run the same on a build machine as on a desktop.
#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt sets the C library to the environment's locale; the number texts must not care.
    const char* wanted = std::getenv("LC_ALL");
    if (std::setlocale(LC_ALL, "") == nullptr && wanted != nullptr && *wanted != '\0') {
        std::fprintf(stderr, "Locale %s is not installed (scripts/install-deps generates it)\n", wanted);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
