/*
 * Starts a POSIX thread with an enlarged stack, runs a callback on it and joins it before
 * returning. A per-thread flag lets nested calls find out they are already there. Setup failures
 * surface as ParseError.
 */
#include "transfer/big_stack.hpp"

#include <pthread.h>

#include <cstring>

#include "transfer/java_serial.hpp"
#include "util/number_text.hpp"

namespace gatterbau {

namespace {

thread_local bool onBigStackThread = false;

struct Start {
    void (*task)(void*);
    void* context;
};

// The task must keep its exceptions inside, as onBigStack's lambda does by storing them; one
// escaping here would terminate the process.
void* threadMain(void* arg) {
    const auto& start = *static_cast<Start*>(arg);
    onBigStackThread = true;
    start.task(start.context);
    return nullptr;
}

[[noreturn]] void fail(int code) {
    throw java_serial::ParseError("Arbeits-Thread mit großem Stapel ließ sich nicht starten (Fehler " +
                                  numberText(std::int64_t{code}) + ")");
}

}  // namespace

bool onBigStackNow() { return onBigStackThread; }

void detail::runOnBigStack(void (*task)(void*), void* context) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) fail(rc);
    // May live on the caller's stack only because the join outlasts the thread's use of it.
    Start start{task, context};
    pthread_t thread;
    int rc = pthread_attr_setstacksize(&attr, kBigStackBytes);
    if (rc == 0) rc = pthread_create(&thread, &attr, threadMain, &start);
    pthread_attr_destroy(&attr);
    if (rc != 0) fail(rc);
    // Joining waits for the body and makes all its writes visible here.
    pthread_join(thread, nullptr);
}

}  // namespace gatterbau
