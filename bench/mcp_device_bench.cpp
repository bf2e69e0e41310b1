// logo_lesen as the assistant calls it: connect, read the six parts of the process image and two
// extra operands, close; against the server's own virtual device (running a 40-block plan) and,
// for comparison, against libmodbus's server. Each call opens its own connection.
// Target: median at most 5 ms over 200 calls on the virtual device. Medians and 95th
// percentiles in milliseconds.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "sample_stats.hpp"
#include "arguments.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "support/random_diagram.hpp"
#include "support/reference_modbus_server.hpp"
#include "tool_table.hpp"
#include "util/number_text.hpp"

namespace {

using namespace gatterbau;

void callRepeatedly(benchmark::State& state, const mcp::Json& args, mcp::Session& session) {
    bench::timedSamples(state, [&] {
        try {
            benchmark::DoNotOptimize(mcp::logoLesen(args, session));
            return true;
        } catch (const mcp::Fehler& error) {
            state.SkipWithError(error.text.c_str());
            return false;
        }
    });
}

const mcp::Json kOperands = {"V2.3", "VW10"};

void BM_LogoLesenVirtualDevice(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("gatterbau-device-bench-" + std::to_string(::getpid()) + ".gatterbau");
    mcp::save(testing::randomDiagram(40, 3), file);
    mcp::Session session;
    mcp::virtuelleLogo({{"aktion", "start"}, {"datei", file.string()}, {"port", 0}}, session);
    fs::remove(file);
    callRepeatedly(state, {{"adresse", "virtuell"}, {"operanden", kOperands}}, session);
    mcp::virtuelleLogo({{"aktion", "stopp"}}, session);
}

void BM_LogoLesenLibmodbusServer(benchmark::State& state) {
    testing::ReferenceModbusServer reference;
    mcp::Session session;
    callRepeatedly(state,
                   {{"adresse", "127.0.0.1:" + numberText(std::int64_t{reference.port()})}, {"operanden", kOperands}},
                   session);
}

}  // namespace

BENCHMARK(BM_LogoLesenVirtualDevice)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LogoLesenLibmodbusServer)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
