#pragma once
// A truth table computed off the main thread. Progress and result come back as queued calls on
// a receiver in the main thread; once the job is dropped nothing more reaches it, and the
// workers stop after the rows they are on.

#include <functional>
#include <memory>
#include <variant>

#include "sim/wahrheitstabelle.hpp"

class QObject;

namespace gatterbau {

class TruthTableJob {
public:
    using Ergebnis = std::variant<Wahrheitstabelle, Wahrheitstabelle::Fehler>;

    // Starts computing `diagram` on a thread pool of the jobs' own, which the application object
    // waits for when it ends (it stops the jobs still running first). `fortschritt` and
    // `fertig` run on `receiver`'s thread until the job or the receiver goes, whichever first;
    // `threads` as Wahrheitstabelle::berechnen takes it.
    TruthTableJob(const Diagram& diagram, unsigned threads, QObject* receiver, std::function<void(double)> fortschritt,
                  std::function<void(Ergebnis)> fertig);
    // Drops the callbacks without waiting for the workers.
    ~TruthTableJob();

    // Waits up to `msecs` for the workers of every job, dropped ones included; true when none
    // is left.
    static bool warten(int msecs);

    TruthTableJob(const TruthTableJob&) = delete;
    TruthTableJob& operator=(const TruthTableJob&) = delete;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace gatterbau
