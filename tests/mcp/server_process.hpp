#pragma once
// Runs the real gatterbau-mcp program as an assistant starts it: with all its input at once, or
// kept open and spoken to line by line.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/file_io.hpp"

extern char** environ;

namespace gatterbau::testing {

struct ServerRun {
    std::string output;
    int status = -1;     // exit status, -1 when ended by a signal
    int signal = 0;
};

// A started program with pipes to its standard input and from its standard output; pid 0 when
// it could not be started.
struct Spawned {
    pid_t pid = 0;
    int toProgram = -1;
    int fromProgram = -1;
};

// `shell` runs the program through sh -c with these commands before it (limits). Another
// `program` (a copy elsewhere) and `environment` may stand in for the built program and ours.
inline Spawned spawnServer(const std::string& shell = {}, const std::string& program = GATTERBAU_MCP_BINARY,
                           char* const* environment = environ) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = shell + "; exec \"" + program + "\"";
    char* direct[] = {const_cast<char*>(program.c_str()), nullptr};
    char* viaShell[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    char** argv = shell.empty() ? direct : viaShell;
    // Our writes to a program that ended must fail, not kill the test; the program itself
    // starts with the default action, as an assistant starts it.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    Spawned spawned;
    const int failed = ::posix_spawn(&spawned.pid, argv[0], &actions, &attributes, argv, environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return {};
    }
    spawned.toProgram = in[1];
    spawned.fromProgram = out[0];
    return spawned;
}

// The program in a terminal, as a user starts it in a terminal window: a pseudo-terminal is its
// controlling terminal and its standard input, output and error, passing bytes as they are.
// Both ends of the returned program are the terminal's other side.
inline Spawned spawnOnTerminal(const std::string& program = GATTERBAU_MCP_BINARY) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    const std::string terminal = ::ptsname(master);
    // Raw before anything is written: no echo, no line ends changed.
    const int configured = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (configured < 0 || ::tcgetattr(configured, &raw) != 0) return {};
    ::cfmakeraw(&raw);
    ::tcsetattr(configured, TCSANOW, &raw);
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A session of its own, whose first terminal opened becomes its controlling terminal.
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);
        if (slave < 0) ::_exit(127);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::execle(program.c_str(), program.c_str(), nullptr, environ);
        ::_exit(127);
    }
    ::close(configured);
    if (pid < 0) {
        ::close(master);
        return {};
    }
    return {pid, ::fcntl(master, F_DUPFD_CLOEXEC, 3), master};
}

// The JSON-RPC line of one tool call, with its line feed.
inline std::string callLine(int id, const std::string& tool, const nlohmann::json& args) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", args}}}}
               .dump() +
           "\n";
}

// `readOutput` false closes the program's output at once, as an assistant that went away.
inline ServerRun runServer(const std::string& input, bool readOutput = true, const std::string& shell = {}) {
    const Spawned program = spawnServer(shell);
    if (program.pid == 0) return {};
    if (!readOutput) ::close(program.fromProgram);

    std::thread writer([&] {
        // A program that ended early fails the write; what it answered so far still counts.
        (void)writeAll(program.toProgram, input);
        ::close(program.toProgram);
    });
    ServerRun run;
    if (readOutput) {
        char buffer[65536];
        for (ssize_t n; (n = ::read(program.fromProgram, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(program.fromProgram);
    }
    writer.join();
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// One program kept running and spoken to line by line, as an assistant does.
class OpenServer {
public:
    OpenServer() : program_(spawnServer()) {}
    OpenServer(const std::string& program, char* const* environment, const std::string& shell = {})
        : program_(spawnServer(shell, program, environment)) {}
    explicit OpenServer(Spawned program) : program_(program) {}
    ~OpenServer() {
        if (program_.pid == 0) return;
        ::close(program_.toProgram);
        ::close(program_.fromProgram);
        int status = 0;
        ::waitpid(program_.pid, &status, 0);
    }
    OpenServer(const OpenServer&) = delete;
    OpenServer& operator=(const OpenServer&) = delete;

    // Sends one request line and returns the answer line without its line feed; empty when
    // the program is not there, ended without answering or (with `patienceMs`) kept silent
    // that long.
    std::string exchange(const std::string& line, int patienceMs = -1) {
        if (program_.pid == 0 || !writeAll(program_.toProgram, line + "\n")) return {};
        while (pending_.find('\n') == std::string::npos) {
            pollfd answer{program_.fromProgram, POLLIN, 0};
            if (::poll(&answer, 1, patienceMs) == 0) return {};
            char chunk[65536];
            const ssize_t n = ::read(program_.fromProgram, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        const auto end = pending_.find('\n');
        std::string answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return answer;
    }

    // One tool call's answer line, as exchange gives it.
    std::string call(int id, const std::string& tool, const nlohmann::json& args) {
        std::string line = callLine(id, tool, args);
        line.pop_back();
        return exchange(line);
    }

    pid_t pid() const { return program_.pid; }

private:
    Spawned program_;
    std::string pending_;  // read beyond the last answer
};

}  // namespace gatterbau::testing
