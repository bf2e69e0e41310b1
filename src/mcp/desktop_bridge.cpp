// The desktop program does the drawing, the file exports and the built-in examples; the server
// starts it once per call and waits. Only `oeffnen` leaves it running, for the user.

#include "desktop_bridge.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <system_error>
#include <utility>

#include "call_folder.hpp"
#include "model/uuid.hpp"
#include "png_scale.hpp"
#include "tool_table.hpp"
#include "util/file_io.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

#ifndef GATTERBAU_INSTALL_BINDIR
#define GATTERBAU_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace gatterbau::mcp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppName = "Gatterbau";
constexpr std::int64_t kDefaultEdge = 1600;

// The environment entries every started program gets: HOME and a fixed PATH.
std::vector<std::string> bareEnvironment() {
    std::vector<std::string> entries;
    if (const std::string home = expandTilde("~"); home != "~") entries.push_back("HOME=" + home);
    entries.emplace_back("PATH=/usr/bin:/bin");
    return entries;
}

// What a window started for the user takes from the session, as a session start would pass it:
// the display, then what decides language, look and input. Each is passed on only when set.
constexpr const char* kSessionVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "LANG", "LANGUAGE", "TZ",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_TYPE", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
    "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
    "QT_ENABLE_HIGHDPI_SCALING", "GDK_SCALE", "GTK_THEME", "XCURSOR_SIZE", "XCURSOR_THEME",
    "QT_IM_MODULE", "XMODIFIERS",
};

std::vector<std::string> displayEnvironment() {
    std::vector<std::string> entries = bareEnvironment();
    for (const char* name : kSessionVariables)
        if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    // Every locale category the user set (LC_ALL, LC_NUMERIC, LC_TIME, ...).
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).starts_with("LC_")) entries.emplace_back(*entry);
    return entries;
}

std::string startReason(int error) {
    if (error == ENOEXEC) return "kein ausführbares Programm";
    return errorReason(error);
}

// No shell: the arguments reach the program as they are. Only descriptors 0 to 2 are passed on,
// and the call's folder, where there is one: as descriptor 3, or without /proc as the working
// folder. SIGPIPE, which the server ignores, is the default again.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& environment,
            bool detached, CallFolder* folder = nullptr) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (detached) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (folder && folder->throughDescriptor()) {
        posix_spawn_file_actions_adddup2(&actions, folder->descriptor(), kProgramsFolderDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, kProgramsFolderDescriptor + 1);
    } else {
        if (folder) posix_spawn_file_actions_addfchdir_np(&actions, folder->descriptor());
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    const std::function<int(pid_t&)> launch = [&](pid_t& started) {
        return ::posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    };
    const int failed = folder ? folder->start(launch, pid) : launch(pid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw Fehler(program.string() + " kann nicht gestartet werden: " + startReason(failed) + ".");
    return pid;
}

fs::path needApp(const char* missing = "Gatterbau nicht gefunden.") {
    auto app = appBinary();
    if (!app) throw Fehler(missing);
    return *app;
}

// "beispiel" and "groesse" become integers only when they are finite and inside 64 bits.
std::int64_t wholeArgument(double value, std::string_view key) {
    const auto whole = truncToInt64(value);
    if (!whole) throw Fehler(inQuotes(key) + " ist keine ganze Zahl im gültigen Bereich.");
    return *whole;
}

// The plan file named by "datei", refused before the program starts unless it holds a plan.
fs::path planFile(const Json& args) {
    fs::path file = path(args);
    (void)load(file);
    return file;
}

}  // namespace

std::optional<fs::path> appBinary() {
    std::vector<fs::path> candidates;
    std::error_code error;
    // argv[0] of a program started through PATH holds no folder; the kernel's link does.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(self.parent_path() / kAppName);
    candidates.push_back(fs::path(GATTERBAU_INSTALL_BINDIR) / kAppName);
    for (const auto& candidate : candidates)
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    return std::nullopt;
}

int run(const fs::path& program, const std::vector<std::string>& args, CallFolder* folder) {
    const pid_t pid = spawn(program, args, bareEnvironment(), false, folder);
    // Ended, and forgotten by the call before it is reaped: until then its number is nobody
    // else's, for a signal that ends it with the call.
    siginfo_t ended{};
    int waited = 0;
    while ((waited = ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (folder) folder->forget();
    if (waited != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string render(const fs::path& plan, std::int64_t maxSize) {
    const fs::path app = needApp("Gatterbau nicht gefunden (cmake --install build).");
    CallFolder folder;
    const std::string picture = "gatterbau-" + Uuid::random().text() + ".png";
    if (run(app, {"--export", plan.string(), folder.forProgram(picture)}, &folder) != 0)
        throw Fehler("Rendern fehlgeschlagen.");
    return scaledPng(folder.read(picture, std::numeric_limits<std::size_t>::max()), maxSize);
}

Diagram example(double number) {
    const std::int64_t n = wholeArgument(number, "beispiel");
    const fs::path app = needApp();
    CallFolder folder;
    const std::string plan = "bsp-" + Uuid::random().text() + ".gatterbau";
    if (run(app, {"--export", "beispiel:" + numberText(n), folder.forProgram(plan)}, &folder) != 0)
        throw Fehler("Beispiel " + numberText(n) + " gibt es nicht.");
    return decodePlan(folder.read(plan), plan);
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        text += kDigits[group >> 18];
        text += kDigits[(group >> 12) & 63];
        text += kDigits[(group >> 6) & 63];
        text += kDigits[group & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t group = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
        text += kDigits[group >> 18];
        text += kDigits[(group >> 12) & 63];
        text += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

void StartedPrograms::reap() {
    std::erase_if(pids_, [](pid_t pid) {
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        // Ended and reaped, or no longer ours to wait for.
        return done != 0;
    });
}

pid_t openInApp(const fs::path& program, const fs::path& plan) {
    return spawn(program, {plan.string()}, displayEnvironment(), true);
}

Json ansehen(const Json& args) {
    const fs::path file = planFile(args);
    const auto edge = num(args, "groesse");
    const std::int64_t maxSize = edge ? wholeArgument(*edge, "groesse") : kDefaultEdge;
    return Json::array({{{"type", "image"}, {"data", base64(render(file, maxSize))}, {"mimeType", "image/png"}}});
}

Json exportieren(const Json& args) {
    const fs::path file = planFile(args);
    const fs::path app = needApp();
    const std::string ziel = expandedPath(need(args, "ziel"), "ziel");
    // Checked before the program starts, so that a refused target costs no export.
    refuseOwnChannels(ziel);
    // The program exports under the target's name (its extension chooses the format, its name
    // titles the pages) into the call's folder; the server then writes the target itself,
    // judging the file it reaches at that moment: a link swapped in meanwhile cannot lead the
    // export into the server's channels.
    CallFolder folder;
    std::string name = fs::path(ziel).filename().string();
    // Never the mark of the call's folder: a name without an extension, as the mark's, exports
    // the same.
    if (name.empty() || name == "." || name == ".." || name == kTakenMark) name = "export";
    if (run(app, {"--export", file.string(), folder.forProgram(name)}, &folder) != 0)
        throw Fehler("Export fehlgeschlagen.");
    std::string bytes;
    try {
        bytes = folder.read(name, std::numeric_limits<std::size_t>::max());
    } catch (const Fehler&) {
        throw Fehler("Export fehlgeschlagen.");
    }
    writeExport(ziel, bytes);
    return "Exportiert: " + ziel;
}

Json oeffnen(const Json& args, Session& session) {
    const fs::path file = planFile(args);
    session.gestartet.add(openInApp(needApp(), file));
    return "Geöffnet: " + file.string();
}

}  // namespace gatterbau::mcp
