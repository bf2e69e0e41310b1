#pragma once
// Permission checks pass for root, and tests may run as root (CI does). These run a check as a
// plain user: as "nobody" in a forked child when we are root, here otherwise.

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/file_io.hpp"

namespace gatterbau::testing {

struct PlainUser {
    uid_t uid;
    gid_t gid;
};

// The user a check runs as: "nobody" when we are root, ourselves otherwise; nothing when root
// finds no "nobody".
inline std::optional<PlainUser> plainUser() {
    if (::geteuid() != 0) return PlainUser{::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) return std::nullopt;
    return PlainUser{nobody->pw_uid, nobody->pw_gid};
}

// Gives `path` (a link itself, not what it names) to the plain user, so that it counts as theirs.
inline void handToPlainUser(const std::filesystem::path& path) {
    if (const auto user = plainUser(); user && ::geteuid() == 0) (void)!::lchown(path.c_str(), user->uid, user->gid);
}

// The text `check` returns, computed in a forked child after `prepare` ran there (limits,
// privileges, mounts that must not reach the test itself); "(nicht gelaufen)" when the child
// could not run it. Keep the check to file work.
inline std::string inChild(const std::function<bool()>& prepare, const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0) return "(nicht gelaufen)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!prepare()) ::_exit(1);
        ::_exit(writeAll(channel[1], check()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(nicht gelaufen)";
}

// For a child (inChild): /proc hidden in a mount namespace of its own. Needs root.
inline bool hideProc() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0;
}

// The text `check` returns, computed as the plain user; "(nicht gelaufen)" when it could not run.
// As root the check runs in a child that drops its privileges for good; keep it to file work.
inline std::string asPlainUser(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    const auto user = plainUser();
    if (!user) return "(nicht gelaufen)";
    return inChild([&] { return ::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0; },
                   check);
}

}  // namespace gatterbau::testing
