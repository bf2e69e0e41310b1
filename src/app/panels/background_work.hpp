#pragma once
// Work off the main thread whose results come back as queued calls on a receiver in the main
// thread. The receiver is only posted to under a lock and cleared under it when the work is
// cancelled, so nothing reaches a receiver that went or a result that nobody wants any more.
// The application object's end cancels the work still running, then waits for its threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace gatterbau {

struct BackgroundWork {
    std::mutex lock;
    std::condition_variable wecker;
    QObject* receiver = nullptr;
    std::atomic<bool> abgebrochen{false};

    void abbrechen() {
        abgebrochen = true;
        {
            const std::lock_guard guard(lock);
            receiver = nullptr;
        }
        wecker.notify_all();
    }

    // Waits up to `dauer`; a cancel ends the wait at once. True when cancelled.
    bool ruhen(std::chrono::milliseconds dauer) {
        std::unique_lock guard(lock);
        return wecker.wait_for(guard, dauer, [this] { return abgebrochen.load(); });
    }

    // Queues `call` (given the work, or nothing) on the receiver unless the work was cancelled;
    // the call checks again on arrival, as it may have waited behind the cancel.
    template <class Self, class Call>
    void post(const std::shared_ptr<Self>& self, Call call) {
        const std::lock_guard guard(lock);
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver,
            [self, call = std::move(call)]() mutable {
                if (self->abgebrochen) return;
                if constexpr (std::is_invocable_v<Call&, Self&>)
                    call(*self);
                else
                    call();
            },
            Qt::QueuedConnection);
    }
};

namespace background_work_detail {

inline std::mutex laufendeLock;
inline std::vector<std::weak_ptr<BackgroundWork>> laufende;
inline bool angemeldet = false;

inline void alleAbbrechen() {
    std::vector<std::weak_ptr<BackgroundWork>> arbeiten;
    {
        const std::lock_guard guard(laufendeLock);
        arbeiten.swap(laufende);
        angemeldet = false;
    }
    for (const auto& arbeit : arbeiten)
        if (const auto shared = arbeit.lock()) shared->abbrechen();
}

}  // namespace background_work_detail

// Has the end of the present application object cancel `work` (if it still exists) before the
// object waits for the pools below.
inline void cancelAtExit(const std::shared_ptr<BackgroundWork>& work) {
    using namespace background_work_detail;
    const std::lock_guard guard(laufendeLock);
    std::erase_if(laufende, [](const auto& known) { return known.expired(); });
    laufende.push_back(work);
    if (!angemeldet) {
        qAddPostRoutine(alleAbbrechen);
        angemeldet = true;
    }
}

// A thread pool of one kind of work. Not Qt's global pool: painting spreads large fills over
// that one and waits for them. A child of the application object, whose end waits for it after
// cancelling the work; no thread limit, as each piece of work may hold its thread long.
class BackgroundPool {
public:
    // Main thread only.
    QThreadPool& get() {
        if (eigener_ == nullptr) {
            if (QCoreApplication::instance() == nullptr) return *QThreadPool::globalInstance();
            eigener_ = new QThreadPool(QCoreApplication::instance());
            eigener_->setMaxThreadCount(std::numeric_limits<int>::max());
        }
        return *eigener_;
    }

private:
    QPointer<QThreadPool> eigener_;
};

}  // namespace gatterbau
