// Which places of the canvas a new simulated frame must repaint, from the looks of the blocks
// and wires before and after it.
#include <gtest/gtest.h>

#include <QRegion>

#include <optional>
#include <vector>

#include "canvas/live_frame.hpp"
#include "model/geo.hpp"
#include "router/router.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using canvas::BlockLook;
using canvas::LiveLooks;
using canvas::WireLook;

// An on-delay (whose footer shows "T …" without a live text) at (96, 96) wired to Q1 at
// (400, 96), routed.
struct Plan {
    Plan() {
        testing::DiagramBuilder b;
        timer = b.add(BlockKind::onDelay, 1, 96, 96);
        lamp = b.add(BlockKind::output, 1, 400, 96);
        b.wire(timer, 0, lamp, 0);
        diagram = b.diagram();
        // The routes are computed once here, so the cases compare looks over the same geometry.
        routes = Router::route(diagram, {}, Size{});
    }
    // The looks run parallel to the diagram: blocks[0] is the timer, blocks[1] the lamp and
    // wires[0] the wire between them. The cases below change entries by these indices, so the
    // order has to follow the add calls in the constructor.
    LiveLooks quiet() const {
        LiveLooks looks;
        looks.blocks = {BlockLook{false, std::string("Ta 0,00 s"), "0000"}, BlockLook{false, std::nullopt, "0"}};
        looks.wires = {WireLook{}};
        return looks;
    }
    QRectF frame(const Uuid& id) const { const Rect f = Geo::frame(*diagram.block(id)); return {f.x, f.y, f.width, f.height}; }

    Uuid timer, lamp;
    Diagram diagram;
    Router::Result routes;
    EditorModel editor;
};

// toAlignedRect rounds outwards to whole pixels, and the region unites the areas, so a frame
// counts as covered even when several rectangles cover it only together.
QRegion regionOf(const std::vector<QRectF>& areas) {
    QRegion region;
    for (const QRectF& area : areas) region += area.toAlignedRect();
    return region;
}

TEST(LiveFrame, OnlyWhatLooksDifferentIsRepainted) {
    Plan plan;
    const LiveLooks before = plan.quiet();
    const QRectF timer = plan.frame(plan.timer);
    const QRectF lamp = plan.frame(plan.lamp);
    const QPoint footer = QPointF(timer.left() + 4, timer.bottom() + Geo::footerOffset - Geo::textHeight / 2).toPoint();

    // The two figure flags ask whether the whole frame is repainted, the footer and wire flags
    // only whether one sample point is.
    struct Case {
        const char* what;
        void (*change)(LiveLooks&);
        bool timerFigure, footerLine, lampFigure, wireMiddle;
    };
    const Case cases[] = {
        {"nothing", [](LiveLooks&) {}, false, false, false, false},
        {"the live text alone", [](LiveLooks& l) { l.blocks[0].live = "Ta 0,01 s"; }, false, true, false, false},
        {"the live text gone, the summary back", [](LiveLooks& l) { l.blocks[0].live.reset(); }, false, true, false, false},
        {"the lamp lit", [](LiveLooks& l) { l.blocks[1].lit = true; }, false, false, true, false},
        {"an input stub lit", [](LiveLooks& l) { l.blocks[0].pins = "1000"; }, true, true, false, false},
        {"the wire lit", [](LiveLooks& l) { l.wires[0].state = WireLook::State::lit; }, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveLooks after = before;
        c.change(after);
        // A value is required even when nothing changed; an empty optional is kept for looks that
        // cannot be compared.
        const std::optional<std::vector<QRectF>> areas = canvas::changedAreas(plan.diagram, plan.routes, plan.editor, before, after);
        ASSERT_TRUE(areas.has_value());
        const QRegion region = regionOf(*areas);
        // The subtraction leaves the part of the frame that no area covers, so it is empty only
        // when the frame is repainted in full. Where false is expected, an area may still overlap
        // the frame in part.
        EXPECT_EQ((QRegion(timer.toAlignedRect()) - region).isEmpty(), c.timerFigure);
        EXPECT_EQ(region.contains(footer), c.footerLine);
        EXPECT_EQ((QRegion(lamp.toAlignedRect()) - region).isEmpty(), c.lampFigure);
        // Both blocks stand at y 96; the sample point lies half way across the gap between them,
        // at the height of the timer's centre.
        EXPECT_EQ(region.contains(QPointF((timer.right() + lamp.left()) / 2, timer.center().y()).toPoint()), c.wireMiddle);
    }
}

// Looks of another diagram (a block added or removed since) cannot be compared.
TEST(LiveFrame, LooksOfAnotherDiagramAreNotCompared) {
    Plan plan;
    // One block look against two in the diagram. It is passed once as the earlier and once as the
    // later looks, because a mismatch on either side must be refused.
    LiveLooks fewer = plan.quiet();
    fewer.blocks.pop_back();
    EXPECT_FALSE(canvas::changedAreas(plan.diagram, plan.routes, plan.editor, fewer, plan.quiet()).has_value());
    EXPECT_FALSE(canvas::changedAreas(plan.diagram, plan.routes, plan.editor, plan.quiet(), fewer).has_value());
}

}  // namespace
}  // namespace gatterbau
