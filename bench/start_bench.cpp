// Opening a plan from process start to the first painted window, offscreen, with its split:
// the process up to main (loading the program and its libraries), the application object, reading
// the plan, building the window and the first paint. Each round starts this program once more as
// a child that opens example 5 the way the desktop program does and prints its time stamps.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "examples/examples.hpp"
#include "model/document_file.hpp"
#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "shell/content_view.hpp"
#include "shell/dialogs.hpp"
#include "shell/document_controller.hpp"
#include "shell/gatterbau_document.hpp"
#include "shell/instance_link.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: the same in parent and child

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// The child: what runEditor does for one file, with a stamp after each step.
int child(const char* plan) {
    const std::int64_t atMain = nowNs();
    int argc = 1;
    char name[] = "Gatterbau";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    const std::int64_t atApp = nowNs();
    gatterbau::InstanceLink::handOff({QString::fromUtf8(plan)});
    gatterbau::QtDialogs dialogs;
    gatterbau::DocumentController controller(dialogs);
    gatterbau::InstanceLink link;
    link.listen();
    gatterbau::DocumentReading reading = gatterbau::readDocument(plan);
    const std::int64_t atRead = nowNs();
    auto* window = new gatterbau::ContentView(std::move(reading.document), std::filesystem::path(plan), reading.stamp,
                                              controller);
    window->show();
    const std::int64_t atBuilt = nowNs();
    while (window->canvas().gridRasterCount() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::int64_t atPainted = nowNs();
    std::printf("%lld %lld %lld %lld %lld\n", static_cast<long long>(atMain), static_cast<long long>(atApp),
                static_cast<long long>(atRead), static_cast<long long>(atBuilt), static_cast<long long>(atPainted));
    std::fflush(stdout);
    delete window;
    return 0;
}

std::string self() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// Runs one child; the stamps in ms after the spawn: main, app, read, built, painted.
bool runChild(const std::string& plan, const std::string& runtime, std::array<double, 5>& stamps) {
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = self();
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime,
                                    "HOME=" + std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp"),
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string flag = "--child";
    std::string planArg = plan;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), flag.data(), planArg.data(), nullptr};
    const std::int64_t spawned = nowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream line(text);
    for (double& stamp : stamps) {
        long long ns = 0;
        if (!(line >> ns)) return false;
        stamp = static_cast<double>(ns - spawned) / 1e6;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_OpenExample5ToFirstPaint(benchmark::State& state) {
    gatterbau::bench::ScratchFolder folder("gatterbau-start");
    const std::string plan = (folder.path / "lauflicht.gatterbau").string();
    gatterbau::saveDiagram(Examples::runningLight(), plan);
    const std::string runtime = (folder.path / "run").string();
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::array<std::vector<double>, 5> parts;
    const bool ok = gatterbau::bench::timedSamples(
        state,
        [&] {
            std::array<double, 5> stamps{};
            if (!runChild(plan, runtime, stamps)) return false;
            for (std::size_t i = 0; i < parts.size(); ++i) parts[i].push_back(i == 0 ? stamps[0] : stamps[i] - stamps[i - 1]);
            return true;
        },
        false, "the child did not report");
    if (!ok) return;
    const char* names[] = {"to_main_ms", "application_ms", "read_ms", "window_ms", "first_paint_ms"};
    for (std::size_t i = 0; i < parts.size(); ++i)
        state.counters[names[i]] = gatterbau::bench::percentile(parts[i], 50);
}
BENCHMARK(BM_OpenExample5ToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
