// Tool calls on a 200-block, 300-wire plan through one running gatterbau-mcp, beside the
// router's own time for that plan (each changing call routes once, plan_lesen too).
// Every sample starts from the same plan file; medians and 95th percentiles in milliseconds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "layout.hpp"
#include "router/router.hpp"
#include "support/random_diagram.hpp"
#include "util/file_io.hpp"

extern char** environ;

namespace {

using namespace gatterbau;
namespace fs = std::filesystem;

// The plan: the seeded column diagram cut to 200 blocks and its first 300 wires.
Diagram benchPlan() {
    Diagram diagram = testing::randomDiagram(200, 7);
    diagram.wires.resize(std::min<std::size_t>(diagram.wires.size(), 300));
    return diagram;
}

// One server process spoken to line by line, as an assistant does.
class RunningServer {
public:
    RunningServer() {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(GATTERBAU_MCP_BINARY), nullptr};
        if (::posix_spawn(&pid_, GATTERBAU_MCP_BINARY, &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
    }
    ~RunningServer() {
        ::close(toServer_);
        ::close(fromServer_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::string call(const std::string& line) {
        if (!writeAll(toServer_, line + "\n")) std::abort();
        std::string answer;
        char chunk[65536];
        while (answer.empty() || answer.back() != '\n') {
            const auto n = ::read(fromServer_, chunk, sizeof chunk);
            if (n <= 0) std::abort();
            answer.append(chunk, static_cast<std::size_t>(n));
        }
        return answer;
    }

private:
    pid_t pid_ = 0;
    int toServer_ = -1;
    int fromServer_ = -1;
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p95_ms"] = samples[samples.size() * 95 / 100];
    state.counters["blocks"] = 200;
}

void routerOn(benchmark::State& state, const Diagram& plan) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = Router::route(plan, {}, Size{});
        benchmark::DoNotOptimize(result.unrouted);
        samples.push_back(millisecondsSince(start));
    }
    report(state, std::move(samples));
    state.counters["wires"] = static_cast<double>(plan.wires.size());
}

void BM_RouterOnPlan(benchmark::State& state) { routerOn(state, benchPlan()); }
// anordnen routes the plan it has just arranged.
void BM_RouterOnArrangedPlan(benchmark::State& state) {
    Diagram plan = benchPlan();
    mcp::Layout::arrange(plan);
    routerOn(state, plan);
}

void BM_ArrangeInProcess(benchmark::State& state) {
    const Diagram plan = benchPlan();
    std::vector<double> samples;
    for (auto _ : state) {
        Diagram copy = plan;
        const auto start = std::chrono::steady_clock::now();
        mcp::Layout::arrange(copy);
        samples.push_back(millisecondsSince(start));
    }
    report(state, std::move(samples));
}

void toolCall(benchmark::State& state, const char* tool, const char* arguments) {
    const fs::path file = fs::temp_directory_path() / ("gatterbau-bench-" + std::to_string(::getpid()) + ".gatterbau");
    const Diagram plan = benchPlan();
    const std::string line = std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")") +
                             tool + R"(","arguments":{"datei":")" + file.string() + "\"" + arguments + "}}}";
    RunningServer server;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        mcp::save(plan, file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = server.call(line);
        samples.push_back(millisecondsSince(start));
        if (answer.find("\"isError\":true") != std::string::npos) state.SkipWithError(answer.c_str());
    }
    fs::remove(file);
    report(state, std::move(samples));
}

void BM_SetOneBlock(benchmark::State& state) {
    toolCall(state, "baustein_setzen", R"(,"bausteine":[{"art":"and"}])");
}
void BM_ReadPlan(benchmark::State& state) { toolCall(state, "plan_lesen", ""); }
void BM_Arrange(benchmark::State& state) { toolCall(state, "anordnen", ""); }

BENCHMARK(BM_RouterOnPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RouterOnArrangedPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ArrangeInProcess)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SetOneBlock)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReadPlan)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Arrange)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
