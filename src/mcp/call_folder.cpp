#include "call_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "arguments.hpp"
#include "model/uuid.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `visit` with the name of each entry of a folder but "." and "..", read through its
// descriptor into `buffer`: nothing allocated, so that a signal handler may do it. Whether the
// folder could be read to its end (not so once it is removed).
template <typename Visit>
bool forEachEntry(int folder, char* buffer, std::size_t size, Visit visit) {
    if (::lseek(folder, 0, SEEK_SET) != 0) return false;
    ssize_t length = 0;
    while ((length = ::getdents64(folder, buffer, size)) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!isDotOrDotDot(entry->d_name)) visit(entry->d_name);
        }
    }
    return length == 0;
}

// Removes what a folder holds (files, and folders that are empty) but its mark, which goes last
// (`release`). A few passes, since entries removed while the folder is read may hide others.
void removeEntries(int folder, char* buffer, std::size_t size) {
    for (int pass = 0; pass < 8; ++pass) {
        bool found = false;
        (void)forEachEntry(folder, buffer, size, [&](const char* name) {
            if (std::strcmp(name, kTakenMark) == 0) return;
            found = true;
            if (::unlinkat(folder, name, 0) != 0 && errno == EISDIR) (void)::unlinkat(folder, name, AT_REMOVEDIR);
        });
        if (!found) return;
    }
}

// Only a folder read to its end with nothing in it: one that cannot be read is not.
bool isEmpty(int folder) {
    alignas(struct dirent64) char entries[4096];
    bool empty = true;
    return forEachEntry(folder, entries, sizeof entries, [&](const char*) { empty = false; }) && empty;
}

// Removes the entry `name` of `parent` when it still is the folder made. A folder swapped in
// between this look and the removal is removed only when empty, which whoever could swap it in
// could have done themselves.
void removeFolder(int parent, const char* name, const struct stat& made) {
    struct stat now {};
    if (::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, made))
        (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

// A folder made that could not be opened (a umask that leaves the owner no reading, no descriptor
// left) is not left behind. Its name is looked at for lack of a descriptor: what lies there now
// is removed when it is an empty folder of ours. Another call's folder, put there and not yet
// taken, that call then fails to mark, and makes another.
void removeUnopened(int parent, const char* name) {
    struct stat now {};
    if (::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_uid == ::geteuid())
        (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

// kBusy: the main thread changes the call, with the signals held on it.
enum : int { kIdle, kArmed, kBusy, kEnding, kEnded };

// What ending the running call takes, for a signal handler on any thread: prepared before the
// program starts, and read by a handler only once the state said so. The server runs one call
// at a time.
struct RunningCall {
    std::atomic<int> state{kIdle};
    std::atomic<pid_t> program{0};
    int parent = -1;
    int folder = -1;  // a descriptor of the handler's own, with its own reading position
    struct stat made {};  // the folder, as taken
    char name[64] = {};
    alignas(struct dirent64) char entries[4096] = {};
};
RunningCall running;

// Gives the running call's folder up: its entries, its mark, then itself where its name still
// holds it. Once the mark is gone another call may take the emptied folder, so nothing in it is
// removed after that. `reached` is told the steps between.
template <typename Reached>
void release(Reached reached) {
    removeEntries(running.folder, running.entries, sizeof running.entries);
    reached(FolderStep::emptied);
    (void)::unlinkat(running.folder, kTakenMark, AT_REMOVEDIR);
    reached(FolderStep::unmarked);
    removeFolder(running.parent, running.name, running.made);
}

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

void pauseAMoment() {
    const timespec moment{0, 1'000'000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &moment, nullptr);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    return set;
}

void endRunningCall(int signal);

struct sigaction endingAction() {
    struct sigaction ending {};
    ending.sa_handler = endRunningCall;
    ending.sa_mask = endingSignals();
    ending.sa_flags = SA_RESTART;
    return ending;
}

void endRunningCall(int signal) {
    bool endedACall = false;
    for (;;) {
        int seen = kArmed;
        if (running.state.compare_exchange_strong(seen, kEnding)) {
            if (const pid_t program = running.program.load(); program > 0) {
                (void)::kill(program, SIGKILL);
                while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
            release([](FolderStep) {});
            running.state.store(kEnded);
            endedACall = true;
            break;
        }
        // No call: none may begin now, as the server ends.
        if (seen == kIdle && running.state.compare_exchange_strong(seen, kEnded)) break;
        if (seen == kEnded) break;
        // The main thread is changing the call, or another thread ends it for another signal.
        pauseAMoment();
    }
    // Then as the signal asks, so that the exit status is the signal's: the default action, and
    // the signal once more, let through at once.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signal, &defaults, nullptr);
    ::raise(signal);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    // Still here: the system drops a signal of default action for the first process of a PID
    // namespace (a container's server). A call it ended ends the server all the same; without
    // one, the signal is ignored as it was.
    if (endedACall) ::_exit(128 + signal);
    const struct sigaction ending = endingAction();
    ::sigaction(signal, &ending, nullptr);
    running.state.store(kIdle);
}

// Only over the default action: a signal ignored when the server started (SIGHUP under nohup)
// stays ignored.
void installHandlers() {
    const struct sigaction ending = endingAction();
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        ::sigaction(signal, &ending, nullptr);
    }
}

// The main thread changing the call: from `from` to busy, the signals that end a call waiting
// meanwhile, so that no handler runs on top of it; `to` after. Nothing may be allocated while
// it lasts, since a handler on another thread may have been interrupted in the allocator and
// waits. Where a handler ends the call, the server is ending: this waits for that.
class Busy {
public:
    Busy(int from, int to) : to_(to) {
        const sigset_t ending = endingSignals();
        ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
        for (int seen = from; !running.state.compare_exchange_strong(seen, kBusy); seen = from) {
            if (seen != kEnding && seen != kEnded) std::abort();  // one call at a time, on one thread
            pauseAMoment();
        }
    }
    ~Busy() {
        running.state.store(to_);
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    void then(int to) { to_ = to; }

private:
    int to_;
    sigset_t previous_{};
};

Fehler unusable() { return Fehler("Der temporäre Ordner ist nicht nutzbar (TMPDIR)."); }

}  // namespace

CallFolder::CallFolder(FolderSeam seam) : seam_(std::move(seam)) {
    static const bool installed = (installHandlers(), true);
    (void)installed;
    // Named beforehand: while a folder is made, nothing is allocated.
    std::array<std::string, 8> names;
    for (auto& name : names) name = "gatterbau-" + Uuid::random().text();
    static_assert(sizeof "gatterbau-" + 36 <= sizeof running.name);
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) throw unusable();
    parent_ = ::open(temporary.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) throw unusable();
    // The program reaches the folder through its descriptor where /dev/fd leads there; the name
    // is written without allocating, since the folder is armed by then.
    char reachedAs[32] = "/dev/fd/";
    struct stat reached {};
    {
        Busy busy(kIdle, kIdle);
        make(names);
        if (folder_ >= 0) {
            busy.then(kArmed);
            const auto [end, failed] = std::to_chars(reachedAs + 8, reachedAs + sizeof reachedAs - 1, folder_);
            *end = '\0';
            throughDescriptor_ = failed == std::errc{} && ::stat(reachedAs, &reached) == 0 && sameFile(reached, running.made);
        }
    }
    if (folder_ < 0) {
        ::close(parent_);
        throw unusable();
    }
}

void CallFolder::make(const std::array<std::string, 8>& names) {
    struct stat temporaryInfo {};
    // The set-group-id bit, where the temporary folder passes it on.
    const mode_t allowed = 0700 | (::fstat(parent_, &temporaryInfo) == 0 ? temporaryInfo.st_mode & S_ISGID : 0);
    for (const auto& name : names) {
        if (::mkdirat(parent_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return;
        }
        if (seam_) seam_(FolderStep::made, name);
        if (take(name, allowed)) return;
    }
}

bool CallFolder::take(const std::string& made, mode_t allowed) {
    const char* name = made.c_str();
    const int folder = ::openat(parent_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        removeUnopened(parent_, name);
        return false;
    }
    if (seam_) seam_(FolderStep::opened, made);
    // Since it was made, another user who may write in the temporary folder may have put under
    // its name a folder of their own, a link, another folder of ours, or another call's: only a
    // folder as made is taken, owned by us, with no more rights than asked for, and empty.
    struct stat info {};
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777 & ~allowed) != 0 ||
        !isEmpty(folder)) {
        ::close(folder);
        return false;
    }
    // The mode asked for, whatever the umask took from it (the mark needs the owner's writing);
    // and a descriptor of the signal handler's own.
    const int own = ::fchmod(folder, 0700) == 0 ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (own >= 0 && seam_) seam_(FolderStep::checked, made);
    // The take itself, made at once or not at all: of two calls that both found one folder as
    // made (another user exchanged their names), only one makes its mark. A folder that holds
    // the mark already is the other call's, and being no longer empty, it is not removed here.
    if (own < 0 || ::mkdirat(folder, kTakenMark, 0) != 0) {
        removeFolder(parent_, name, info);
        if (own >= 0) ::close(own);
        ::close(folder);
        return false;
    }
    folder_ = folder;
    running.parent = parent_;
    running.folder = own;
    running.made = info;
    std::memcpy(running.name, name, std::strlen(name) + 1);
    running.program.store(0);
    return true;
}

CallFolder::~CallFolder() {
    {
        // Signals held: a handler that ends the call meanwhile did this itself, and ends the
        // server; this then waits for that.
        const Busy busy(kArmed, kIdle);
        release([&](FolderStep step) {
            if (seam_) seam_(step, running.name);
        });
    }
    for (const int fd : {running.folder, folder_, parent_}) ::close(fd);
}

std::string CallFolder::forProgram(const std::string& name) const {
    if (throughDescriptor_) return "/dev/fd/" + numberText(std::int64_t{kProgramsFolderDescriptor}) + "/" + name;
    return name;
}

std::string CallFolder::read(const std::string& name, std::size_t limit) const {
    try {
        return readFileAt(folder_, name, limit);
    } catch (const FileError& error) {
        throw Fehler(error.description);
    }
}

int CallFolder::start(const std::function<int(pid_t& program)>& launch, pid_t& program) {
    const Busy busy(kArmed, kArmed);
    const int failed = launch(program);
    running.program.store(failed == 0 ? program : 0);
    return failed;
}

void CallFolder::forget() {
    const Busy busy(kArmed, kArmed);
    running.program.store(0);
}

}  // namespace gatterbau::mcp
