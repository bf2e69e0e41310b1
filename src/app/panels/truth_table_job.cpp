#include "panels/truth_table_job.hpp"

#include <QObject>

#include "panels/background_work.hpp"

namespace gatterbau {

// What the pool thread and the main thread share.
struct TruthTableJob::Shared : BackgroundWork {
    std::function<void(double)> fortschritt;
    std::function<void(Ergebnis)> fertig;
};

namespace {

// Thrown from the progress function to stop the workers of a dropped job.
struct Abbruch {};

// The jobs' threads. The application object's end stops the jobs still running, also when it
// ends without its event loop and with sheets still open, so its wait is for the rows in hand
// and not the whole table. Every open sheet computes at once; each job holds one thread and
// starts its own.
BackgroundPool& pool() {
    static BackgroundPool jobs;
    return jobs;
}

}  // namespace

bool TruthTableJob::warten(int msecs) { return pool().get().waitForDone(msecs); }

TruthTableJob::TruthTableJob(const Diagram& diagram, unsigned threads, QObject* receiver,
                             std::function<void(double)> fortschritt, std::function<void(Ergebnis)> fertig)
    : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->fortschritt = std::move(fortschritt);
    shared_->fertig = std::move(fertig);
    // A receiver that goes first ends the job too.
    QObject::connect(receiver, &QObject::destroyed, [shared = shared_] { shared->abbrechen(); });
    cancelAtExit(shared_);

    pool().get().start([shared = shared_, diagram, threads] {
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
