// Runs the font tests where fontconfig knows no font at all: an empty configuration, set before
// Qt starts, as fontconfig reads it only once.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

#include "util/file_io.hpp"

int main(int argc, char** argv) {
    char name[] = "/tmp/gatterbau-fonts-XXXXXX";
    if (::mkdtemp(name) == nullptr) return 1;
    const std::filesystem::path folder(name);
    const std::filesystem::path config = folder / "fonts.conf";
    gatterbau::writeFileAtomically(config, "<fontconfig></fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int status = 1;
    {
        QGuiApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(folder);
    return status;
}
