// The document window offscreen: its columns and overlays, undo, saving, closing, and the
// views working together through it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "library/drag_ghost.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "support/fake_dialogs.hpp"
#include "support/held_diagram.hpp"
#include "model/document_file.hpp"
#include "model/geo.hpp"
#include "support/diagram_builder.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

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
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "fremd.gatterbau";
    writeFileAtomically(file, kHostileFile);
    FakeDialogs dialogs;
    DocumentController controller(dialogs);
    ContentView& window = *controller.open(file);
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
    FakeDialogs dialogs;
    DocumentController controller(dialogs);
    ContentView& window = *controller.newDocument();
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
        window.canvas().paintContent(p);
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

}  // namespace
}  // namespace gatterbau
