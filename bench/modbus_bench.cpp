// 20,000 reads of 64 holding registers from libmodbus's own server over one connection: our
// client beside libmodbus's client in the same run.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include "modbus/modbus_client.hpp"
#include "support/reference_modbus_server.hpp"

namespace {

using namespace gatterbau;

constexpr int kReads = 20000;

testing::ReferenceModbusServer& server() {
    static testing::ReferenceModbusServer instance;
    return instance;
}

void BM_GatterbauClientRead64(benchmark::State& state) {
    ModbusClient client("127.0.0.1", server().port(), 1);
    client.connect(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(client.read(LogoOperand::Table::holdingRegister, 0, 64));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GatterbauClientRead64)->Iterations(kReads)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LibmodbusClientRead64(benchmark::State& state) {
    modbus_t* context = modbus_new_tcp("127.0.0.1", server().port());
    if (!context || modbus_connect(context) != 0) {
        state.SkipWithError("libmodbus client cannot connect");
        return;
    }
    std::uint16_t registers[64];
    for (auto _ : state) benchmark::DoNotOptimize(modbus_read_registers(context, 0, 64, registers));
    state.SetItemsProcessed(state.iterations());
    modbus_close(context);
    modbus_free(context);
}
BENCHMARK(BM_LibmodbusClientRead64)->Iterations(kReads)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
