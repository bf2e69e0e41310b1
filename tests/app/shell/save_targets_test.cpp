// The window saves its plan only into an ordinary file: a plan file replaced by a link to a
// device or by a pipe with a reader is not written into, and the plan is not let go.
#include <gtest/gtest.h>

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "shell/gatterbau_document.hpp"
#include "util/german_text.hpp"

namespace gatterbau {
namespace {

namespace fs = std::filesystem;

TEST(SaveTargets, CtrlSIntoADeviceOrAPipeWritesNothingAndKeepsTheMark) {
    testing::Shell shell;
    const fs::path file = shell.write("plan.gatterbau", GatterbauDocument::encode(Examples::stairwell()));
    ContentView& window = *shell.controller.open(file);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setDiagram(Examples::latch());
    ASSERT_TRUE(window.isWindowModified());
    const std::string refused = "Datei " + inQuotes(file.string()) + " kann nicht gespeichert werden: keine gewöhnliche Datei";

    fs::remove(file);
    fs::create_symlink("/dev/null", file);
    // Should the window ask about the changed file first, the answer is to write.
    shell.dialogs.changedAnswers.push_back(Dialogs::ChangedOnDisk::overwrite);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(window.isWindowModified());
    ASSERT_EQ(shell.dialogs.errors.size(), 1u);
    EXPECT_EQ(shell.dialogs.errors[0].second.toStdString(), refused);
    EXPECT_TRUE(fs::is_symlink(file));

    // Closing asks, and a save that fails keeps the window open.
    shell.dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::save);
    shell.dialogs.changedAnswers.push_back(Dialogs::ChangedOnDisk::overwrite);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(shell.dialogs.unsavedAsked.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindowModified());

    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    shell.dialogs.changedAnswers.push_back(Dialogs::ChangedOnDisk::overwrite);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(shell.dialogs.errors.back().second.toStdString(), refused);
    char received[8];
    EXPECT_LT(::read(reader, received, sizeof received), 1) << "written into the pipe";
    ::close(reader);
}

}  // namespace
}  // namespace gatterbau
