#pragma once
// Runs the real gatterbau-mcp program with the given standard input, as an assistant starts it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "util/file_io.hpp"

extern char** environ;

namespace gatterbau::testing {

struct ServerRun {
    std::string output;
    int status = -1;     // exit status, -1 when ended by a signal
    int signal = 0;
};

// `readOutput` false closes the program's output at once, as an assistant that went away.
// `shell` runs the program through sh -c with these commands before it (limits).
inline ServerRun runServer(const std::string& input, bool readOutput = true, const std::string& shell = {}) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = shell + "; exec \"" GATTERBAU_MCP_BINARY "\"";
    char* direct[] = {const_cast<char*>(GATTERBAU_MCP_BINARY), nullptr};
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
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (!readOutput) ::close(out[0]);
    if (spawned != 0) return {};

    std::thread writer([&] {
        // A program that ended early fails the write; what it answered so far still counts.
        (void)writeAll(in[1], input);
        ::close(in[1]);
    });
    ServerRun run;
    if (readOutput) {
        char buffer[65536];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
    }
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace gatterbau::testing
