// The window's editor model: change signals, moving, deleting, adding, hit tests, route cache.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "editor/editor_model.hpp"
#include "model/geo.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using namespace std::chrono_literals;
using testing::DiagramBuilder;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EditorModelFields, StartWithTheirInitialValues) {
    EditorModel model;
    EXPECT_TRUE(model.selection().empty());
    EXPECT_FALSE(model.selectedWire());
    EXPECT_EQ(model.zoom(), 1.0);
    EXPECT_EQ(model.dragOffset(), QSizeF(0, 0));
    EXPECT_FALSE(model.pendingWire() || model.marquee() || model.hoverPin() || model.libraryDrag());
    EXPECT_TRUE(model.showInspector());
    EXPECT_FALSE(model.showLogo() || model.showOnline() || model.showTruthTable());
    EXPECT_FALSE(model.simulating() || model.running());
    EXPECT_EQ(model.speed(), 1.0);
    EXPECT_EQ(model.frame(), 0);
    EXPECT_EQ(model.simCore(), nullptr);
    EXPECT_EQ(model.loop(), nullptr);
    EXPECT_FALSE(model.routeKey());
    EXPECT_EQ(model.routeCache(), Router::Result());
}

// Assigning the value a field holds is silent; a change, however small, signals. The tuple
// fields have no equality and signal every time.
TEST(EditorModelFields, SignalOnlyWhenTheValueChanged) {
    const Uuid a = Uuid::random();
    const PinHit hit{PinRef(a, 0), true};
    struct Case {
        const char* name;
        void (EditorModel::*signal)();
        std::function<void(EditorModel&)> first;   // signals (a change from the initial value)
        std::function<void(EditorModel&)> second;  // the assignment whose signal is checked
        bool notifies;
    };
    const Case cases[] = {
        {"same selection", &EditorModel::selectionChanged, [&](EditorModel& m) { m.setSelection({a}); },
         [&](EditorModel& m) { m.setSelection({a}); }, false},
        {"other selection", &EditorModel::selectionChanged, [&](EditorModel& m) { m.setSelection({a}); },
         [&](EditorModel& m) { m.setSelection({}); }, true},
        {"same wire", &EditorModel::selectedWireChanged, [&](EditorModel& m) { m.setSelectedWire(a); },
         [&](EditorModel& m) { m.setSelectedWire(a); }, false},
        {"wire cleared", &EditorModel::selectedWireChanged, [&](EditorModel& m) { m.setSelectedWire(a); },
         [&](EditorModel& m) { m.setSelectedWire(std::nullopt); }, true},
        {"same zoom", &EditorModel::zoomChanged, [](EditorModel& m) { m.setZoom(2); },
         [](EditorModel& m) { m.setZoom(2); }, false},
        {"zoom by 1e-13", &EditorModel::zoomChanged, [](EditorModel& m) { m.setZoom(2); },
         [](EditorModel& m) { m.setZoom(2 + 1e-13); }, true},
        {"NaN zoom again", &EditorModel::zoomChanged, [](EditorModel& m) { m.setZoom(nan); },
         [](EditorModel& m) { m.setZoom(nan); }, true},
        {"same offset", &EditorModel::dragOffsetChanged, [](EditorModel& m) { m.setDragOffset({8, 16}); },
         [](EditorModel& m) { m.setDragOffset({8, 16}); }, false},
        {"offset by 1e-13", &EditorModel::dragOffsetChanged, [](EditorModel& m) { m.setDragOffset({8, 16}); },
         [](EditorModel& m) { m.setDragOffset({8, 16 + 1e-13}); }, true},
        {"same marquee", &EditorModel::marqueeChanged, [](EditorModel& m) { m.setMarquee(QRectF(1, 2, 3, 4)); },
         [](EditorModel& m) { m.setMarquee(QRectF(1, 2, 3, 4)); }, false},
        {"marquee by 1e-13", &EditorModel::marqueeChanged,
         [](EditorModel& m) { m.setMarquee(QRectF(1, 2, 3, 4)); },
         [](EditorModel& m) { m.setMarquee(QRectF(1, 2, 3 + 1e-13, 4)); }, true},
        {"same flag", &EditorModel::showLogoChanged, [](EditorModel& m) { m.setShowLogo(true); },
         [](EditorModel& m) { m.setShowLogo(true); }, false},
        {"same speed", &EditorModel::speedChanged, [](EditorModel& m) { m.setSpeed(10); },
         [](EditorModel& m) { m.setSpeed(10); }, false},
        {"same hover pin", &EditorModel::hoverPinChanged, [&](EditorModel& m) { m.setHoverPin(hit); },
         [&](EditorModel& m) { m.setHoverPin(hit); }, true},
        {"same pending wire", &EditorModel::pendingWireChanged,
         [&](EditorModel& m) { m.setPendingWire(PendingWire{hit.pin, true, {1, 2}, {3, 4}}); },
         [&](EditorModel& m) { m.setPendingWire(PendingWire{hit.pin, true, {1, 2}, {3, 4}}); }, true},
        {"no library drag twice", &EditorModel::libraryDragChanged,
         [](EditorModel& m) { m.setLibraryDrag(std::nullopt); },
         [](EditorModel& m) { m.setLibraryDrag(std::nullopt); }, true},
    };
    for (const Case& c : cases) {
        EditorModel model;
        QSignalSpy spy(&model, c.signal);
        c.first(model);
        EXPECT_EQ(spy.count(), 1) << c.name;
        c.second(model);
        EXPECT_EQ(spy.count() > 1, c.notifies) << c.name;
    }
    // No marquee before and none after: nothing changed.
    EditorModel model;
    QSignalSpy spy(&model, &EditorModel::marqueeChanged);
    model.setMarquee(std::nullopt);
    EXPECT_EQ(spy.count(), 0);
}

TEST(EditorModelFields, SpeedThatTheSimulatorCannotTakeIsIgnored) {
    EditorModel model;
    QSignalSpy spy(&model, &EditorModel::speedChanged);
    for (double bad : {nan, -1.0, std::numeric_limits<double>::infinity()}) model.setSpeed(bad);
    EXPECT_EQ(model.speed(), 1.0);
    EXPECT_EQ(spy.count(), 0);
    model.setSpeed(0);
    EXPECT_EQ(model.speed(), 0.0);
}

TEST(EditorModelEditing, MoveSnapsSelectedBlocksAbsolutelyOntoTheGridNeverBelowZero) {
    struct Case {
        double x, dx, expected;
    };
    const Case cases[] = {
        {5, 0, 8}, {3, 0, 0}, {16, -30, 0}, {20, 0, 24},  // 20 / 8 = 2.5 rounds away from zero
        {-4, 0, 0},                                         // -0.5 rounds to -1, then held at 0
        {16, nan, 0}, {7, 32, 40}, {0, 1e300, 1e300},
    };
    for (const Case& c : cases) {
        DiagramBuilder b;
        const Uuid moved = b.add(BlockKind::input, 1, c.x, c.x);
        b.add(BlockKind::output, 1, 5, 5);
        Diagram diagram = b.diagram();
        EditorModel model;
        model.setSelection({moved});
        model.moveSelection(QSizeF(c.dx, c.dx), diagram);
        EXPECT_EQ(diagram.blocks[0].x, c.expected) << c.x << " by " << c.dx;
        EXPECT_EQ(diagram.blocks[0].y, c.expected) << c.x << " by " << c.dx;
        EXPECT_EQ(diagram.blocks[1].x, 5);  // not selected
    }
}

TEST(EditorModelEditing, MoveWithNothingSelectedChangesNothing) {
    DiagramBuilder b;
    b.add(BlockKind::input, 1, 5, 3);
    Diagram diagram = b.diagram();
    EditorModel model;
    model.moveSelection(QSizeF(8, 8), diagram);
    EXPECT_EQ(diagram, b.diagram());
}

TEST(EditorModelEditing, DeleteRemovesTheSelectedWireAndBlocksWithTheirWires) {
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1);
    const Uuid i2 = b.add(BlockKind::input, 2);
    const Uuid gate = b.add(BlockKind::and_, 1);
    const Uuid q1 = b.add(BlockKind::output, 1);
    b.wire(i1, 0, gate, 0).wire(i2, 0, gate, 1).wire(gate, 0, q1, 0);
    const Diagram before = b.diagram();

    // Only a wire selected: that wire goes, the selection stays empty.
    {
        Diagram diagram = before;
        EditorModel model;
        model.setSelectedWire(before.wires[1].id);
        QSignalSpy selectionSpy(&model, &EditorModel::selectionChanged);
        model.deleteSelection(diagram);
        EXPECT_EQ(diagram.blocks, before.blocks);
        EXPECT_EQ(diagram.wires, (std::vector<Wire>{before.wires[0], before.wires[2]}));
        EXPECT_FALSE(model.selectedWire());
        EXPECT_TRUE(model.selection().empty());
        EXPECT_EQ(selectionSpy.count(), 0);
    }
    // A block selected: it goes with every wire on it.
    {
        Diagram diagram = before;
        EditorModel model;
        model.setSelection({gate});
        model.deleteSelection(diagram);
        EXPECT_EQ(diagram.blocks.size(), 3u);
        EXPECT_TRUE(diagram.wires.empty());
        EXPECT_TRUE(model.selection().empty());
    }
}

TEST(EditorModelEditing, AddCentresTheBlockOnTheGridAndSelectsOnlyIt) {
    DiagramBuilder b;
    b.add(BlockKind::and_, 5);
    Diagram diagram = b.diagram();
    EditorModel model;
    model.setSelection({diagram.blocks[0].id});
    model.setSelectedWire(Uuid::random());

    // A 48 x 24 terminal centred at (10, 10): (10 - 24) / 8 = -1.75 -> -16; (10 - 12) / 8 -> 0.
    const Block added = model.add(BlockKind::input, QPointF(10, 10), diagram);
    EXPECT_EQ(added.x, -16);
    EXPECT_EQ(added.y, 0);
    EXPECT_EQ(diagram.blocks.back(), added);
    EXPECT_EQ(model.selection(), std::set<Uuid>{added.id});
    EXPECT_FALSE(model.selectedWire());

    // A function block takes the next B number; (100 - 32) / 8 = 8.5 rounds away from zero.
    const Block gate = model.add(BlockKind::onDelay, QPointF(100, 100), diagram);
    EXPECT_EQ(gate.number, 6);
    EXPECT_EQ(gate.x, 72);
}

TEST(EditorModelEditing, SelectAllTakesEveryBlockAndKeepsTheSelectedWire) {
    EditorModel model;
    const Uuid wire = Uuid::random();
    model.setSelectedWire(wire);
    model.selectAll(Diagram());
    EXPECT_TRUE(model.selection().empty());
    EXPECT_EQ(model.selectedWire(), wire);

    DiagramBuilder b;
    const Uuid one = b.add(BlockKind::input, 1);
    const Uuid two = b.add(BlockKind::not_);
    model.selectAll(b.diagram());
    EXPECT_EQ(model.selection(), (std::set<Uuid>{one, two}));
}

// Two one-input gates side by side: A at (0, 0) with its input at (-8, 20) and output at (56, 20),
// B at (80, 0) with its input at (72, 20).
TEST(EditorModelHitTest, PinIsTheNearestStrictlyWithinTheRadiusEarlierOnATie) {
    DiagramBuilder b;
    const Uuid a = b.add(BlockKind::not_, 1, 0, 0);
    const Uuid bb = b.add(BlockKind::not_, 2, 80, 0);
    const Diagram diagram = b.diagram();
    ASSERT_EQ(Geo::outputPoint(diagram.blocks[0], 0), (Point{56, 20}));
    ASSERT_EQ(Geo::inputPoint(diagram.blocks[1], 0), (Point{72, 20}));

    struct Case {
        QPointF point;
        double radius;
        std::optional<PinHit> expected;
    };
    const Case cases[] = {
        {{-8, 30}, 10, std::nullopt},               // exactly the radius away
        {{-8, 29.9}, 10, PinHit{PinRef(a, 0), false}},
        {{24, 20}, 40, PinHit{PinRef(a, 0), false}},  // input and output 32 away: the input
        {{30, 20}, 40, PinHit{PinRef(a, 0), true}},   // nearer the output
        {{64, 20}, 10, PinHit{PinRef(a, 0), true}},   // 8 from both blocks' pins: the earlier block
        {{65, 20}, 10, PinHit{PinRef(bb, 0), false}},
        {{64, 40}, 14, std::nullopt},
    };
    EditorModel model;
    for (const Case& c : cases) {
        const auto hit = model.pin(c.point, diagram, c.radius);
        ASSERT_EQ(hit.has_value(), c.expected.has_value()) << c.point.x() << "," << c.point.y();
        if (!hit) continue;
        EXPECT_EQ(hit->pin, c.expected->pin) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(hit->output, c.expected->output) << c.point.x() << "," << c.point.y();
    }

    // The order of the blocks decides the tie, not their place.
    Diagram swapped = diagram;
    std::swap(swapped.blocks[0], swapped.blocks[1]);
    const auto hit = model.pin({64, 20}, swapped, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->pin, PinRef(bb, 0));
}

TEST(EditorModelHitTest, WireIsTheLastWithinFivePointsOfItsPath) {
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    const Uuid q1 = b.add(BlockKind::output, 1, 200, 0);
    const Uuid q2 = b.add(BlockKind::output, 2, 200, 96);
    b.wire(i1, 0, q1, 0).wire(i1, 0, q2, 0);
    Diagram diagram = b.diagram();
    diagram.wires.emplace_back(PinRef(Uuid::random(), 0), PinRef(q1, 0));  // no path: never hit

    EditorModel model;
    const auto& paths = model.routes(diagram).paths;
    ASSERT_TRUE(paths.contains(diagram.wires[0].id) && paths.contains(diagram.wires[1].id));
    ASSERT_FALSE(paths.contains(diagram.wires[2].id));
    // Both wires leave the output at (56, 12) to the right.
    const std::vector<Point>& first = paths.at(diagram.wires[0].id);
    ASSERT_EQ(first.front(), (Point{56, 12}));
    ASSERT_EQ(first[1].y, 12);
    ASSERT_GT(first[1].x, 60);

    const auto hit = model.wire({58, 12}, diagram);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, diagram.wires[1].id);
    EXPECT_TRUE(model.wire({58, 16.9}, diagram));
    EXPECT_FALSE(model.wire({58, 17}, diagram));  // exactly 5 away
    EXPECT_FALSE(model.wire({51, 12}, diagram));  // 5 before the start
    EXPECT_FALSE(model.wire({-100, -100}, diagram));
}

// I1 at the origin wired to Q1 at (200, 40), and Q1's id.
std::pair<Diagram, Uuid> inputToRaisedOutput() {
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    const Uuid q1 = b.add(BlockKind::output, 1, 200, 40);
    b.wire(i1, 0, q1, 0);
    return {b.diagram(), q1};
}

TEST(EditorModelRouteCache, RoutesAgainOnlyWhenWhatTheRouterReadsChanges) {
    auto [diagram, q1] = inputToRaisedOutput();
    EditorModel model;
    model.setRoutingBudget(60s);  // a plan this small is always routed within it
    model.setSelection({q1});

    // Selected, but not dragged: the router gets no moved blocks.
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, Size{0, 0}));
    EXPECT_FALSE(model.routesPending());
    const auto key = model.routeKey();
    ASSERT_TRUE(key);
    model.routes(diagram);
    EXPECT_EQ(model.routeKey(), key);
    model.setDragOffset(QSizeF(-0.0, 0.0));  // -0 is no offset
    model.routes(diagram);
    EXPECT_EQ(model.routeKey(), key);

    // What the router never reads keeps the routing; what it reads routes again.
    struct Case {
        const char* what;
        std::function<void(Diagram&)> change;
        bool routesAgain;
    };
    const Case cases[] = {
        {"selection", [&](Diagram&) { model.setSelection({}); }, false},
        {"title", [](Diagram& d) { d.title = "Plan"; }, false},
        {"author", [](Diagram& d) { d.author = "Kai"; }, false},
        {"negated input", [](Diagram& d) { d.blocks[1].negated = {0}; }, false},
        {"comment", [](Diagram& d) { d.blocks[0].comment = "Taster"; }, true},
        {"place", [](Diagram& d) { d.blocks[1].x += 8; }, true},
        {"wire", [](Diagram& d) { d.wires.emplace_back(PinRef(d.blocks[0].id, 0), PinRef(d.blocks[1].id, 0)); }, true},
    };
    std::set<std::size_t> keys{*key};
    for (const Case& c : cases) {
        const auto before = model.routeKey();
        c.change(diagram);
        EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, Size{0, 0})) << c.what;
        EXPECT_FALSE(model.routesPending()) << c.what;
        if (c.routesAgain)
            EXPECT_TRUE(keys.insert(*model.routeKey()).second) << c.what;
        else
            EXPECT_EQ(model.routeKey(), before) << c.what;
    }
}

// A function block's label and parameter summary are kept clear of wires: their width decides
// routes too.
TEST(EditorModelRouteCache, LabelAndSummaryWidthsAreRoutingInputs) {
    DiagramBuilder b;
    const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    const Uuid t = b.add(BlockKind::onDelay, 1, 160, 0);
    b.wire(i1, 0, t, 0);
    Diagram diagram = b.diagram();
    const auto key = [&] { return RouteCache::keyOf(diagram, {}, {}); };
    const std::size_t plain = key();
    diagram.blocks[1].number = 1234;
    EXPECT_NE(key(), plain) << "B1234 is wider than B001";
    diagram.blocks[1].number = 1;
    diagram.blocks[1].params["T"] = 123456;
    EXPECT_NE(key(), plain) << "a longer summary";
    diagram.blocks[1].params = Block(BlockKind::onDelay, 0, 0, 1).params;
    EXPECT_EQ(key(), plain);
}

// Three inputs at the left, each wired to an output at the right; I1 also drives Q3, so I1's
// net branches at a junction.
struct ThreeWires {
    Diagram diagram;
    Uuid q1;
    ThreeWires() {
        DiagramBuilder b;
        const Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
        const Uuid i2 = b.add(BlockKind::input, 2, 0, 96);
        q1 = b.add(BlockKind::output, 1, 240, 40);
        const Uuid q2 = b.add(BlockKind::output, 2, 240, 136);
        const Uuid q3 = b.add(BlockKind::output, 3, 240, 0);
        b.wire(i1, 0, q1, 0).wire(i2, 0, q2, 0).wire(i1, 0, q3, 0);
        diagram = b.diagram();
    }
};

// While an edit's routing is pending, the canvas and the hit test get the last routing's wires
// whose two ends stayed; the rest come with the new routing.
TEST(EditorModelRouteCache, PendingEditKeepsOnlyWiresWhoseEndsStayed) {
    ThreeWires plan;
    Diagram& diagram = plan.diagram;
    EditorModel model;
    model.setRoutingBudget(0ms);
    const auto settle = [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !model.routesPending(); }, 10000)); };
    QSignalSpy arrived(&model, &EditorModel::routesChanged);

    // Opening: no wires until the first routing arrives.
    EXPECT_EQ(model.routes(diagram), Router::Result());
    EXPECT_TRUE(model.routesPending());
    settle();
    EXPECT_EQ(arrived.count(), 1);
    const Router::Result before = Router::route(diagram, {}, {});
    ASSERT_EQ(model.routes(diagram), before);
    ASSERT_EQ(before.junctions.size(), 1u);
    const Wire w1 = diagram.wires[0];
    const Wire w2 = diagram.wires[1];
    const Wire w3 = diagram.wires[2];
    const Point onW2 = before.paths.at(w2.id)[1];
    const Point onW1 = before.paths.at(w1.id).back();

    // Q1 moves, and a new wire joins I2 to Q3.
    diagram.blocks[2].y += 64;
    diagram.wires.emplace_back(PinRef(diagram.blocks[1].id, 0), PinRef(diagram.blocks[4].id, 0));
    const Router::Result& pending = model.routes(diagram);
    EXPECT_TRUE(model.routesPending());
    EXPECT_EQ(pending.paths.size(), 2u) << "the moved block's wire and the new one wait";
    EXPECT_EQ(pending.paths.at(w2.id), before.paths.at(w2.id));
    EXPECT_EQ(pending.paths.at(w3.id), before.paths.at(w3.id));
    EXPECT_TRUE(pending.junctions.empty()) << "I1's net no longer branches among the kept wires";
    auto hit = model.wire(QPointF(onW2.x, onW2.y), diagram);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, w2.id);
    EXPECT_FALSE(model.wire(QPointF(onW1.x, onW1.y), diagram));

    // Rewiring keeps the wire's id but not its path; a deleted block takes its wires along.
    diagram.wires[1].to = PinRef(diagram.blocks[4].id, 0);
    std::erase_if(diagram.wires, [&](const Wire& w) { return w.id == w3.id; });
    EXPECT_TRUE(model.routes(diagram).paths.empty());

    settle();
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, {}));
    EXPECT_FALSE(model.routesPending());
}

// An edit that routes within the budget is drawn routed at once: no frame of old wires. A plan
// of a few wires is routed on the spot, a larger one by the worker while the edit waits.
TEST(EditorModelRouteCache, QuickRoutingIsDrawnAtOnce) {
    for (const int rows : {3, 40}) {
        DiagramBuilder b;
        for (int row = 0; row < rows; ++row) {
            const Uuid in = b.add(BlockKind::input, row + 1, 0, 48.0 * row);
            b.wire(in, 0, b.add(BlockKind::output, row + 1, 200, 48.0 * row), 0);
        }
        Diagram diagram = b.diagram();
        EditorModel model;
        model.setRoutingBudget(60s);
        EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, {})) << rows;
        diagram.blocks[1].y += 24;
        EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, {})) << rows;
        EXPECT_FALSE(model.routesPending()) << rows;
    }
}

// While a block is dragged the routing runs off the main thread: the canvas gets the last
// finished result at once and a signal when the one for the current offset is ready; results
// asked for earlier are dropped.
TEST(EditorModelRouteCache, RoutesADragOffTheMainThreadAndTakesOnlyTheCurrentResult) {
    auto [diagram, q1] = inputToRaisedOutput();
    EditorModel model;
    model.setRoutingBudget(0ms);
    const auto settle = [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !model.routesPending(); }, 10000)); };
    model.routes(diagram);
    settle();
    const Router::Result still = model.routes(diagram);
    ASSERT_EQ(still, Router::route(diagram, {}, {}));
    model.setSelection({q1});

    // Every result taken over is the routing of the state at that moment.
    int taken = 0;
    QObject::connect(&model, &EditorModel::routesChanged, [&] {
        ++taken;
        const QSizeF o = model.dragOffset();
        const bool dragging = o.width() != 0 || o.height() != 0;
        EXPECT_EQ(model.routeCache(), Router::route(diagram, dragging ? std::set<Uuid>{q1} : std::set<Uuid>{},
                                                    Size{o.width(), o.height()}));
    });

    model.setDragOffset(QSizeF(0, 32));
    EXPECT_EQ(model.routes(diagram), still) << "the last finished routing while the preview is computed";
    EXPECT_TRUE(model.routesPending());
    settle();
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {q1}, Size{0, 32}));

    // Two offsets in a row: only the later one's preview can be taken.
    model.setDragOffset(QSizeF(16, 64));
    model.routes(diagram);
    model.setDragOffset(QSizeF(24, 96));
    model.routes(diagram);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {q1}, Size{24, 96}));

    // The release: the diagram snaps where the preview had the block, so the preview's wire
    // stays while the final routing is computed.
    const Router::Result preview = model.routeCache();
    ASSERT_TRUE(model.moveSelection(QSizeF(24, 96), diagram));
    model.setDragOffset(QSizeF(0, 0));
    EXPECT_EQ(model.routes(diagram).paths, preview.paths);
    settle();
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {}, Size{0, 0}));
    EXPECT_GE(taken, 3);
}

// A routing that ends after a newer state was asked for never makes a paint wait for the
// router: a still routing arriving after a drag's first step leaves the preview to the worker.
TEST(EditorModelRouteCache, AnOlderResultLeavesThePreviewToTheWorker) {
    auto [diagram, q1] = inputToRaisedOutput();
    EditorModel model;
    model.setRoutingBudget(0ms);
    model.setSelection({q1});
    model.routes(diagram);
    model.setDragOffset(QSizeF(0, 32));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.routesPending(); }, 10000));
    const Router::Result still = Router::route(diagram, {}, {});
    ASSERT_EQ(model.routeCache(), still);
    EXPECT_EQ(model.routes(diagram), still) << "the preview is not routed in the paint";
    EXPECT_TRUE(model.routesPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.routesPending(); }, 10000));
    EXPECT_EQ(model.routes(diagram), Router::route(diagram, {q1}, Size{0, 32}));
}

// Esc after a drag, and a drag too short to move anything, show the routing from before the
// drag at once; a preview arriving later does not replace it.
TEST(EditorModelRouteCache, CancelledDragReusesTheRoutingFromBeforeIt) {
    auto [diagram, q1] = inputToRaisedOutput();
    EditorModel model;
    model.setRoutingBudget(0ms);
    const auto settle = [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !model.routesPending(); }, 10000)); };
    model.routes(diagram);
    settle();
    const Router::Result still = model.routes(diagram);
    model.setSelection({q1});

    model.setDragOffset(QSizeF(40, 24));
    model.routes(diagram);
    settle();
    ASSERT_NE(model.routes(diagram), still);
    model.setDragOffset(QSizeF(0, 0));
    EXPECT_EQ(model.routes(diagram), still);
    EXPECT_FALSE(model.routesPending());

    model.setDragOffset(QSizeF(8, 8));
    model.routes(diagram);
    model.setDragOffset(QSizeF(0, 0));
    EXPECT_EQ(model.routes(diagram), still);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.routes(diagram), still);
}

}  // namespace
}  // namespace gatterbau
