/*
 * Passes jobs from the posting thread to a single worker thread through a one-place slot, job_,
 * which mutex_ guards together with stop_. post() fills the slot and wakes run(), which empties
 * it, routes with the lock released and reports through done_ before it looks again.
 */
#include "editor/route_worker.hpp"

#include <exception>
#include <utility>

namespace gatterbau {

RouteWorker::RouteWorker(Done done) : done_(std::move(done)) {}

RouteWorker::~RouteWorker() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        job_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void RouteWorker::post(Key key, Diagram diagram, std::set<Uuid> moved, Size offset) {
    {
        const std::lock_guard lock(mutex_);
        job_ = Job{key, std::move(diagram), std::move(moved), offset};
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void RouteWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            job = std::move(*job_);
            job_.reset();
        }
        std::optional<Router::Result> result;
        try {
            result = Router::route(job.diagram, job.moved, job.offset);
        } catch (const std::exception&) {
            // Only allocation can fail in the router; the caller routes on its own thread then.
        }
        // No lock is held here, so done_ may call post() itself without a deadlock.
        done_(job.key, job.offset, std::move(result));
    }
}

}  // namespace gatterbau
