// The simulation driver: start, stop, reset, runs over a span, the tick's caps and the redraw
// counter.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "editor/editor_model.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

// I1 -> Q1, and a softkey.
struct DriverTest : ::testing::Test {
    // Must stay the first member: members initialize in declaration order, and the three ids below
    // come from adding blocks to this builder.
    DiagramBuilder b;
    Uuid i1 = b.add(BlockKind::input, 1);
    Uuid q1 = b.add(BlockKind::output, 1, 200, 0);
    Uuid softkey = b.add(BlockKind::softkey, 1, 0, 80);
    DriverTest() { b.wire(i1, 0, q1, 0); }
    const Diagram& diagram() { return b.diagram(); }
};

TEST_F(DriverTest, StartOpensARunningSimulationWithoutSelectionAndWithoutAFrame) {
    EditorModel model;
    // Both kinds of selection are set first, so that finding them empty after the start shows that
    // the start cleared them.
    model.setSelection({i1});
    model.setSelectedWire(diagram().wires[0].id);
    model.startSimulation(diagram());
    EXPECT_TRUE(model.simulating());
    EXPECT_TRUE(model.running());
    EXPECT_TRUE(model.selection().empty());
    EXPECT_FALSE(model.selectedWire());
    // Later tests build on this zero: after a start, a frame count of 1 means exactly one redraw
    // by the call under test.
    EXPECT_EQ(model.frame(), 0);
    ASSERT_NE(model.simCore(), nullptr);
    EXPECT_EQ(model.simCore()->cycles(), 0);
    EXPECT_NE(model.loop(), nullptr);
}

// A tick simulates at most a quarter second of real time, times the speed, and at most 20000
// cycles; paused, it neither simulates nor redraws.
TEST_F(DriverTest, TickAdvancesByCappedElapsedTimeTimesSpeed) {
    struct Case {
        double elapsed, speed;
        bool running;
        std::int64_t cycles, frames;
    };
    // A cycle is 10 ms of simulated time, so 0.016 s completes one and 0.02 s two. 2 s is cut to
    // 0.25 s: 25 cycles at speed 1, 250 at speed 10, while at speed 1000 the 25000 cycles due are
    // cut to 20000. Speed 0 and a negative or NaN time run no cycle but still count a frame,
    // because the simulation is not paused.
    const Case cases[] = {
        {0.016, 1, true, 1, 1},     {0.02, 1, true, 2, 1},        {2.0, 1, true, 25, 1},
        {2.0, 10, true, 250, 1},    {2.0, 1000, true, 20000, 1},  {2.0, 0, true, 0, 1},
        {2.0, 1, false, 0, 0},      {-1.0, 1, true, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1, true, 0, 1},
    };
    for (const Case& c : cases) {
        EditorModel model;
        model.startSimulation(diagram());
        model.setSpeed(c.speed);
        // Comes after the start, which itself switches running on. No event loop turns in this
        // test, so the timer cannot add ticks to the manual one.
        model.setRunning(c.running);
        model.tick(c.elapsed);
        EXPECT_EQ(model.simCore()->cycles(), c.cycles) << c.elapsed << " s at " << c.speed;
        EXPECT_EQ(model.frame(), c.frames) << c.elapsed << " s at " << c.speed;
    }
}

TEST_F(DriverTest, PausedTimeIsNotCaughtUp) {
    EditorModel model;
    model.startSimulation(diagram());
    model.setRunning(false);
    // Unpaused, these ticks would run 25 cycles each, 2500 in all. The single cycle checked below
    // shows that none of that time was saved up.
    for (int i = 0; i < 100; ++i) model.tick(1.0);
    model.setRunning(true);
    model.tick(0.016);
    EXPECT_EQ(model.simCore()->cycles(), 1);
    EXPECT_EQ(model.frame(), 1);
}

// The timer keeps its clock moving while paused, so resuming after 0.4 s runs about one
// tick's worth, far from the quarter second (25 cycles) a stall would give.
TEST_F(DriverTest, ResumingThroughTheTimerSkipsThePause) {
    EditorModel model;
    model.startSimulation(diagram());
    model.setRunning(false);
    // qWait turns the event loop, so the timer goes on firing during the pause; a plain sleep
    // would block it and look like a stall.
    QTest::qWait(400);
    const std::int64_t before = model.simCore()->cycles();
    const std::int64_t frame = model.frame();
    model.setRunning(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.frame() > frame; }, 2000));
    EXPECT_LT(model.simCore()->cycles() - before, 25);
}

TEST_F(DriverTest, TheTimerTicksAndASecondStartKeepsOneTimer) {
    EditorModel model;
    model.startSimulation(diagram());
    model.startSimulation(diagram());
    // The search covers the model's child objects, so a timer left over from the first start would
    // be counted too.
    EXPECT_EQ(model.findChildren<QTimer*>().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.frame() >= 3; }, 2000));
    EXPECT_GT(model.simCore()->cycles(), 0);

    model.stopSimulation();
    EXPECT_EQ(model.loop(), nullptr);
    // Read after the stop, because stopping counts a redraw of its own; the wait then gives a
    // surviving timer time to show itself.
    const std::int64_t frame = model.frame();
    QTest::qWait(50);
    EXPECT_EQ(model.frame(), frame);
}

TEST_F(DriverTest, StopClosesTheSimulationKeepsRunningAndRedraws) {
    EditorModel model;
    model.startSimulation(diagram());
    QSignalSpy frames(&model, &EditorModel::frameChanged);
    model.stopSimulation();
    EXPECT_FALSE(model.simulating());
    // Running is a state separate from simulating: closing the simulation leaves it as it was.
    EXPECT_TRUE(model.running());
    EXPECT_EQ(model.simCore(), nullptr);
    EXPECT_EQ(model.frame(), 1);
    EXPECT_EQ(frames.count(), 1);
    model.tick(1.0);  // a late tick after the stop does nothing
    EXPECT_EQ(model.frame(), 1);
    model.stopSimulation();  // also without a simulation
    EXPECT_EQ(model.frame(), 2);
}

TEST_F(DriverTest, ResetKeepsPauseAndSimulatedClock) {
    EditorModel model;
    model.startSimulation(diagram());
    model.setRunning(false);
    model.runFor(90);
    // Taken after the 90 s run and before the reset, so the comparison below is with the advanced
    // simulated time, not the time of the start.
    const Date clock = model.simCore()->clock();
    model.resetSimulation(diagram());
    EXPECT_EQ(model.simCore()->cycles(), 0);
    EXPECT_EQ(model.simCore()->clock(), clock);
    EXPECT_TRUE(model.simulating());
    EXPECT_FALSE(model.running());
    EXPECT_NE(model.loop(), nullptr);

    // With no simulation open there is no clock to carry over: reset opens one at the current
    // system time, and unlike a start it counts a frame. The five seconds leave room for a slow
    // test machine.
    EditorModel closed;
    closed.resetSimulation(diagram());
    ASSERT_NE(closed.simCore(), nullptr);
    const auto age = std::chrono::system_clock::now() - closed.simCore()->clock();
    EXPECT_LT(std::chrono::abs(age), std::chrono::seconds(5));
    EXPECT_EQ(closed.frame(), 1);
}

TEST_F(DriverTest, RunForAdvancesAtOnceEvenWhilePausedAndIgnoresImpossibleSpans) {
    EditorModel model;
    model.startSimulation(diagram());
    model.setRunning(false);
    model.runFor(3600);
    // 3600 s at 10 ms a cycle. This is far beyond the 20000 cycles a tick may run, so that cap
    // does not apply here, and the whole span costs one redraw.
    EXPECT_EQ(model.simCore()->cycles(), 360000);
    EXPECT_EQ(model.frame(), 1);
    // A rejected span does not even redraw, whereas a running tick with a NaN time does.
    for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        model.runFor(bad);
    EXPECT_EQ(model.simCore()->cycles(), 360000);
    EXPECT_EQ(model.frame(), 1);
}

TEST_F(DriverTest, OperationsReachTheSimulatorAndAlwaysRedraw) {
    const std::function<void(EditorModel&)> operations[] = {
        [](EditorModel& m) { m.setInput("I:I1", 1); },
        [](EditorModel& m) { m.setFrequency("I:I1", 5); },
        [&](EditorModel& m) { m.setSoftkey(softkey, true); },
        [&](EditorModel& m) { m.acknowledge(softkey); },
        [&](EditorModel& m) { m.force(PinRef(q1, 0), 1.0); },
        [](EditorModel& m) { m.togglePower(); },
        [](EditorModel& m) { m.setClock(Date{}); },
    };
    // Each operation runs once without a simulation, where it must be harmless and still redraw,
    // and once with one open.
    for (const auto& operate : operations) {
        EditorModel closed;
        operate(closed);
        EXPECT_EQ(closed.frame(), 1);
        EditorModel open;
        open.startSimulation(diagram());
        operate(open);
        EXPECT_EQ(open.frame(), 1);
    }

    EditorModel model;
    model.startSimulation(diagram());
    model.setInput("I:I1", 1);
    model.setSoftkey(softkey, true);
    // One cycle, enough for the input to pass along the wire to Q1.
    model.runFor(0.01);
    EXPECT_EQ(model.simCore()->value("Q:Q1"), 1);
    EXPECT_TRUE(model.simCore()->softkeys().at(softkey));
    model.togglePower();
    EXPECT_TRUE(model.simCore()->powerOff());
    model.togglePower();
    EXPECT_FALSE(model.simCore()->powerOff());
    // No cycle runs between setting and reading the clock, so the two can be compared exactly.
    model.setClock(Date{});
    EXPECT_EQ(model.simCore()->clock(), Date{});
}

}  // namespace
}  // namespace gatterbau
