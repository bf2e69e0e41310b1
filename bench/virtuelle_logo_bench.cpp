// The virtual device running a 50-block plan beside libmodbus's own server, both asked by our
// client over one connection: 20,000 requests alternating 20 coils (Q) and 64 holding registers
// (AM). Reports requests per second and the 99th-percentile latency.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "modbus/modbus_client.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "support/diagram_builder.hpp"
#include "support/reference_modbus_server.hpp"

namespace {

using namespace gatterbau;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 20000;

// Ten inputs, twenty gates and timers between them, twenty outputs.
Diagram plan50() {
    testing::DiagramBuilder b;
    std::vector<Uuid> inputs;
    for (int k = 1; k <= 10; ++k) inputs.push_back(b.add(BlockKind::input, k));
    const BlockKind kinds[] = {BlockKind::and_, BlockKind::or_, BlockKind::xor_, BlockKind::onDelay, BlockKind::not_};
    for (int k = 0; k < 20; ++k) {
        const BlockKind kind = kinds[k % 5];
        const Uuid gate = b.add(kind, k + 1);
        if (kind == BlockKind::onDelay) b.last().params["T"] = 0.5;
        b.wire(inputs[static_cast<std::size_t>(k % 10)], 0, gate, 0);
        if (kind == BlockKind::and_ || kind == BlockKind::or_ || kind == BlockKind::xor_)
            b.wire(inputs[static_cast<std::size_t>((k + 3) % 10)], 0, gate, 1);
        const Uuid output = b.add(BlockKind::output, k + 1);
        b.wire(gate, 0, output, 0);
    }
    return b.diagram();
}

void requests(benchmark::State& state, std::uint16_t port) {
    ModbusClient client("127.0.0.1", port, 1);
    client.connect(3);
    std::vector<double> latencies;
    latencies.reserve(kRequests);
    bool coils = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (coils)
            benchmark::DoNotOptimize(client.read(LogoOperand::Table::coil, 8192, 20));
        else
            benchmark::DoNotOptimize(client.read(LogoOperand::Table::holdingRegister, 528, 64));
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        coils = !coils;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate);
    if (!latencies.empty()) {
        const auto p99 = latencies.begin() + static_cast<std::ptrdiff_t>(latencies.size() * 99 / 100);
        std::nth_element(latencies.begin(), p99, latencies.end());
        state.counters["p99_us"] = *p99;
    }
}

void BM_VirtuelleLogo(benchmark::State& state) {
    VirtuelleLogo logo(plan50());
    const std::uint16_t port = logo.start(0);
    for (int k = 1; k <= 10; k += 2) logo.setInput(LogoOperand::i(k), 1);
    requests(state, port);
}
BENCHMARK(BM_VirtuelleLogo)->Iterations(kRequests)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LibmodbusServer(benchmark::State& state) {
    testing::ReferenceModbusServer server;
    requests(state, server.port());
}
BENCHMARK(BM_LibmodbusServer)->Iterations(kRequests)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
