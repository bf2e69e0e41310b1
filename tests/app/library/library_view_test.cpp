// The block library: the filter, the row texts and tiles, where a double-click and a drop put a
// kind, the palette while simulating, and where the drag preview snaps over the canvas.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>
#include <QVariantAnimation>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "support/held_diagram.hpp"
#include "library/drag_ghost.hpp"
#include "library/library_view.hpp"
#include "model/geo.hpp"
#include "support/colour_test.hpp"
#include "support/diagram_builder.hpp"
#include "theme/theme.hpp"

namespace gatterbau {
namespace {

using library::Section;
using testing::DiagramBuilder;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class LibraryTest : public testing::HeldView<LibraryView> {
protected:
    void open(Diagram plan = {}) { show(std::move(plan), QSize(260, 2400)); }  // every row on screen
    void doubleClick(BlockKind kind) {
        const QRect row = view->list().visualRect(view->indexOf(kind));
        ASSERT_FALSE(row.isEmpty());
        // An item view reports a double-click only on the row its press hit.
        QTest::mouseClick(view->list().viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(view->list().viewport(), Qt::LeftButton, {}, row.center());
    }
    QPointF centreOf(const Block& block) {
        const Rect frame = Geo::frame(block);
        return {frame.midX(), frame.midY()};
    }

    // What the view draws (QWidget::grab) and what reached the window on screen: Qt repaints
    // some children past an ancestor's effect, so the two can differ.
    std::array<QImage, 2> shown() {
        // The pending repaints reach the window; the platform may hold a flush back for a frame.
        const auto drawn = [this] { return view->grab().toImage(); };
        const auto onScreen = [this] { return view->screen()->grabWindow(view->winId()).toImage(); };
        QCoreApplication::processEvents();
        // The tests compare the two; one that never agrees fails there.
        [[maybe_unused]] const bool flushed = QTest::qWaitFor([&] { return onScreen() == drawn(); }, 250);
        return {drawn(), onScreen()};
    }
    void endFade() {
        QVariantAnimation& fade = view->fade();
        fade.setCurrentTime(fade.duration());
        ASSERT_EQ(fade.state(), QAbstractAnimation::Stopped);
    }

    // The luminance of a row title's strongest ink (the pixel farthest from the ground) and of
    // the ground at the row's free right end.
    struct Look {
        double ink = 0;
        double ground = 0;
    };
    static double luminance(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }
    Look titleLook(const QImage& image, const QModelIndex& row) {
        const QRect r = view->list().visualRect(row);
        const QPoint at = view->list().viewport()->mapTo(view.get(), r.topLeft());
        const QRect title(at.x() + 52, at.y(), r.width() - 56, r.height());  // right of the tile
        return strongest(image, title, image.pixelColor(title.right(), title.center().y()));
    }
    static Look strongest(const QImage& image, const QRect& area, const QColor& ground) {
        Look look{luminance(ground), luminance(ground)};
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const double l = luminance(image.pixelColor(x, y));
                if (std::abs(l - look.ground) > std::abs(look.ink - look.ground)) look.ink = l;
            }
        return look;
    }
    // How far the ink moved from where it was while editing towards the ground: 0 not at all,
    // 1 all the way.
    static double towardsGround(Look editing, Look now) {
        return (now.ink - editing.ink) / (editing.ground - editing.ink);
    }
};

TEST_F(LibraryTest, TheQueryFiltersByTitleOrPrefixIgnoringCase) {
    open();
    // Empty: all six sections with every kind in catalogue order.
    std::vector<Section> all = library::filterKinds("");
    ASSERT_EQ(all.size(), 6u);
    std::vector<BlockKind> listed;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].category, allCategories()[i]);
        listed.insert(listed.end(), all[i].kinds.begin(), all[i].kinds.end());
    }
    EXPECT_EQ(listed, std::vector<BlockKind>(allBlockKinds().begin(), allBlockKinds().end()));

    const std::vector<Section> outputs = {
        {Category::connectors,
         {BlockKind::output, BlockKind::analogOutput, BlockKind::netOutput, BlockKind::netAnalogOutput}}};
    const std::vector<Section> delays = {
        {Category::timers, {BlockKind::onDelay, BlockKind::offDelay, BlockKind::onOffDelay, BlockKind::retentiveOnDelay}}};
    struct Case {
        QString query;
        std::vector<Section> expected;
    };
    const Case cases[] = {
        {"", all},
        {"q", outputs},   // prefixes Q, AQ, NQ, NAQ only
        {"Q", outputs},
        {"verzögerung", delays},
        {"VERZÖGERUNG", delays},  // beyond ASCII, too
        {"nai", {{Category::connectors, {BlockKind::netAnalogInput}}}},
        {"qqxz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(library::filterKinds(c.query), c.expected);
        view->setQuery(c.query);
        EXPECT_EQ(view->shownSections(), c.expected);
    }
    // Nothing passes: not even a section header stays.
    view->setQuery("qqxz");
    for (int s = 0; s < view->list().model()->rowCount(); ++s) EXPECT_TRUE(view->list().isRowHidden(s, {}));
}

TEST(LibraryRow, SubtitlesSymbolSizesAndTooltips) {
    struct Case {
        BlockKind kind;
        QString subtitle;
        int symbolSize;
    };
    const Case cases[] = {
        {BlockKind::input, "I1 … I24", 11},
        {BlockKind::analogInput, "AI1 … AI8", 11},
        {BlockKind::cursorKey, "C▲ C► C▼ C◄", 11},
        {BlockKind::shiftBit, "S1.1 … S4.8", 11},
        {BlockKind::netAnalogOutput, "NAQ1 … NAQ16", 9},
        {BlockKind::netInput, "NI1 … NI64", 11},
        {BlockKind::high, "", 11},  // no numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        EXPECT_EQ(library::subtitle(c.kind), c.subtitle);
        EXPECT_EQ(library::symbolPixelSize(info(c.kind).symbol), c.symbolSize);
    }
    EXPECT_EQ(library::subtitle(BlockKind::and_), "");
    EXPECT_EQ(library::symbolPixelSize("≥1"), 11);  // characters, not bytes
    // The tooltip shows every help text as it is, whatever markup it holds.
    for (BlockKind kind : allBlockKinds()) {
        QTextDocument shown;
        shown.setHtml(library::tooltip(kind));
        EXPECT_EQ(shown.toPlainText().toStdString(), info(kind).help) << rawValue(kind);
    }
}

TEST(LibraryRow, TilesAreFilledByTheKindsFamily) {
    const Theme::LightScope light;
    struct Case {
        BlockKind kind;
        DynColor fill;
    };
    for (const Case& c : {Case{BlockKind::input, Theme::connectorIn}, Case{BlockKind::flag, Theme::connectorOut},
                          Case{BlockKind::onDelay, Theme::body}}) {
        QImage image(34, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        {
            QPainter p(&image);
            library::paintTile(p, QRectF(0, 0, 34, 24), c.kind);
        }
        EXPECT_EQ(image.pixelColor(4, 12), c.fill.in(Appearance::light)) << rawValue(c.kind);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));  // the rounded corner stays clear
        int marked = 0;  // the symbol or pictogram
        for (int y = 6; y < 18; ++y)
            for (int x = 9; x < 25; ++x) marked += image.pixelColor(x, y) != c.fill.in(Appearance::light);
        EXPECT_GT(marked, 8) << rawValue(c.kind);
    }
}

TEST(LibraryPlacement, DefaultPositionsByColumnBelowEverything) {
    DiagramBuilder placed;
    placed.add(BlockKind::input, 1, 16, 16);
    placed.add(BlockKind::onDelay, 1, 200, 176);  // 64 x 40: bottom 216
    DiagramBuilder lost;
    lost.add(BlockKind::input, 1, 16, nan);
    lost.add(BlockKind::output, 1, 16, inf);
    DiagramBuilder mixed = lost;
    mixed.add(BlockKind::xor_, 1, 0, 100);  // 48 x 40: bottom 140
    struct Case {
        BlockKind kind;
        Diagram diagram;
        QPointF expected;
    };
    const Case cases[] = {
        {BlockKind::input, {}, {80, 120}},
        {BlockKind::output, {}, {560, 120}},
        {BlockKind::open, {}, {560, 120}},
        {BlockKind::and_, {}, {300, 120}},
        {BlockKind::high, placed.diagram(), {80, 264}},
        {BlockKind::and_, placed.diagram(), {300, 264}},
        {BlockKind::flag, placed.diagram(), {560, 264}},
        // Blocks that lie nowhere are below nothing.
        {BlockKind::and_, lost.diagram(), {300, 88}},
        {BlockKind::and_, mixed.diagram(), {300, 188}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " among " + std::to_string(c.diagram.blocks.size()));
        EXPECT_EQ(library::defaultPosition(c.kind, c.diagram), c.expected);
    }
}

TEST_F(LibraryTest, DoubleClickAddsTheKindAtItsDefaultPositionSelected) {
    open();
    doubleClick(BlockKind::input);
    ASSERT_EQ(diagram.blocks.size(), 1u);
    const Block first = diagram.blocks[0];
    EXPECT_EQ(first.kind, BlockKind::input);
    // Centred on (80, 120) before the snap: 48 x 24 gives (56, 108), snapped (56, 112).
    EXPECT_EQ(first.x, 56);
    EXPECT_EQ(first.y, 112);
    EXPECT_EQ(editor.selection(), std::set<Uuid>{first.id});

    doubleClick(BlockKind::xor_);
    ASSERT_EQ(diagram.blocks.size(), 2u);
    ASSERT_EQ(Geo::size(BlockKind::xor_).height, 40);
    // (300, 136 + 48) less half of 48 x 40, snapped.
    EXPECT_EQ(diagram.blocks[1].x, Geo::snap(300 - 24));
    EXPECT_EQ(diagram.blocks[1].y, Geo::snap(184 - 20));
    EXPECT_EQ(editor.selection(), std::set<Uuid>{diagram.blocks[1].id});
    EXPECT_EQ(writes, 2);
}

TEST_F(LibraryTest, WhileSimulatingThePaletteFadesToDimAndAddsNothing) {
    open();
    const QModelIndex row = view->indexOf(BlockKind::input);
    const QRect field = view->searchField().geometry();
    const auto editing = shown();
    editor.startSimulation(diagram);
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(view->searchField().isEnabled());
    view->fade().pause();
    view->fade().setCurrentTime(LibraryView::fadeMilliseconds / 2);
    const auto half = shown();
    endFade();
    const auto dimmed = shown();
    for (std::size_t i = 0; i < editing.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "drawn" : "on screen");
        const Look before = titleLook(editing[i], row);
        ASSERT_GT(std::abs(before.ground - before.ink), 0.5);
        // Easing out: half the time has done most, not all, of the change.
        EXPECT_GT(towardsGround(before, titleLook(half[i], row)), 0.6 * 0.45);
        EXPECT_LT(towardsGround(before, titleLook(half[i], row)), 0.43);
        // At opacity 0.55 the ink lies 45 % of the way towards the ground, which stays.
        const Look after = titleLook(dimmed[i], row);
        EXPECT_NEAR(towardsGround(before, after), 0.45, 0.05);
        EXPECT_NEAR(after.ground, before.ground, 0.01);
        // The search field fades with the rows.
        const QColor ground = editing[i].pixelColor(field.left() - 3, field.center().y());
        const Look fieldBefore = strongest(editing[i], field, ground);
        const Look fieldAfter = strongest(dimmed[i], field, ground);
        EXPECT_LT(std::abs(fieldAfter.ink - fieldAfter.ground), 0.6 * std::abs(fieldBefore.ink - fieldBefore.ground));
    }

    doubleClick(BlockKind::input);
    view->insert(BlockKind::input);
    editor.canvasViewport = QRectF(0, 0, 800, 600);
    view->drop(BlockKind::input, QPointF(100, 100));
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(diagram.blocks.empty());

    // Back to full ink once the simulation ends (the search field may have lost its focus).
    const QRect list = view->list().geometry();
    editor.stopSimulation();
    EXPECT_TRUE(view->isEnabled());
    endFade();
    const auto back = shown();
    for (std::size_t i = 0; i < editing.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "drawn" : "on screen");
        EXPECT_EQ(back[i].copy(list), editing[i].copy(list));
    }
    doubleClick(BlockKind::input);
    EXPECT_EQ(diagram.blocks.size(), 1u);
}

TEST_F(LibraryTest, RowsAddedShownOrRestyledWhileSimulatingAreDimToo) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x20, 0x24));
    dark.setColor(QPalette::Base, QColor(0x26, 0x29, 0x2E));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE8, 0xEB));
    dark.setColor(QPalette::WindowText, QColor(0xE6, 0xE8, 0xEB));
    const QPalette darkScheme = testing::darkPalette();
    struct Case {
        const char* change;
        const QPalette& palette;  // before the simulation and after the change
        // Changes the list while the window simulates; returns the row to look at, which shows
        // the input kind.
        std::function<QModelIndex(LibraryView&)> apply;
    };
    const Case cases[] = {
        {"a row added", light,
         [](LibraryView& v) {
             QAbstractItemModel& model = *v.list().model();
             const QModelIndex section = v.indexOf(BlockKind::input).parent();
             model.insertRow(0, section);
             const QModelIndex added = model.index(0, 0, section);
             model.setItemData(added, model.itemData(model.index(1, 0, section)));
             return added;
         }},
        {"rows hidden and shown by the query", light,
         [](LibraryView& v) {
             v.setQuery("qqxz");
             v.setQuery("ein");
             return v.indexOf(BlockKind::input);
         }},
        {"the appearance switched to dark", dark,
         [&dark](LibraryView& v) {
             QApplication::setPalette(dark);
             return v.indexOf(BlockKind::input);
         }},
        {"a desktop theme switched to its dark scheme: palette, then theme change", darkScheme,
         [&darkScheme](LibraryView& v) {
             QApplication::setPalette(darkScheme);
             QEvent changed(QEvent::ThemeChange);
             QCoreApplication::sendEvent(v.window(), &changed);
             return v.indexOf(BlockKind::input);
         }},
        {"to dark and back to light", light,
         [&](LibraryView& v) {
             QApplication::setPalette(darkScheme);
             QCoreApplication::processEvents();
             QApplication::setPalette(light);
             return v.indexOf(BlockKind::input);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const testing::PaletteGuard guard;
        QApplication::setPalette(c.palette);
        open();
        const auto editing = shown();
        std::array<Look, 2> before;
        for (std::size_t i = 0; i < editing.size(); ++i) before[i] = titleLook(editing[i], view->indexOf(BlockKind::input));
        QApplication::setPalette(light);
        editor.startSimulation(diagram);
        endFade();
        const QModelIndex row = c.apply(*view);
        const auto dimmed = shown();
        for (std::size_t i = 0; i < dimmed.size(); ++i) {
            SCOPED_TRACE(i == 0 ? "drawn" : "on screen");
            EXPECT_NEAR(towardsGround(before[i], titleLook(dimmed[i], row)), 0.45, 0.05);
        }
        editor.stopSimulation();
    }
}

TEST_F(LibraryTest, ADropOverTheCanvasAddsAtTheDiagramPointElseNothing) {
    open();
    editor.setZoom(2);
    editor.canvasViewport = QRectF(150, 50, 800, 600);
    editor.canvasOrigin = QPointF(200, 100);
    editor.setLibraryDrag(LibraryDrag{BlockKind::and_, QPointF(400, 300)});
    view->drop(BlockKind::and_, QPointF(400, 300));
    ASSERT_EQ(diagram.blocks.size(), 1u);
    const QPointF centre = centreOf(diagram.blocks[0]);
    EXPECT_LE(std::abs(centre.x() - 100), Geo::grid / 2);
    EXPECT_LE(std::abs(centre.y() - 100), Geo::grid / 2);
    EXPECT_FALSE(editor.libraryDrag());

    // Over the palette (left of the canvas), and on the canvas's right edge: nothing.
    for (QPointF outside : {QPointF(100, 300), QPointF(950, 300), QPointF(400, 650)}) {
        editor.setLibraryDrag(LibraryDrag{BlockKind::and_, outside});
        view->drop(BlockKind::and_, outside);
        EXPECT_FALSE(editor.libraryDrag());
    }
    EXPECT_EQ(writes, 1);
}

TEST(LibraryPlacement, DropPointsAndUnusableZooms) {
    const QRectF viewport(150, 50, 800, 600);
    const QPointF origin(200, 100);
    struct Case {
        QPointF window;
        double zoom;
        std::optional<QPointF> expected;
    };
    const Case cases[] = {
        {{400, 300}, 2, QPointF(100, 100)},
        {{400, 300}, 0.5, QPointF(400, 400)},
        {{150, 50}, 1, QPointF(-50, -50)},  // left and top edges belong to the canvas
        {{950, 300}, 1, std::nullopt},      // right and bottom edges do not
        {{400, 650}, 1, std::nullopt},
        {{nan, 300}, 1, std::nullopt},
        {{400, 300}, 0, std::nullopt},
        {{400, 300}, -1, std::nullopt},
        {{400, 300}, nan, std::nullopt},
        {{400, 300}, inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.x()) + ", " + std::to_string(c.zoom));
        EXPECT_EQ(library::dropPoint(c.window, viewport, origin, c.zoom), c.expected);
    }
}

TEST(DragGhost, SnapsToTheGridOverTheCanvasOnly) {
    const QRectF viewport(100, 50, 800, 600);
    struct Case {
        BlockKind kind;
        QPointF location;
        QPointF origin;
        double zoom;
        std::optional<QPointF> topLeft;  // diagram coordinates
        std::optional<QPointF> centre;   // window coordinates
    };
    const Case cases[] = {
        // 48 x 24 at (181, 87): C = (81, 37), (57, 25) / 8 = (7.125, 3.125).
        {BlockKind::input, {181, 87}, {100, 50}, 1, QPointF(56, 24), QPointF(180, 86)},
        // Halves go away from zero: (C - half size) / 8 = (-0.5, -0.5) and (0.5, 0.5).
        {BlockKind::input, {120, 58}, {100, 50}, 1, QPointF(-8, -8), QPointF(116, 54)},
        {BlockKind::input, {128, 66}, {100, 50}, 1, QPointF(8, 8), QPointF(132, 70)},
        // Scrolled and at zoom 2: C = (150, 100); a 48 x 40 gate.
        {BlockKind::xor_, {200, 250}, {-100, 50}, 2, QPointF(128, 80), QPointF(204, 250)},
        // On the canvas's right edge: no snapped preview, though a position exists.
        {BlockKind::input, {900, 87}, {100, 50}, 1, QPointF(776, 24), std::nullopt},
        {BlockKind::input, {181, 87}, {100, 50}, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.location.x()) + ", " + std::to_string(c.location.y()));
        EXPECT_EQ(library::snappedTopLeft(c.kind, c.location, c.origin, c.zoom), c.topLeft);
        EXPECT_EQ(library::canvasGhostCentre(c.kind, c.location, viewport, c.origin, c.zoom), c.centre);
    }
}

TEST(DragGhost, TheDragCarriesTheKindAndAPictureCentredOnTheBlock) {
    for (BlockKind kind : {BlockKind::input, BlockKind::messageText}) {
        const std::unique_ptr<QMimeData> data = library::kindMimeData(kind);
        EXPECT_EQ(library::kindFromMime(data.get()), kind);
        const QPixmap picture = library::ghostPixmap(kind, 2);
        const Size size = Geo::size(kind);
        // Enlarged by 1.08 with room for the shadow all round; the block in the middle.
        EXPECT_GT(picture.width() / 2.0, size.width * 1.08);
        EXPECT_GT(picture.height() / 2.0, size.height * 1.08);
        const QImage image = picture.toImage();
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2 - 2);
        EXPECT_GT(middle.alphaF(), 0.5);
        EXPECT_LT(middle.alphaF(), 0.9);  // the whole picture at 80 %
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
    QMimeData other;
    other.setData(library::kindMimeType, "nand_");
    EXPECT_EQ(library::kindFromMime(&other), std::nullopt);
    other.setText("and");
    EXPECT_EQ(library::kindFromMime(nullptr), std::nullopt);
}

}  // namespace
}  // namespace gatterbau
