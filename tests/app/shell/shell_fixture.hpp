#pragma once
// What the shell's tests share: a temporary folder for plan and export files, and a controller
// whose dialogs the test answers, and shown windows.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "support/fake_dialogs.hpp"
#include "util/file_io.hpp"

namespace gatterbau::testing {

struct Folder {
    QTemporaryDir dir;

    std::filesystem::path file(const std::string& name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        writeFileAtomically(file(name), bytes);
        return file(name);
    }
};

// One pass of the window's disk watch, waited for to its end: its reading runs beside the main
// thread and comes back through the event loop.
inline void watchPass(ContentView& window) {
    DiskWatchTask& task = *window.diskWatch();
    task.runPass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.reading(); }, 10000));
}

struct Shell : Folder {
    FakeDialogs dialogs;
    DocumentController controller{dialogs};

    // A new window for `plan`, shown and exposed.
    ContentView& shown(Diagram plan) {
        ContentView& window = *controller.newDocument(std::move(plan));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
};

}  // namespace gatterbau::testing
