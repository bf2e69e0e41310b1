// Our client against libmodbus's client, both reading 64 holding registers from libmodbus's own
// server over one connection, in five interleaved rounds of 10,000 reads each. ratio_* is ours
// over libmodbus's requests per second.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <memory>

#include "interleaved.hpp"
#include "modbus/modbus_client.hpp"
#include "support/reference_modbus_server.hpp"

namespace {

using namespace gatterbau;
using bench::Request;

constexpr int kRounds = 5;
constexpr int kReads = 10000;

Request ourClient(std::uint16_t port) {
    auto client = std::make_shared<ModbusClient>("127.0.0.1", port, 1);
    try {
        client->connect(3);
    } catch (const ModbusError&) {
        return {};
    }
    return [client] {
        try {
            return client->read(LogoOperand::Table::holdingRegister, 0, 64).size() == 64;
        } catch (const ModbusError&) {
            return false;
        }
    };
}

Request libmodbusClient(std::uint16_t port) {
    const auto context = bench::libmodbusConnection(port);
    if (!context) return {};
    return [context] {
        std::uint16_t registers[64];
        return modbus_read_registers(context.get(), 0, 64, registers) == 64;
    };
}

void BM_OursOverLibmodbusRead64(benchmark::State& state) {
    testing::ReferenceModbusServer server;
    const std::uint16_t port = server.port();
    bench::interleave(state, kRounds,
                      {"ours", [port] { return bench::measure(1, kReads, [port] { return ourClient(port); }); }},
                      {"libmodbus", [port] { return bench::measure(1, kReads, [port] { return libmodbusClient(port); }); }});
}
BENCHMARK(BM_OursOverLibmodbusRead64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
