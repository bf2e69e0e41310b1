// The simulation of a window: one simulator advanced in step with real time by a 16 ms timer on
// the main thread, and the operations the panels and the canvas run it with.

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QTimer>

#include "editor/editor_model.hpp"

namespace gatterbau {

void EditorModel::startSimulation(const Diagram& diagram) {
    simCore_ = std::make_unique<Simulator>(diagram, currentDate(), RandomSource::system());
    setSelection({});
    setSelectedWire(std::nullopt);
    setSimulating(true);
    setRunning(true);
    // One timer per model: a second start restarts it instead of adding another.
    if (!loop_) {
        loop_ = new QTimer(this);
        loop_->setTimerType(Qt::PreciseTimer);
        loop_->setInterval(tickMilliseconds);
        connect(loop_, &QTimer::timeout, this, &EditorModel::onTimer);
    }
    lastTick_ = std::chrono::steady_clock::now();
    loop_->start();
}

void EditorModel::onTimer() {
    if (!simulating_) {
        loop_->stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - lastTick_;
    lastTick_ = now;
    tick(elapsed.count());
}

void EditorModel::tick(double elapsedSeconds) {
    if (!simulating_ || !running_) return;
    // Paused time and long stalls are never caught up: at most a quarter second per tick.
    const double dt = std::isnan(elapsedSeconds) ? 0.0 : std::clamp(elapsedSeconds, 0.0, maxTickSeconds);
    if (simCore_) simCore_->advance(dt * speed_, maxTickCycles);
    raiseFrame();
}

void EditorModel::stopSimulation() {
    if (loop_) loop_->stop();
    setSimulating(false);
    simCore_.reset();
    raiseFrame();
}

void EditorModel::resetSimulation(const Diagram& diagram) {
    const Date clock = simCore_ ? simCore_->clock() : currentDate();
    simCore_ = std::make_unique<Simulator>(diagram, clock, RandomSource::system());
    raiseFrame();
}

void EditorModel::runFor(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    if (simCore_) simCore_->advance(seconds, maxRunCycles);
    raiseFrame();
}

void EditorModel::stepCycles(std::int64_t count) {
    if (simCore_)
        for (std::int64_t i = 0; i < count; ++i) simCore_->step();
    raiseFrame();
}

void EditorModel::setInput(std::string_view key, double value) {
    if (simCore_) simCore_->set(key, value);
    raiseFrame();
}

void EditorModel::setFrequency(std::string_view key, double hertz) {
    if (simCore_) simCore_->setFrequency(key, hertz);
    raiseFrame();
}

void EditorModel::setSoftkey(const Uuid& id, bool on) {
    if (simCore_) simCore_->setSoftkey(id, on);
    raiseFrame();
}

void EditorModel::acknowledge(const Uuid& id) {
    if (simCore_) simCore_->acknowledge(id);
    raiseFrame();
}

void EditorModel::force(const PinRef& pin, std::optional<double> value) {
    if (simCore_) simCore_->force(pin, value);
    raiseFrame();
}

void EditorModel::togglePower() {
    // setPower takes "on": switching on when it is off, off when it is on.
    if (simCore_) simCore_->setPower(simCore_->powerOff());
    raiseFrame();
}

void EditorModel::setClock(Date date) {
    if (simCore_) simCore_->setClock(date);
    raiseFrame();
}

const QTimer* EditorModel::loop() const { return loop_ && loop_->isActive() ? loop_ : nullptr; }

}  // namespace gatterbau
