#pragma once
// Routes diagrams on a thread of its own, one at a time, so that a window stays responsive
// while the router works. A job handed over replaces one not yet started; a running one is
// finished and its result handed out like any other.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "model/document.hpp"
#include "router/router.hpp"

namespace gatterbau {

class RouteWorker {
public:
    // What the caller keys a job with: the hash of everything, and of the diagram alone.
    struct Key {
        std::size_t whole;
        std::size_t diagram;
    };
    // Called on the worker's thread with the job's key and offset and its result; none when the
    // router failed (out of memory).
    using Done = std::function<void(Key key, Size offset, std::optional<Router::Result> result)>;

    explicit RouteWorker(Done done);
    // Waits for a running route; a waiting job is dropped.
    ~RouteWorker();
    RouteWorker(const RouteWorker&) = delete;
    RouteWorker& operator=(const RouteWorker&) = delete;

    // Routes `diagram` (a copy: the worker touches nothing else) with `moved` shifted by
    // `offset`; the thread starts with the first job.
    void post(Key key, Diagram diagram, std::set<Uuid> moved, Size offset);

private:
    struct Job {
        Key key;
        Diagram diagram;
        std::set<Uuid> moved;
        Size offset;
    };
    void run();

    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace gatterbau
