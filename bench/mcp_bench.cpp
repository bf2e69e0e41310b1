// The tool server's answer times: a ping, the tool list and the block catalogue in process, and
// 10,000 pings through the real program, less the program's own start and end.

#include <benchmark/benchmark.h>

#include <string>

#include "mcp/server_process.hpp"
#include "sample_stats.hpp"
#include "server.hpp"

namespace {

using gatterbau::mcp::Server;

void answer(benchmark::State& state, const char* line) {
    Server server;
    for (auto _ : state) {
        auto text = server.answerLine(line);
        benchmark::DoNotOptimize(text);
    }
}

void BM_Ping(benchmark::State& state) { answer(state, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"); }
void BM_ToolsList(benchmark::State& state) { answer(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"); }
void BM_Bausteine(benchmark::State& state) {
    answer(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"bausteine","arguments":{}}})");
}

double seconds(const std::string& input) {
    const auto run = [&] { benchmark::DoNotOptimize(gatterbau::testing::runServer(input).output.size()); };
    return gatterbau::bench::millisecondsOf(run) / 1000;
}

// Per line beyond the start: each round times an empty run and a run of 10,000 pings.
void BM_ProcessPings(benchmark::State& state) {
    constexpr int kLines = 10'000;
    std::string input;
    for (int i = 0; i < kLines; ++i)
        input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})" "\n";
    double extra = 0;
    for (auto _ : state) extra += seconds(input) - seconds("");
    state.counters["us_per_line"] = extra / static_cast<double>(state.iterations()) / kLines * 1e6;
}

BENCHMARK(BM_Ping);
BENCHMARK(BM_ToolsList);
BENCHMARK(BM_Bausteine);
BENCHMARK(BM_ProcessPings)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
