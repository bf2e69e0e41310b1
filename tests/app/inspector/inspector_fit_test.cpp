// The inspector fits its column: at the column's narrowest and preferred widths no block kind's
// content is wider than the visible area, editing or simulating, so nothing is cut at the
// trailing edge, no horizontal scroll bar appears, and wrapped text keeps all its lines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "examples/examples.hpp"
#include "inspector/block_inspector.hpp"
#include "inspector/inspector_view.hpp"
#include "inspector/live_section.hpp"
#include "inspector/program_inspector.hpp"
#include "inspector/trend_chart.hpp"
#include "model/catalog.hpp"
#include "support/held_diagram.hpp"

namespace gatterbau {
namespace {

// The inspector column's narrowest and preferred widths in the window, and about its height in
// a window of the default size (so that long contents scroll and the scroll bar takes width).
constexpr int kColumnWidths[] = {270, 310};
constexpr int kColumnHeight = 780;

enum class Mode { editing, linked, simulating };

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::editing: return "editing";
    case Mode::linked: return "every numeric parameter referenced";
    case Mode::simulating: return "simulating";
    }
    return "";
}

// Example 4 (the PI controller) and one block of every kind, so link menus and block pickers
// have entries; in `linked` mode every numeric parameter takes another block's actual value.
Diagram everyKind(Mode mode) {
    Diagram plan = Examples::pi();
    std::int64_t number = 100;
    for (const BlockKind kind : allBlockKinds()) {
        Block block(kind, 0, 0, info(kind).prefix ? 1 : number++);
        if (mode == Mode::linked) {
            for (const ParamSpec& spec : info(kind).params) {
                if (spec.type.kind == ParamType::Case::number || spec.type.kind == ParamType::Case::time)
                    block.refs[spec.key] = 999;
            }
        }
        plan.blocks.push_back(std::move(block));
    }
    return plan;
}

class InspectorFitTest : public testing::HeldView<InspectorView> {
protected:
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // The scroll area's content is no wider than what it shows, and neither is any widget in it.
    static void expectFits(const QScrollArea& area, const std::string& what) {
        SCOPED_TRACE(what);
        const QWidget* viewport = area.viewport();
        const QWidget* content = area.widget();
        ASSERT_NE(content, nullptr);
        EXPECT_LE(content->width(), viewport->width());
        EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
        for (const QWidget* child : content->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(content) || child->isWindow()) continue;
            const int left = child->mapTo(viewport, QPoint(0, 0)).x();
            EXPECT_GE(left, 0) << child->metaObject()->className();
            EXPECT_LE(left + child->width(), viewport->width()) << child->metaObject()->className();
            // Text wrapped to the width also gets the height its lines need.
            if (child->hasHeightForWidth() && !child->layout()) {
                EXPECT_GE(child->height(), child->heightForWidth(child->width())) << child->metaObject()->className();
            }
        }
    }
};

TEST_F(InspectorFitTest, EveryBlockKindFitsTheColumn) {
    for (const int width : kColumnWidths) {
        for (const Mode mode : {Mode::editing, Mode::linked, Mode::simulating}) {
            const std::string where = std::to_string(width) + " wide, " + modeName(mode);
            show(everyKind(mode), QSize(width, kColumnHeight));
            settle();
            ASSERT_NE(view->programInspector(), nullptr);
            expectFits(*view->programInspector(), where + ", program");
            if (mode == Mode::simulating) editor.startSimulation(diagram);
            for (const Block& block : diagram.blocks) {
                editor.setSelection({block.id});
                // Enough cycles for the PI controller's trend to hold several samples.
                if (mode == Mode::simulating)
                    for (int i = 0; i < 20; ++i) editor.tick(0.05);
                settle();
                BlockInspector* inspector = view->blockInspector();
                ASSERT_NE(inspector, nullptr);
                expectFits(*inspector, where + ", " + block.label() + " " + info(block.kind).title);
                if (mode == Mode::simulating && block.kind == BlockKind::piController) {
                    const LiveSection* live = inspector->liveSection();
                    ASSERT_NE(live, nullptr);
                    EXPECT_TRUE(live->chartShown());
                    // As wide as its section, less the section's own margins.
                    EXPECT_GE(live->chart()->width(), live->contentsRect().width() - 40) << where;
                }
            }
            if (editor.simulating()) editor.stopSimulation();
            editor.setSelection({});
        }
    }
}

}  // namespace
}  // namespace gatterbau
