// A window beside an assistant: the tool server edits the window's file while the window holds
// edits of its own. Nothing either side made is dropped without a question.
#include <gtest/gtest.h>

#include <QAction>
#include <QUndoStack>

#include <filesystem>
#include <utility>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "mcp/server_process.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "shell/app_commands.hpp"
#include "support/diagram_builder.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

std::size_t blocksIn(const std::filesystem::path& file) { return loadDiagram(file).blocks.size(); }

struct OutsideChanges : ::testing::Test {
    testing::Shell shell;
    std::filesystem::path plan = shell.file("P.gatterbau");
    testing::OpenServer server{GATTERBAU_MCP_BINARY, environ};
    int calls = 0;

    ContentView& opened() {
        saveDiagram(Diagram{}, plan);
        ContentView& window = *shell.controller.open(plan);
        EXPECT_NE(window.diskWatch(), nullptr);
        return window;
    }
    // Opened, then edited in the window: one output.
    ContentView& openedAndEdited() {
        ContentView& window = opened();
        testing::DiagramBuilder own;
        own.add(BlockKind::output, 1);
        window.setDiagram(own.diagram());
        return window;
    }
    // The assistant adds a gate, as it does through the tool server.
    void assistantAdds() {
        const std::string answer = server.call(++calls, "baustein_setzen",
                                               {{"datei", plan.string()}, {"bausteine", {{{"art", "and"}}}}});
        ASSERT_NE(answer.find("Gesetzt"), std::string::npos) << answer;
    }
    void trigger(ContentView& window, const char* item) {
        QAction* action = window.commands().action(QString::fromUtf8(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
};

// Duplicate everything, the assistant adds, undo: the assistant's plan arrives beneath the
// undone duplicate, which redo brings back as the window's own edit.
TEST_F(OutsideChanges, TakingTheFilesPlanOverKeepsTheRedoSteps) {
    const Diagram original = Examples::stairwell();
    saveDiagram(original, plan);
    ContentView& window = *shell.controller.open(plan);
    trigger(window, "Alles auswählen");
    trigger(window, "Duplizieren");
    const Diagram duplicated = window.diagram();
    ASSERT_EQ(duplicated.blocks.size(), 2 * original.blocks.size());
    EXPECT_TRUE(window.isWindowModified());

    assistantAdds();
    const Diagram assistants = loadDiagram(plan);
    testing::watchPass(window);
    EXPECT_EQ(window.diagram(), duplicated);

    trigger(window, "Rückgängig");
    EXPECT_TRUE(sameContent(window.diagram(), original));
    testing::watchPass(window);
    EXPECT_TRUE(sameContent(window.diagram(), assistants));
    EXPECT_FALSE(window.isWindowModified());

    trigger(window, "Wiederholen");
    EXPECT_EQ(window.diagram(), duplicated);
    EXPECT_TRUE(window.isWindowModified());
    testing::watchPass(window);
    EXPECT_EQ(window.diagram(), duplicated) << "the redone edit is the window's own";
    EXPECT_FALSE(window.undoStack().canRedo());

    // Back through the take-over to the plan before it.
    trigger(window, "Rückgängig");
    EXPECT_TRUE(sameContent(window.diagram(), assistants));
    EXPECT_FALSE(window.isWindowModified());
    trigger(window, "Rückgängig");
    EXPECT_TRUE(sameContent(window.diagram(), original));
    EXPECT_TRUE(window.isWindowModified());

    // The save question's take-over keeps the redo steps too.
    assistantAdds();
    const Diagram newest = loadDiagram(plan);
    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::takeOver};
    EXPECT_FALSE(window.save());
    EXPECT_TRUE(sameContent(window.diagram(), newest));
    EXPECT_FALSE(window.isWindowModified());
    trigger(window, "Wiederholen");
    EXPECT_TRUE(sameContent(window.diagram(), assistants));
    trigger(window, "Wiederholen");
    EXPECT_EQ(window.diagram(), duplicated);
    EXPECT_TRUE(window.isWindowModified());
}

// A running simulation never runs another plan than the one shown: taking the file's plan
// over ends it.
TEST_F(OutsideChanges, TakingTheFilesPlanOverWhileSimulatingStopsTheSimulation) {
    ContentView& window = openedAndEdited();
    window.editor().startSimulation(window.diagram());
    assistantAdds();

    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::takeOver};
    EXPECT_FALSE(window.save());
    EXPECT_EQ(window.diagram().blocks.size(), 1u);
    EXPECT_EQ(window.diagram().blocks[0].kind, BlockKind::and_);
    EXPECT_FALSE(window.editor().simulating());
    EXPECT_FALSE(window.simPanel());
}

// "Überschreiben" looks at the file again: another plan written while the question was open
// is asked about once more, and cancelling then keeps it.
TEST_F(OutsideChanges, OverwritingLooksAgainAfterTheAnswer) {
    ContentView& window = openedAndEdited();
    assistantAdds();
    bool first = true;
    shell.dialogs.whileAskingChanged = [&] {
        if (std::exchange(first, false)) assistantAdds();
    };

    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::overwrite, Dialogs::ChangedOnDisk::cancel};
    EXPECT_FALSE(window.save());
    EXPECT_EQ(shell.dialogs.changedAsked.size(), 2u);
    EXPECT_EQ(blocksIn(plan), 2u);
    EXPECT_TRUE(window.isWindowModified());

    first = true;
    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::overwrite, Dialogs::ChangedOnDisk::overwrite};
    EXPECT_TRUE(window.save());
    EXPECT_EQ(shell.dialogs.changedAsked.size(), 4u);
    EXPECT_EQ(readFile(plan), encodeDiagram(window.diagram()));
    EXPECT_FALSE(window.isWindowModified());

    // Unchanged while asked: one question.
    window.setDiagram(Diagram{});
    assistantAdds();
    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::overwrite};
    EXPECT_TRUE(window.save());
    EXPECT_EQ(shell.dialogs.changedAsked.size(), 5u);
}

// Delete everything, the assistant adds, undo, the assistant adds again, save: the assistant's
// blocks are all in the file, and the window never claimed to show the file when it did not.
TEST_F(OutsideChanges, UndoingOwnEditsTakesTheAssistantsPlanOverAndSavingKeepsIt) {
    ContentView& window = opened();
    assistantAdds();
    assistantAdds();
    testing::watchPass(window);
    ASSERT_EQ(window.diagram().blocks.size(), 2u);
    EXPECT_FALSE(window.isWindowModified());

    trigger(window, "Alles auswählen");
    trigger(window, "Löschen");
    EXPECT_TRUE(window.diagram().blocks.empty());
    EXPECT_TRUE(window.isWindowModified());

    assistantAdds();
    testing::watchPass(window);
    EXPECT_TRUE(window.diagram().blocks.empty()) << "the window's own edit stays";
    EXPECT_TRUE(window.isWindowModified());

    trigger(window, "Rückgängig");
    EXPECT_EQ(window.diagram().blocks.size(), 2u);
    EXPECT_TRUE(window.isWindowModified()) << "the file holds more than the window shows";
    testing::watchPass(window);
    EXPECT_EQ(window.diagram().blocks.size(), 3u);
    EXPECT_FALSE(window.isWindowModified());

    assistantAdds();
    testing::watchPass(window);
    EXPECT_EQ(window.diagram().blocks.size(), 4u);
    EXPECT_FALSE(window.isWindowModified());

    trigger(window, "Sichern");
    EXPECT_EQ(blocksIn(plan), 4u);
    EXPECT_TRUE(shell.dialogs.changedAsked.empty());
}

// Saving over a file the assistant changed asks first; each answer leaves the file and the
// window as it says.
TEST_F(OutsideChanges, SavingOverAChangedFileAsksAndEachAnswerKeepsItsWord) {
    ContentView& window = opened();
    testing::DiagramBuilder own;
    own.add(BlockKind::output, 1);
    window.setDiagram(own.diagram());
    assistantAdds();
    const std::string assistants = readFile(plan);

    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::cancel};
    EXPECT_FALSE(window.save());
    ASSERT_EQ(shell.dialogs.changedAsked.size(), 1u);
    EXPECT_EQ(shell.dialogs.changedAsked[0].name, "P");
    EXPECT_EQ(shell.dialogs.changedAsked[0].file.toStdString(), plan.string());
    EXPECT_TRUE(shell.dialogs.changedAsked[0].canTakeOver);
    EXPECT_EQ(readFile(plan), assistants);
    EXPECT_EQ(window.diagram(), own.diagram());
    EXPECT_TRUE(window.isWindowModified());

    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::takeOver};
    EXPECT_FALSE(window.save());
    EXPECT_EQ(readFile(plan), assistants);
    EXPECT_TRUE(sameContent(window.diagram(), decodeDiagram(assistants)));
    EXPECT_FALSE(window.isWindowModified());
    window.undoStack().undo();
    EXPECT_EQ(window.diagram(), own.diagram());

    // The taken-over plan is the one matched now: overwriting it asks again, since the window
    // went back to its own plan and the file holds the assistant's.
    shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::overwrite};
    window.undoStack().redo();
    window.undoStack().undo();
    assistantAdds();
    EXPECT_TRUE(window.save());
    EXPECT_EQ(shell.dialogs.changedAsked.size(), 3u);
    EXPECT_EQ(readFile(plan), encodeDiagram(window.diagram()));
    EXPECT_FALSE(window.isWindowModified());
}

// Only another plan asks: a new date alone or a deleted file does not; a file that is no plan
// any more can only be overwritten or kept.
TEST_F(OutsideChanges, OnlyAnotherPlanAsksAndTakingOverNeedsAPlan) {
    ContentView& window = opened();
    testing::DiagramBuilder own;
    own.add(BlockKind::output, 1);
    window.setDiagram(own.diagram());

    writeFileAtomically(plan, encodeDiagram(Diagram{}));  // same plan, new date
    EXPECT_TRUE(window.save());
    window.setDiagram(Diagram{});
    std::filesystem::remove(plan);
    EXPECT_TRUE(window.save());
    EXPECT_TRUE(shell.dialogs.changedAsked.empty());
    EXPECT_TRUE(std::filesystem::exists(plan));

    window.setDiagram(own.diagram());
    writeFileAtomically(plan, "kein Plan");
    EXPECT_FALSE(window.save());
    ASSERT_EQ(shell.dialogs.changedAsked.size(), 1u);
    EXPECT_FALSE(shell.dialogs.changedAsked[0].canTakeOver);
    EXPECT_EQ(readFile(plan), "kein Plan");
}

}  // namespace
}  // namespace gatterbau
