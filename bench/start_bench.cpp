// Opening a plan from process start to the first painted window, offscreen, with its split:
// the process up to main (loading the program and its libraries), the application object, reading
// the plan, building the window and the first paint. Each round starts this program once more as
// a child that opens example 5 the way the desktop program does and prints its time stamps.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QIcon>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "examples/examples.hpp"
#include "fonts/bundled_fonts.hpp"
#include "model/document_file.hpp"
#include "sample_stats.hpp"
#include "scratch_folder.hpp"
#include "shell/content_view.hpp"
#include "shell/document_controller.hpp"
#include "shell/gatterbau_document.hpp"
#include "shell/instance_link.hpp"
#include "support/bare_program.hpp"
#include "util/file_io.hpp"
#include "widgets/dialogs.hpp"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: the same in parent and child

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// The child: what runEditor does for one file, with a stamp after each step; offscreen, with the
// runtime folder of the benchmark.
int child(const char* plan, const char* runtime) {
    const std::int64_t atMain = nowNs();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    int argc = 1;
    char name[] = "Gatterbau";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (!gatterbau::fonts::registerBundledFonts()) return 1;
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
bool runChild(const std::string& plan, const std::string& runtime, const std::string& out,
              std::array<double, 5>& stamps) {
    const std::vector<std::string> args{self(), "--child", plan, runtime};
    gatterbau::testing::BareStart start;
    start.out = out;
    const std::int64_t spawned = nowNs();
    if (gatterbau::testing::runBare(args, start).status != 0) return false;
    std::istringstream line(gatterbau::readFile(out));
    for (double& stamp : stamps) {
        long long ns = 0;
        if (!(line >> ns)) return false;
        stamp = static_cast<double>(ns - spawned) / 1e6;
    }
    return true;
}

void BM_OpenExample5ToFirstPaint(benchmark::State& state) {
    gatterbau::bench::ScratchFolder folder("gatterbau-start");
    const std::string plan = (folder.path / "lauflicht.gatterbau").string();
    gatterbau::saveDiagram(Examples::runningLight(), plan);
    const std::string runtime = (folder.path / "run").string();
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string stampsFile = (folder.path / "stamps.txt").string();
    std::array<std::vector<double>, 5> parts;
    const bool ok = gatterbau::bench::timedSamples(
        state,
        [&] {
            std::array<double, 5> stamps{};
            if (!runChild(plan, runtime, stampsFile, stamps)) return false;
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
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
