// The document window offscreen: its columns and overlays, undo, saving, closing, and the
// views working together through it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "inspector/program_inspector.hpp"
#include "library/drag_ghost.hpp"
#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "shell/app_commands.hpp"
#include "shell/application.hpp"
#include "shell/content_view.hpp"
#include "shell/sim_banner.hpp"
#include "support/diagram_builder.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

using testing::Shell;

// A plan file as another program might write it: far-away blocks, a wire to pin 99, an id used
// twice, a reference to a missing block, a parameter beyond any range.
constexpr const char* kHostileFile = R"({"author": "", "title": "fremd", "blocks": [
 {"id": "00000000-0000-4000-8000-000000000001", "kind": "input", "number": 1, "x": -1e12, "y": 1e12,
  "params": {"mode": 1e300}},
 {"id": "00000000-0000-4000-8000-000000000002", "kind": "and", "number": 1, "x": 1e12, "y": 40,
  "refs": {"A": 77}},
 {"id": "00000000-0000-4000-8000-000000000002", "kind": "output", "number": 1, "x": 200, "y": 40}],
 "wires": [{"id": "00000000-0000-4000-8000-000000000101",
  "from": {"block": "00000000-0000-4000-8000-000000000001", "pin": 0},
  "to": {"block": "00000000-0000-4000-8000-000000000002", "pin": 99}}]})";

// Opening and showing a plan leaves it and its file as they were; Ctrl+S writes the edit.
TEST(ContentView, ShowsAPlanUnchangedAndSavesEditsWithCtrlS) {
    Shell shell;
    const std::filesystem::path file = shell.write("fremd.gatterbau", kHostileFile);
    ContentView& window = *shell.controller.open(file);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.canvas().horizontalScrollBar()->setValue(window.canvas().horizontalScrollBar()->maximum());
    window.canvas().viewport()->repaint();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(window.editor().simulating());
    window.editor().tick(0.1);
    window.canvas().viewport()->repaint();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(window.editor().simulating());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(readFile(file), kHostileFile);
    EXPECT_EQ(window.windowTitle(), "fremd[*] – 1 Blöcke");

    window.editor().selectAll(window.diagram());
    QTest::keyClick(&window.canvas(), Qt::Key_Delete);
    EXPECT_TRUE(window.isWindowModified());
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(loadDiagram(file).blocks.empty());
}

// A kind dragged from the library: while it moves over the canvas the canvas shows it snapped
// where it would land; a drop adds it there through the window; leaving the canvas removes the
// preview; while simulating the canvas takes no kind.
TEST(ContentView, KindsDraggedFromTheLibraryDropOntoTheCanvas) {
    const Theme::LightScope light;
    Shell shell;
    ContentView& window = *shell.controller.newDocument();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EditorModel& editor = window.editor();
    QWidget* viewport = window.canvas().viewport();
    const std::unique_ptr<QMimeData> data = library::kindMimeData(BlockKind::xor_);
    const auto send = [&](QEvent&& event) {
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };
    const auto paint = [&] {
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        window.canvas().paintContent(p, QRegion(viewport->rect()));
        return image;
    };
    // Zoom 1, not scrolled: viewport point (200, 150) is diagram point (200, 150); the 48 x 40
    // gate centred there snaps to (176, 128). Inside its body, away from pins and pictogram:
    const QPoint at(200, 150);
    const QPoint body(176 + 6, 128 + 6);
    const QColor paper = paint().pixelColor(body);

    EXPECT_TRUE(send(QDragEnterEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {})));
    EXPECT_TRUE(send(QDragMoveEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {})));
    ASSERT_TRUE(editor.libraryDrag());
    EXPECT_EQ(editor.libraryDrag()->kind, BlockKind::xor_);
    EXPECT_EQ(editor.libraryDrag()->location, QPointF(viewport->mapTo(&window, at)));
    EXPECT_GT(paint().pixelColor(body).blue(), paper.blue() + 10);  // white body at 92 %
    send(QDragLeaveEvent());
    EXPECT_FALSE(editor.libraryDrag());
    EXPECT_EQ(paint().pixelColor(body), paper);

    send(QDragEnterEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {}));
    send(QDragMoveEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {}));
    EXPECT_TRUE(send(QDropEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {})));
    ASSERT_EQ(window.diagram().blocks.size(), 1u);
    EXPECT_EQ(window.diagram().blocks[0].kind, BlockKind::xor_);
    EXPECT_EQ(window.diagram().blocks[0].x, 176);
    EXPECT_EQ(window.diagram().blocks[0].y, 128);
    EXPECT_FALSE(editor.libraryDrag());
    EXPECT_TRUE(window.isWindowModified());

    editor.startSimulation(window.diagram());
    EXPECT_FALSE(send(QDragEnterEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {})));
    send(QDropEvent(at, Qt::CopyAction, data.get(), Qt::LeftButton, {}));
    EXPECT_EQ(window.diagram().blocks.size(), 1u);
    editor.stopSimulation();

    // Other data is no kind of ours.
    QMimeData text;
    text.setText("xor");
    EXPECT_FALSE(send(QDragEnterEvent(at, Qt::CopyAction, &text, Qt::LeftButton, {})));
}

// A plan of the given blocks, numbered 1, side by side.
Diagram plan(std::initializer_list<BlockKind> kinds) {
    testing::DiagramBuilder builder;
    double x = 0;
    for (BlockKind kind : kinds) builder.add(kind, 1, x += 80, 40);
    return builder.diagram();
}

TEST(ContentView, ANewDocumentIsAnEmptyUntitledWindowOfDefaultSize) {
    Shell shell;
    ContentView& window = *shell.controller.newDocument();
    EXPECT_EQ(window.size(), QSize(1380, 860));
    EXPECT_TRUE(window.diagram().blocks.empty());
    EXPECT_EQ(window.name(), "Unbenannt");
    EXPECT_FALSE(window.url());
    EXPECT_FALSE(window.diskWatch());
    EXPECT_EQ(window.windowTitle(), "Unbenannt[*] – 0 Blöcke");
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(window.placeholder().isVisibleTo(&window));
    EXPECT_TRUE(window.inspector().isVisibleTo(&window));
}

TEST(ContentView, DocumentNameIsTheFileNameWithoutItsLastExtension) {
    const std::pair<std::optional<std::filesystem::path>, std::string> cases[] = {
        {std::nullopt, "Unbenannt"},
        {"/plans/a.b.gatterbau", "a.b"},
        {"/plans/Lauflicht.json", "Lauflicht"},
        {"/plans/ohne", "ohne"},
        {"/plans/Tür & Tor.gatterbau", "Tür & Tor"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(documentName(file), name);
}

// A "[*]" in the file's name is part of the name, not the modified mark.
TEST(ContentView, TitleShowsTheFileNameAsItIs) {
    Shell shell;
    ContentView& window = *shell.controller.open(shell.write("a[*]b.gatterbau", GatterbauDocument::encode({})));
    ASSERT_TRUE(window.windowHandle());
    EXPECT_EQ(window.windowHandle()->title(), "a[*]b – 0 Blöcke");
}

// The documents of the command line: options are none, nor is what follows "--export" when
// too few paths for an export follow it (the program then starts as usual).
TEST(ContentView, DocumentArgumentsLeaveOptionsAndTheExportRequestOut) {
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"Gatterbau"}, {}},
        {{"Gatterbau", "/p/a.gatterbau", "b.json"}, {"/p/a.gatterbau", here + "/b.json"}},
        {{"Gatterbau", "--export", "/p/out.pdf"}, {}},
        {{"Gatterbau", "/p/a.gatterbau", "--export"}, {"/p/a.gatterbau"}},
        {{"Gatterbau", "-x", "/p/a.gatterbau"}, {"/p/a.gatterbau"}},
    };
    for (const auto& c : cases) EXPECT_EQ(documentArguments(c.arguments), c.files) << c.arguments.join(' ').toStdString();
}

// The subtitle counts function blocks only, and reads "Simulation" while one runs.
TEST(ContentView, SubtitleCountsFunctionBlocksAndShowsTheSimulation) {
    Shell shell;
    ContentView& window = *shell.controller.newDocument(plan({BlockKind::input, BlockKind::output, BlockKind::flag, BlockKind::high}));
    EXPECT_EQ(window.subtitle(), "0 Blöcke");
    window.setDiagram(Examples::runningLight());
    EXPECT_EQ(window.subtitle(), QString::fromStdString(numberText(ProgramInspector::functionBlockCount(window.diagram()))) + " Blöcke");
    EXPECT_NE(window.subtitle(), "0 Blöcke");
    EXPECT_FALSE(window.placeholder().isVisibleTo(&window));
    window.editor().startSimulation(window.diagram());
    EXPECT_EQ(window.subtitle(), "Simulation");
    EXPECT_EQ(window.windowTitle(), "Unbenannt[*] – Simulation");
    window.editor().stopSimulation();
    EXPECT_NE(window.subtitle(), "Simulation");
}

// A file opens once: a second open, under another spelling too, brings the same window back.
// Plain JSON opens like a plan file; anything else shows why and opens nothing.
TEST(ContentView, OpensEachFileOnceAndRefusesWhatIsNoPlan) {
    Shell shell;
    const std::string plan = GatterbauDocument::encode(Examples::stairwell());
    const auto file = shell.write("plan.gatterbau", plan);
    ContentView* first = shell.controller.open(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "plan");
    EXPECT_EQ(shell.controller.open(file.parent_path() / "." / "plan.gatterbau"), first);
    EXPECT_EQ(shell.controller.windows().size(), 1u);
    ContentView* json = shell.controller.open(shell.write("plan.json", plan));
    ASSERT_TRUE(json);
    EXPECT_TRUE(sameContent(json->diagram(), first->diagram()));
    EXPECT_TRUE(shell.dialogs.errors.empty());

    std::filesystem::create_directory(shell.file("ordner.gatterbau"));
    // A pipe no one writes to: reading it would wait for good.
    ASSERT_EQ(::mkfifo(shell.file("rohr.gatterbau").c_str(), 0600), 0);
    const std::filesystem::path refused[] = {shell.write("leer.gatterbau", "{}"), shell.write("text.gatterbau", "kein JSON"),
                                             shell.file("ordner.gatterbau"), shell.file("fehlt.gatterbau"),
                                             shell.file("rohr.gatterbau")};
    for (const auto& file : refused) {
        SCOPED_TRACE(file.filename().string());
        shell.dialogs.errors.clear();
        EXPECT_FALSE(shell.controller.open(file));
        ASSERT_EQ(shell.dialogs.errors.size(), 1u);
        EXPECT_EQ(shell.dialogs.errors[0].first, "„" + QString::fromStdString(file.filename().string()) + "“ kann nicht geöffnet werden.");
        EXPECT_FALSE(shell.dialogs.errors[0].second.isEmpty());
    }
    EXPECT_EQ(shell.controller.windows().size(), 2u);
}

// Each change is one undo step; undoing back to the saved plan clears the modified mark.
TEST(ContentView, UndoStepsThroughWholePlansAndFollowsTheSavedState) {
    Shell shell;
    ContentView& window = *shell.controller.newDocument();
    const Diagram one = plan({BlockKind::input});
    const Diagram two = plan({BlockKind::input, BlockKind::output});
    window.setDiagram(one);
    window.setDiagram(one);  // the same plan again: no step
    window.setDiagram(two);
    EXPECT_EQ(window.undoStack().count(), 2);
    EXPECT_TRUE(window.isWindowModified());
    window.undoStack().undo();
    EXPECT_TRUE(sameContent(window.diagram(), one));
    window.undoStack().undo();
    EXPECT_TRUE(window.diagram().blocks.empty());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(window.placeholder().isVisibleTo(&window));
    window.undoStack().redo();
    window.undoStack().redo();
    EXPECT_TRUE(sameContent(window.diagram(), two));
}

// Undo, redo and taking the file's plan over, by the disk watch or the save question, leave
// nothing selected that the plan no longer holds; the inspector counts what is left.
TEST(ContentView, PlansFromTheHistoryOrTheFileKeepOnlyWhatTheyHoldSelected) {
    testing::DiagramBuilder build;
    const Uuid in = build.add(BlockKind::input, 1, 40, 40);
    const Uuid gate = build.add(BlockKind::and_, 1, 160, 40);
    const Uuid out = build.add(BlockKind::output, 1, 280, 40);
    build.wire(in, 0, gate, 0);
    const Diagram base = build.diagram();
    const Uuid extra = build.add(BlockKind::input, 2, 40, 120);
    build.wire(gate, 0, out, 0);
    const Diagram grown = build.diagram();
    const auto selectGrown = [&](ContentView& window) {
        window.editor().setSelection({in, gate, extra});
        window.editor().setSelectedWire(grown.wires.back().id);
    };
    const auto trigger = [](ContentView& window, const char* item) {
        window.commands().action(QString::fromUtf8(item))->trigger();
    };
    const auto undo = [](Shell&, ContentView& window) { window.undoStack().undo(); };
    const auto fileHoldsBase = [&](Shell& shell, ContentView& window) {
        writeFileAtomically(*window.url(), encodeDiagram(base));
        shell.dialogs.changedAnswers = {Dialogs::ChangedOnDisk::takeOver};
    };

    struct Case {
        const char* name;
        Diagram file;                                      // what the window opens
        std::function<void(ContentView&)> select;          // edits, then selects
        std::function<void(Shell&, ContentView&)> change;  // brings a plan without some of it
        std::set<Uuid> kept;
        const char* count;  // the inspector's count; none where it shows the whole plan
    };
    const Case cases[] = {
        {"undo", base,
         [&](ContentView& window) {
             window.setDiagram(grown);
             selectGrown(window);
         },
         undo, {in, gate}, "2 Blöcke ausgewählt"},
        {"redo", grown,
         [&](ContentView& window) {
             window.setDiagram(base);
             window.undoStack().undo();
             selectGrown(window);
         },
         [](Shell&, ContentView& window) { window.undoStack().redo(); }, {in, gate}, "2 Blöcke ausgewählt"},
        {"disk watch's take-over", grown, selectGrown,
         [&](Shell& shell, ContentView& window) {
             fileHoldsBase(shell, window);
             testing::watchPass(window);
         },
         {in, gate}, "2 Blöcke ausgewählt"},
        {"save question's take-over", grown, selectGrown,
         [&](Shell& shell, ContentView& window) {
             fileHoldsBase(shell, window);
             EXPECT_FALSE(window.save());
         },
         {in, gate}, "2 Blöcke ausgewählt"},
        {"all selected, duplicated, undone", Examples::stairwell(),
         [&](ContentView& window) {
             trigger(window, "Alles auswählen");
             trigger(window, "Duplizieren");
         },
         undo, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        const std::filesystem::path path = shell.file("plan.gatterbau");
        saveDiagram(c.file, path);
        ContentView& window = *shell.controller.open(path);
        c.select(window);
        c.change(shell, window);
        EXPECT_EQ(window.editor().selection(), c.kept);
        EXPECT_FALSE(window.editor().selectedWire());
        if (!c.count) {
            EXPECT_TRUE(sameContent(window.diagram(), c.file));
            EXPECT_NE(window.inspector().programInspector(), nullptr);
            continue;
        }
        EXPECT_TRUE(sameContent(window.diagram(), base));
        const QWidget* placeholder = window.inspector().selectionPlaceholder();
        ASSERT_NE(placeholder, nullptr);
        QStringList texts;
        for (const QLabel* label : placeholder->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.count))) << texts.join(" | ").toStdString();
    }
}

// Saving an untitled plan gives the window its file, its name and a disk watch whose reference
// is the saved plan; a save that fails keeps the plan, the mark and the old file.
TEST(ContentView, SavingGivesTheFileAndAFailedSaveLosesNothing) {
    Shell shell;
    ContentView& window = *shell.controller.newDocument(Examples::latch());
    window.setDiagram(Examples::stairwell());
    shell.dialogs.saveAnswers.push_back(shell.file("a.b.gatterbau"));
    ASSERT_TRUE(window.save());
    EXPECT_EQ(shell.dialogs.saves.at(0).suggested, "Unbenannt.gatterbau");
    EXPECT_EQ(window.name(), "a.b");
    EXPECT_FALSE(window.isWindowModified());
    ASSERT_TRUE(window.diskWatch());
    EXPECT_TRUE(window.diskWatch()->watch().diskDate());
    EXPECT_TRUE(sameContent(loadDiagram(shell.file("a.b.gatterbau")), window.diagram()));

    const std::string saved = readFile(shell.file("a.b.gatterbau"));
    const Diagram edited = plan({BlockKind::and_});
    window.setDiagram(edited);
    shell.dialogs.saveAnswers.push_back(shell.file("a.b.gatterbau") / "unter einer Datei.gatterbau");
    EXPECT_FALSE(window.saveAs());
    EXPECT_EQ(shell.dialogs.errors.size(), 1u);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(sameContent(window.diagram(), edited));
    EXPECT_EQ(readFile(shell.file("a.b.gatterbau")), saved);
    EXPECT_EQ(window.name(), "a.b");
}

// Closing asks only about unsaved changes; cancel keeps the window, and a closed window's
// simulation stops while another window's goes on.
TEST(ContentView, ClosingAsksAboutChangesAndStopsOnlyItsOwnSimulation) {
    Shell shell;
    QPointer<ContentView> first = shell.controller.newDocument(Examples::stairwell());
    QPointer<ContentView> second = shell.controller.newDocument(Examples::stairwell());
    first->editor().startSimulation(first->diagram());
    second->editor().startSimulation(second->diagram());
    EXPECT_TRUE(first->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(shell.dialogs.unsavedAsked.empty());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->editor().simulating());
    second->editor().stopSimulation();

    second->setDiagram(Examples::latch());
    shell.dialogs.unsavedAnswers = {Dialogs::Unsaved::cancel, Dialogs::Unsaved::discard};
    EXPECT_FALSE(second->close());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->close());
    EXPECT_EQ(shell.dialogs.unsavedAsked, (std::vector<QString>{"Unbenannt", "Unbenannt"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shell.controller.windows().empty());
}

}  // namespace
}  // namespace gatterbau
