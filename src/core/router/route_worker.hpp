#pragma once
// Routes diagrams on a thread of its own, one at a time, so that a window stays responsive
// while the router works. A job handed over replaces one not yet started; a running one is
// finished and its result kept for the caller to take, unless the worker is being destroyed:
// then the routing stops at its next leg.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

#include "model/document.hpp"
#include "router/router.hpp"

namespace gatterbau {

class RouteWorker {
public:
    // What was routed, as handed over.
    struct Job {
        std::size_t key = 0;  // the caller's name for it
        Diagram diagram;
        std::set<Uuid> moved;
        Size offset;
    };
    // A finished job; no result when the router failed (out of memory).
    struct Finished {
        Job job;
        std::optional<Router::Result> result;
    };

    // `finished` is called on the worker's thread after each job that ended, once its result can
    // be taken.
    explicit RouteWorker(std::function<void()> finished);
    // Stops a running routing at its next leg and drops a waiting job: never waits for a whole
    // routing.
    ~RouteWorker();
    RouteWorker(const RouteWorker&) = delete;
    RouteWorker& operator=(const RouteWorker&) = delete;

    // Routes the job's diagram (a copy: the worker touches nothing else) with `moved` shifted by
    // `offset`; the thread starts with the first job.
    void post(Job job);
    // Whether no job is waiting or being routed.
    bool idle();
    // Whether a job is being routed now.
    bool routing();
    // Waits at most `budget` for the worker to become idle; whether it is.
    bool waitIdle(std::chrono::steady_clock::duration budget);
    // The job that ended last, when not yet taken. An older one not taken is dropped.
    std::optional<Finished> take();

private:
    void run(std::stop_token stop);

    std::function<void()> finished_;
    std::mutex mutex_;
    std::condition_variable_any wake_;  // a job came, or the worker stops
    std::condition_variable idle_;      // the worker became idle
    std::optional<Job> job_;            // waiting
    bool routing_ = false;              // a job is being routed
    std::optional<Finished> done_;
    std::jthread thread_;               // last: stopped and joined before the rest goes
};

}  // namespace gatterbau
