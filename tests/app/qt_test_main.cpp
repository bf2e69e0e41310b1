// Runs the desktop program's tests inside a QApplication, with settings in a folder of their
// own. Without a display the offscreen platform is used, so the tests run the same on a build
// machine as on a desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fonts/bundled_fonts.hpp"
#include "support/locale_from_environment.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's own faces, so painters draw in tests as they do in the program.
    if (!gatterbau::fonts::registerBundledFonts()) return 1;
    // Windows remember settings such as the last device address: never in the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settings;
    if (!settings.isValid()) return 1;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Qt has set the C library to the environment's locale; set it again so a missing one shows.
    if (!gatterbau::testing::useLocaleFromEnvironment()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
