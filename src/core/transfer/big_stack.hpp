#pragma once
// Runs deeply recursive work (reading and writing serialised object graphs) on a thread with
// a 512 MiB stack while the caller waits. A call made while already on such a thread runs
// inline, so nested uses never start a thread each.

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace gatterbau {

inline constexpr std::size_t kBigStackBytes = std::size_t{512} << 20;

namespace detail {
// Runs `task(context)` on a fresh big-stack thread and waits; onBigStack runs nested calls inline.
// Throws java_serial::ParseError when no such thread can be started.
void runOnBigStack(void (*task)(void*), void* context);
}  // namespace detail

// True on a thread started by onBigStack.
bool onBigStackNow();

// Returns the body's result (it must return one) or rethrows the body's exception unchanged.
template <class Body>
auto onBigStack(Body&& body) -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    if (onBigStackNow()) return body();
    struct Cell {
        Body* body = nullptr;
        std::optional<Result> result{};
        std::exception_ptr error{};
    } cell;
    cell.body = &body;
    detail::runOnBigStack(
        [](void* context) {
            auto& c = *static_cast<Cell*>(context);
            try {
                c.result.emplace((*c.body)());
            } catch (...) {
                c.error = std::current_exception();
            }
        },
        &cell);
    if (cell.error) std::rethrow_exception(cell.error);
    return std::move(*cell.result);
}

}  // namespace gatterbau
