// Routing on a thread of its own: results handed over, and a routing stopped by its owner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "model/document_file.hpp"
#include "router/route_worker.hpp"
#include "router/router.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using namespace std::chrono_literals;

// A plan whose routing takes a good second.
Diagram densePlan() {
    return loadDiagram(std::filesystem::path(GATTERBAU_SOURCE_DIR) / "bench/data/dicht-300.gatterbau");
}

Diagram smallPlan(double outputX) {
    testing::DiagramBuilder b;
    const Uuid in = b.add(BlockKind::input, 1, 0, 0);
    const Uuid gate = b.add(BlockKind::and_, 1, 96, 32);
    const Uuid out = b.add(BlockKind::output, 1, outputX, 0);
    b.wire(in, 0, gate, 0).wire(in, 0, gate, 1).wire(gate, 0, out, 0);
    return b.diagram();
}

TEST(RouterStop, AStopRequestEndsTheRoutingWithoutAResult) {
    const Diagram plan = smallPlan(240);
    std::stop_source never;
    EXPECT_EQ(Router::routeUnlessStopped(plan, {}, {}, never.get_token()), Router::route(plan, {}, {}));

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(Router::routeUnlessStopped(plan, {}, {}, stopped.get_token()));

    // Asked from another thread while it runs.
    const Diagram dense = densePlan();
    std::stop_source midway;
    std::atomic<bool> started = false;
    std::optional<Router::Result> result{Router::Result()};
    std::thread routing([&] {
        started = true;
        result = Router::routeUnlessStopped(dense, {}, {}, midway.get_token());
    });
    while (!started) std::this_thread::yield();
    midway.request_stop();
    routing.join();
    EXPECT_FALSE(result);
}

TEST(RouteWorker, HandsOverTheRoutingOfTheLastJob) {
    std::atomic<int> ended = 0;
    auto worker = std::make_unique<RouteWorker>([&] { ++ended; });
    EXPECT_TRUE(worker->idle());
    EXPECT_FALSE(worker->take());

    // Jobs posted while one runs replace each other: the last one posted is routed last.
    const Diagram plan = smallPlan(200);
    for (std::size_t key = 1; key <= 4; ++key)
        worker->post({key, plan, {plan.blocks[2].id}, Size{40 * static_cast<double>(key), 8}});
    ASSERT_TRUE(worker->waitIdle(60s));
    const std::optional<RouteWorker::Finished> last = worker->take();
    ASSERT_TRUE(last && last->result);
    EXPECT_EQ(last->job.key, 4u);
    EXPECT_EQ(*last->result, Router::route(last->job.diagram, last->job.moved, last->job.offset));
    EXPECT_FALSE(worker->take()) << "taken once";
    worker.reset();  // the last call has been made
    EXPECT_GE(ended.load(), 1);
    EXPECT_LE(ended.load(), 4);
}

// Closing a window while its worker routes a large plan must not wait for the whole routing.
TEST(RouteWorker, DestroyedWhileRoutingStopsTheRouting) {
    std::atomic<int> ended = 0;
    {
        RouteWorker worker([&] { ++ended; });
        worker.post({1, densePlan(), {}, {}});
        while (!worker.routing()) std::this_thread::yield();
    }
    EXPECT_EQ(ended.load(), 0) << "the routing ran to its end";
}

}  // namespace
}  // namespace gatterbau
