/*
 * Hands diagrams to a background thread through a single slot: post fills job_, run empties it,
 * routes the job with the lock released and leaves the outcome in done_ for take. One mutex guards
 * job_, routing_ and done_, so callers see a consistent state. The thread starts with the first
 * post and then loops until a stop is requested.
 */
#include "router/route_worker.hpp"

#include <exception>
#include <utility>

namespace gatterbau {

RouteWorker::RouteWorker(std::function<void()> finished) : finished_(std::move(finished)) {}

// The thread's own destructor requests the stop and joins; the router sees the request before
// its next leg.
RouteWorker::~RouteWorker() {
    if (thread_.joinable()) thread_.request_stop();
}

void RouteWorker::post(Job job) {
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(job);
        if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }
    wake_.notify_one();
}

bool RouteWorker::idle() {
    const std::lock_guard lock(mutex_);
    return !job_ && !routing_;
}

bool RouteWorker::routing() {
    const std::lock_guard lock(mutex_);
    return routing_;
}

bool RouteWorker::waitIdle(std::chrono::steady_clock::duration budget) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, budget, [this] { return !job_ && !routing_; });
}

std::optional<RouteWorker::Finished> RouteWorker::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

void RouteWorker::run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // False only when a stop is requested with the slot empty; a job still waiting then is
            // taken and left to the router's own stop check.
            if (!wake_.wait(lock, stop, [this] { return job_.has_value(); })) return;
            job = std::move(*job_);
            job_.reset();
            // Set under the lock that empties job_, so idle cannot report true between the two
            // steps.
            routing_ = true;
        }
        std::optional<Router::Result> result;
        bool failed = false;
        try {
            result = Router::routeUnlessStopped(job.diagram, job.moved, job.offset, stop);
        } catch (const std::exception&) {
            // Only allocation can fail in the router.
            failed = true;
        }
        if (!result && !failed) return;  // stopped: nobody waits for it
        {
            const std::lock_guard lock(mutex_);
            done_ = Finished{std::move(job), std::move(result)};
            routing_ = false;
        }
        idle_.notify_all();
        // Called with the mutex released, so the callback may itself call take or post.
        finished_();
    }
}

}  // namespace gatterbau
