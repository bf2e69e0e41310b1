// The virtual device running a 50-block plan against libmodbus's own server, both asked by
// libmodbus's client: 64 holding registers (AM1 ... AM64, function 3) or 20 coils (Q1 ... Q20,
// function 1), over one connection or eight at once, 16,000 requests a run, in five interleaved
// rounds. ratio_* is the device's requests per second over the server's.
//
// Targets: median ratio at least 0.9 on every pairing and at least 1.0 for the coils; p99 of the
// device under 1 ms.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <memory>
#include <vector>

#include "interleaved.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "support/diagram_builder.hpp"
#include "support/reference_modbus_server.hpp"

namespace {

using namespace gatterbau;
using bench::Request;

constexpr int kRounds = 5;
constexpr int kRequests = 16000;

enum Read { registers64, coils20 };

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

Request libmodbusClient(std::uint16_t port, Read read) {
    const auto context = bench::libmodbusConnection(port);
    if (!context) return {};
    if (read == registers64)
        return [context] {
            std::uint16_t registers[64];
            return modbus_read_registers(context.get(), 528, 64, registers) == 64;
        };
    return [context] {
        std::uint8_t coils[20];
        return modbus_read_bits(context.get(), 8192, 20, coils) == 20;
    };
}

// state.range(0): connections; state.range(1): what is read.
void BM_DeviceOverLibmodbusServer(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    const auto read = static_cast<Read>(state.range(1));
    VirtuelleLogo logo(plan50());
    const std::uint16_t devicePort = logo.start(0);
    for (int k = 1; k <= 10; k += 2) logo.setInput(LogoOperand::i(k), 1);
    testing::ReferenceModbusServer server;
    const std::uint16_t serverPort = server.port();

    const auto runOn = [connections, read](std::uint16_t port) {
        return [connections, read, port] {
            return bench::measure(connections, kRequests / connections,
                                  [port, read] { return libmodbusClient(port, read); });
        };
    };
    bench::interleave(state, kRounds, {"logo", runOn(devicePort)}, {"libmodbus", runOn(serverPort)});
    state.SetLabel(read == registers64 ? "FC3 x 64 registers" : "FC1 x 20 coils");
}
BENCHMARK(BM_DeviceOverLibmodbusServer)
    ->ArgsProduct({{1, 8}, {registers64, coils20}})
    ->ArgNames({"connections", "read"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
