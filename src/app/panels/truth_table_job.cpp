#include "panels/truth_table_job.hpp"

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace gatterbau {

// What the pool thread and the main thread share. `receiver` is only posted to under the lock,
// and cleared under it before the receiver goes, so no post can reach a deleted object.
struct TruthTableJob::Shared {
    std::mutex lock;
    QObject* receiver = nullptr;
    std::atomic<bool> abgebrochen{false};
    std::function<void(double)> fortschritt;
    std::function<void(Ergebnis)> fertig;

    void abbrechen() {
        abgebrochen = true;
        const std::lock_guard guard(lock);
        receiver = nullptr;
    }

    // Queues `call` on the receiver unless the job was dropped; the call checks again on
    // arrival, as it may have waited behind the drop.
    template <class Call>
    void post(const std::shared_ptr<Shared>& self, Call call) {
        const std::lock_guard guard(lock);
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver,
            [self, call = std::move(call)]() mutable {
                if (!self->abgebrochen) call(*self);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// Thrown from the progress function to stop the workers of a dropped job.
struct Abbruch {};

// The jobs started under the present application object. Its destructor waits for their pool,
// also when it ends without its event loop and with sheets still open: they are stopped first,
// so the wait is for the rows in hand and not the whole table.
std::mutex laufendeLock;
std::vector<std::weak_ptr<TruthTableJob::Shared>> laufende;
bool angemeldet = false;

void alleAbbrechen() {
    std::vector<std::weak_ptr<TruthTableJob::Shared>> jobs;
    {
        const std::lock_guard guard(laufendeLock);
        jobs.swap(laufende);
        angemeldet = false;
    }
    for (const auto& job : jobs)
        if (const auto shared = job.lock()) shared->abbrechen();
}

void merken(const std::shared_ptr<TruthTableJob::Shared>& job) {
    const std::lock_guard guard(laufendeLock);
    std::erase_if(laufende, [](const auto& known) { return known.expired(); });
    laufende.push_back(job);
    if (!angemeldet) {
        qAddPostRoutine(alleAbbrechen);
        angemeldet = true;
    }
}

// The jobs' threads. Not Qt's global pool: painting spreads large fills over that one and waits
// for them, so jobs holding all its threads for minutes would stall every window. A child of
// the application object, whose end waits for it after stopping the jobs. Main thread only.
QThreadPool& pool() {
    static QPointer<QThreadPool> eigener;
    if (eigener == nullptr) {
        if (QCoreApplication::instance() == nullptr) return *QThreadPool::globalInstance();
        eigener = new QThreadPool(QCoreApplication::instance());
        // Every open sheet computes at once; each job holds one thread and starts its own.
        eigener->setMaxThreadCount(std::numeric_limits<int>::max());
    }
    return *eigener;
}

}  // namespace

bool TruthTableJob::warten(int msecs) { return pool().waitForDone(msecs); }

TruthTableJob::TruthTableJob(const Diagram& diagram, unsigned threads, QObject* receiver,
                             std::function<void(double)> fortschritt, std::function<void(Ergebnis)> fertig)
    : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->fortschritt = std::move(fortschritt);
    shared_->fertig = std::move(fertig);
    // A receiver that goes first ends the job too.
    QObject::connect(receiver, &QObject::destroyed, [shared = shared_] { shared->abbrechen(); });
    merken(shared_);

    pool().start([shared = shared_, diagram, threads] {
        const auto melden = [&shared](double anteil) {
            if (shared->abgebrochen) throw Abbruch{};
            shared->post(shared, [anteil](Shared& s) { s.fortschritt(anteil); });
        };
        try {
            auto tabelle = std::make_shared<Ergebnis>(Wahrheitstabelle::berechnen(diagram, melden, threads));
            shared->post(shared, [tabelle](Shared& s) { s.fertig(std::move(*tabelle)); });
        } catch (const Wahrheitstabelle::Fehler& fehler) {
            shared->post(shared, [fehler](Shared& s) { s.fertig(fehler); });
        } catch (const Abbruch&) {
            // dropped: nobody waits for the rest
        }
    });
}

TruthTableJob::~TruthTableJob() { shared_->abbrechen(); }

}  // namespace gatterbau
