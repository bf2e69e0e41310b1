#pragma once
// The routings of one window: what the canvas draws and the wire hit test searches, kept so
// that the main thread never waits long for the router. Routings run on a worker; an edit that
// routes within the budget is drawn at once as routed, a longer one shows the last routing's
// wires that are still right until the new one arrives.
//
// Invariants (main thread only; the worker touches nothing here but its own job):
// - A routing is keyed by what the router reads: each block's id, kind, place, and the number,
//   comment and parameters its texts are made of; the wires; and, while dragging, the moved
//   blocks with the offset. Nothing else (selection, title, author) makes a new key.
// - The main thread routes only plans of a few wires on a small extent, outside a drag, and
//   not at all with a zero budget. It waits for the worker at most `budget`, and only for a job
//   it posted to an idle worker outside a drag.
// - `at_` is the routing taken over last, `still_` the last one taken with nothing moved; each
//   is handed out only for its exact key. `pending_` is the key last posted whose routing has
//   not ended; a result for another key changes `at_` only outside a drag and when `at_` is not
//   already the one wanted.
// - Outside a drag, when no routing has the wanted key, `routes` gives `at_` cut down to the
//   wires that still exist, join the same pins, and whose two blocks stand where `at_` routed
//   them, with the junctions those wires still make. During a drag it gives `at_` whole, as the
//   preview always has.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "model/document.hpp"
#include "router/route_worker.hpp"
#include "router/router.hpp"

namespace gatterbau {

class RouteCache {
public:
    // How long an edit's routing may keep the main thread waiting: longer than a frame, so that
    // small plans are drawn routed at once, and well below what users feel as a freeze.
    static constexpr std::chrono::milliseconds defaultBudget{25};

    // `arrived` is called on the worker's thread when a routing ended; the owner then calls
    // `collect` on its own thread.
    explicit RouteCache(std::function<void()> arrived);
    ~RouteCache();
    RouteCache(const RouteCache&) = delete;
    RouteCache& operator=(const RouteCache&) = delete;

    // The key of a routing of `diagram` with `moved` shifted by `offset`.
    static std::size_t keyOf(const Diagram& diagram, const std::set<Uuid>& moved, Size offset);

    // What to draw for `diagram` with `moved` shifted by `offset` (a drag when the offset is not
    // zero), by the rules above.
    const Router::Result& routes(const Diagram& diagram, const std::set<Uuid>& moved, Size offset);
    // Takes over a routing that ended; whether `routes` may give something else now.
    bool collect();

    // Whether a routing posted to the worker has not ended yet.
    bool pending() const { return pending_.has_value(); }
    // The key and result of the routing taken over last.
    std::optional<std::size_t> key() const;
    const Router::Result& result() const;
    void setBudget(std::chrono::milliseconds budget) { budget_ = budget; }

private:
    struct Routing {
        std::size_t key;
        Diagram diagram;  // as routed, with
        std::set<Uuid> moved;
        Size offset;
        Router::Result result;
    };
    bool adopt(RouteWorker::Finished finished);
    void setAt(std::shared_ptr<const Routing> routing);
    const Router::Result& kept(const Diagram& diagram, std::size_t key);

    std::function<void()> arrived_;
    std::chrono::milliseconds budget_ = defaultBudget;
    std::shared_ptr<const Routing> at_;
    std::shared_ptr<const Routing> still_;
    std::optional<std::size_t> pending_;
    std::optional<std::size_t> failed_;  // a key the router could not route (out of memory)
    std::size_t wanted_ = 0;             // the key `routes` was last asked for
    bool dragging_ = false;              // whether that was a drag
    // `at_` cut down for the key `keptKey_`; dropped whenever `at_` changes.
    Router::Result kept_;
    std::optional<std::size_t> keptKey_;
    std::unique_ptr<RouteWorker> worker_;  // started with the first routing; last, so it stops first
};

}  // namespace gatterbau
