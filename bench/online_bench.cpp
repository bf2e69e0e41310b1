// The online model against the simulated device on 127.0.0.1: the poll period over 50 polls
// (target: one read of the process image plus 200 ms, within 50 ms); the announcements of an
// image that does not change (target: none); and the main thread's longest wait for a 5 ms timer
// while the model talks to a listener that accepts and never answers (target: under 50 ms),
// beside it the time the host's assignment takes to store the settings file.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "modbus/modbus_client.hpp"
#include "panels/online_model.hpp"
#include "sample_stats.hpp"
#include "support/diagram_builder.hpp"
#include "support/scripted_peer.hpp"

namespace {

using namespace gatterbau;
using Fall = OnlineModel::Zustand::Fall;
using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` or `msecs` pass; false on the time limit.
bool warteBis(const std::function<bool()>& done, int msecs = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(msecs);
    // Wakes the loop for the time limit without spinning it.
    QTimer wecker;
    wecker.start(10);
    while (!done()) {
        if (Clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void laufen(int msecs) {
    warteBis([] { return false; }, msecs);
}

// A model polling its own simulated device.
bool online(OnlineModel& model) {
    model.virtuellStarten(testing::inputToOutput());
    return warteBis([&] { return model.zustand().fall == Fall::online; });
}

// The time between two announced images, the device's analog input set anew after each
// announcement, so every read differs; beside it the time of one read of the image alone.
void BM_PollPeriod(benchmark::State& state) {
    OnlineModel model;
    if (!online(model)) {
        state.SkipWithError("not online");
        return;
    }
    std::vector<double> perioden;
    std::int64_t wert = 0;
    auto zuletzt = Clock::now();
    bool erstes = true;
    QObject::connect(&model, &OnlineModel::abbildChanged, [&] {
        if (!erstes) perioden.push_back(bench::millisecondsSince(zuletzt));
        erstes = false;
        zuletzt = Clock::now();
        model.virtuell()->setInput(LogoOperand::ai(1), ++wert % 1000 + 1);
    });
    model.virtuell()->setInput(LogoOperand::ai(1), ++wert);
    for (auto _ : state)
        if (!warteBis([&] { return perioden.size() >= 50; }, 30000)) state.SkipWithError("polls missing");

    ModbusClient client("127.0.0.1", model.virtuell()->port(), 1);
    client.connect(3);
    std::vector<double> lesen;
    for (int i = 0; i < 50; ++i) lesen.push_back(bench::millisecondsOf([&] { LogoAbbild::lesen(client); }));
    client.close();
    model.trennen(false);

    const double lesezeit = bench::percentile(lesen, 50);
    state.counters["read_ms"] = lesezeit;
    state.counters["period_median_ms"] = bench::percentile(perioden, 50);
    state.counters["period_min_ms"] = *std::min_element(perioden.begin(), perioden.end());
    state.counters["period_max_ms"] = *std::max_element(perioden.begin(), perioden.end());
    state.counters["median_minus_read_minus_200_ms"] = bench::percentile(perioden, 50) - lesezeit - 200;
}

// An idle device: announcements over ten poll periods after the first image.
void BM_IdleAnnouncements(benchmark::State& state) {
    OnlineModel model;
    if (!online(model)) {
        state.SkipWithError("not online");
        return;
    }
    model.virtuell()->setInput(LogoOperand::i(1), 1);
    warteBis([&] { return model.abbild().q[0]; });
    int ansagen = 0;
    QObject::connect(&model, &OnlineModel::abbildChanged, [&] { ++ansagen; });
    for (auto _ : state) laufen(2200);
    model.trennen(false);
    state.counters["announcements"] = ansagen;
}

// Connect, a read that hangs until the client's 2 s limit, the failure, a second connect, and
// the model deleted while its worker still waits: the longest gap of a 5 ms timer over it all.
void BM_MainThreadGapWithSilentPeer(benchmark::State& state) {
    std::uint16_t port = 0;
    const int hoerer = testing::boundLoopbackSocket(port);
    ::listen(hoerer, 16);
    std::vector<double> laengste;
    std::vector<double> hostSpeichern;
    for (auto _ : state) {
        double luecke = 0;
        auto zuletzt = Clock::now();
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            luecke = std::max(luecke, bench::millisecondsSince(zuletzt));
            zuletzt = Clock::now();
        });
        auto model = std::make_unique<OnlineModel>();
        const double speichern = bench::millisecondsOf([&] { model->setHost("127.0.0.1"); });
        model->setPort(port);
        zuletzt = Clock::now();
        timer.start();
        model->verbinden();
        warteBis([&] { return model->zustand().fall == Fall::fehler; });
        model->verbinden();
        laufen(300);
        model.reset();
        laufen(100);
        laengste.push_back(luecke);
        hostSpeichern.push_back(speichern);
    }
    ::close(hoerer);
    state.counters["max_gap_ms"] = *std::max_element(laengste.begin(), laengste.end());
    // Storing the host writes the settings file on the main thread, as every edit of the field does.
    state.counters["store_host_max_ms"] = *std::max_element(hostSpeichern.begin(), hostSpeichern.end());
    bench::reportMedianAndP95(state, laengste);
}

}  // namespace

BENCHMARK(BM_PollPeriod)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleAnnouncements)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MainThreadGapWithSilentPeer)->Unit(benchmark::kMillisecond)->Iterations(5);
