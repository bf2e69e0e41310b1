#pragma once
// Runs a program as the tool server starts `Gatterbau --export`: a bare environment with no
// display, the standard streams sent to files, and only the exit status to go by.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gatterbau::testing {

// The standard streams go to files rather than pipes: a program that talks too much cannot
// block the caller.
struct BareStart {
    std::string locale;  // LC_ALL on top of HOME and PATH; none when empty
    std::string folder;  // the current directory; the caller's when empty
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    std::vector<std::string> environment = {};  // further "NAME=value" entries
};

struct BareEnd {
    bool started = false;
    int status = -1;           // -1 when it did not start or ended by a signal
    double peakMegabytes = 0;  // the child's peak resident memory
};

// `args` starts with the program's path.
inline BareEnd runBare(const std::vector<std::string>& args, const BareStart& start = {}) {
    const std::string home = std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/root");
    const std::string language = "LC_ALL=" + start.locale;
    char path[] = "PATH=/usr/bin:/bin";
    std::vector<char*> env{const_cast<char*>(home.c_str()), path};
    if (!start.locale.empty()) env.push_back(const_cast<char*>(language.c_str()));
    for (const auto& entry : start.environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, start.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, start.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // ru_maxrss is in KiB.
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace gatterbau::testing
