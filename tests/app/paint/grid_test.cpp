/*
 * Checks where paintGrid puts lines and dots, that they end with the canvas, and that they keep to
 * the visible rectangle. Each test paints into a fresh image, then samples single points or counts
 * ink where none may be.
 */
#include "paint/grid.hpp"

#include <gtest/gtest.h>

#include "app/paint/paint_fixture.hpp"

namespace gatterbau::testing {
namespace {

class GridTest : public PaintTest {};

TEST_F(GridTest, LinesAndDotsStopBeforeTheCanvasEdge) {
    // A canvas 300 wide: lines at 0, 128 and 256, dots up to 288.
    render(QRectF(0, 0, 400, 400), [](QPainter& p) { paint::paintGrid(p, QSizeF(300, 300), QRectF(0, 0, 400, 400)); });
    EXPECT_TRUE(near(at(256, 60), colors.majorLine, 4));
    EXPECT_TRUE(near(at(60, 256), colors.majorLine, 4));
    EXPECT_TRUE(near(at(320, 60), colors.paper, 2));
    EXPECT_TRUE(near(at(288, 288), colors.dot, 12));
    EXPECT_TRUE(near(at(16, 16), colors.dot, 12));
    EXPECT_TRUE(near(at(24, 24), colors.paper, 2));
    EXPECT_EQ(count(QRectF(301, 0, 99, 400), colors.dot, 12), 0);
    EXPECT_EQ(count(QRectF(0, 301, 400, 99), colors.majorLine, 4), 0);
}

TEST_F(GridTest, DrawsOnlyTheVisibleRectangle) {
    render(QRectF(0, 0, 400, 400), [](QPainter& p) { paint::paintGrid(p, QSizeF(2000, 2000), QRectF(100, 100, 100, 100)); });
    EXPECT_TRUE(near(at(160, 160), colors.dot, 12));
    EXPECT_TRUE(near(at(128, 150), colors.majorLine, 4));
    // The empty bands begin 2 points outside the visible 100 to 200, which allows for the
    // thickness of a line or dot on its edge.
    EXPECT_EQ(inked(QRectF(0, 0, 98, 400)), 0);
    EXPECT_EQ(inked(QRectF(202, 0, 198, 400)), 0);
    EXPECT_EQ(inked(QRectF(0, 202, 400, 198)), 0);
}

TEST_F(GridTest, FarAwayOrEmptyCanvasesDrawNothingAndReturn) {
    render(QRectF(0, 0, 40, 40), [](QPainter& p) {
        paint::paintGrid(p, QSizeF(0, 0), QRectF(0, 0, 40, 40));
        // At 1e300 adding a grid step leaves a double unchanged, so a loop that counts up that way
        // would never end.
        paint::paintGrid(p, QSizeF(1e300, 1e300), QRectF(1e300, 1e300, 100, 100));
        paint::paintGrid(p, QSizeF(300, 300), QRectF(-500, -500, 100, 100));
    });
    EXPECT_EQ(inked(QRectF(0, 0, 40, 40)), 0);
}

}  // namespace
}  // namespace gatterbau::testing
