// The call's private folder in the temporary folder, taken in this process while another user
// swaps names there, and another call takes folders of its own in a child process.

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "call_folder.hpp"
#include "mcp/plan_folder.hpp"
#include "model/uuid.hpp"
#include "support/unprivileged.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using gatterbau::mcp::CallFolder;
using gatterbau::mcp::kTakenMark;
using gatterbau::mcp::FolderStep;

constexpr const char* kUnusable = "Der temporäre Ordner ist nicht nutzbar (TMPDIR).";

std::optional<struct stat> lookAt(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Written through the folder's descriptor, as the program writes.
bool writeInto(int folder, const char* name, const std::string& text) {
    const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool written = file >= 0 && gatterbau::writeAll(file, text);
    if (file >= 0) ::close(file);
    return written;
}

std::string listed(const fs::path& folder) {
    std::string text;
    for (const auto& name : namesIn(folder)) text += name + " ";
    return text;
}

// `check` as the plain user in a child of its own, whose umask and limits stay there.
std::string inChildAsPlainUser(const std::function<std::string()>& check) {
    if (::geteuid() == 0) return gatterbau::testing::asPlainUser(check);
    return gatterbau::testing::inChild([] { return true; }, check);
}

void exchange(const fs::path& a, const fs::path& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << a << " " << b;
}

// The TMPDIR of one test: a folder that all may write in, without the sticky bit, as the plain
// user reaches it too. The previous value comes back on every way out.
class CallFolderTest : public gatterbau::testing::PlanFolder {
protected:
    fs::path tmp;
    std::optional<std::string> previous;

    void SetUp() override {
        PlanFolder::SetUp();
        tmp = folder / "tmp";
        fs::create_directory(tmp);
        fs::permissions(folder, fs::perms(0755));
        fs::permissions(tmp, fs::perms(0777));
        if (const char* value = std::getenv("TMPDIR")) previous = value;
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
        else ::unsetenv("TMPDIR");
        PlanFolder::TearDown();
    }

    // The entry of the temporary folder that is `info`'s file, if any.
    std::optional<fs::path> entryOf(const struct stat& info) const {
        for (const auto& entry : fs::directory_iterator(tmp)) {
            const auto there = lookAt(entry.path());
            if (there && gatterbau::sameFile(*there, info)) return entry.path();
        }
        return std::nullopt;
    }
};

// Another call, in a child process: a server runs one call at a time, so the other call is
// another server's. It runs on a thread of its own there, as a forked child would otherwise draw
// this process's folder names. Told to, it takes a folder, the name of the first it makes
// exchanged for `swapWith` when given (another user's doing); its program writes "bild.png" there,
// and it holds the folder until it ends.
class OtherCall {
public:
    OtherCall() {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            std::thread([&] { serve(toChild[0], fromChild[1]); }).join();
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        reports_ = fromChild[0];
    }
    ~OtherCall() {
        if (child_ <= 0) return;
        ::close(commands_);
        ::close(reports_);
        ::waitpid(child_, nullptr, 0);
    }
    OtherCall(const OtherCall&) = delete;
    OtherCall& operator=(const OtherCall&) = delete;

    // The name the other call made the folder it took under, and that folder, where it took one.
    struct Taken {
        std::string name;
        struct stat folder;
    };
    std::optional<Taken> take(const std::string& swapWith = {}) {
        const std::string command = swapWith.empty() ? "-\n" : swapWith + "\n";
        if (!gatterbau::writeAll(commands_, command)) return std::nullopt;
        const std::string name = readLine(reports_);
        Taken taken{name, {}};
        if (name.empty() || ::fstatat(AT_FDCWD, (tmpOfChild() / name).c_str(), &taken.folder, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return taken;
    }

private:
    pid_t child_ = -1;
    int commands_ = -1;
    int reports_ = -1;

    static fs::path tmpOfChild() { return std::getenv("TMPDIR"); }

    static std::string readLine(int fd) {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // One take, then the folder is held until the commands end.
    static void serve(int commands, int reports) {
        const std::string swapWith = readLine(commands);
        std::string made;
        std::unique_ptr<CallFolder> call;
        try {
            call = std::make_unique<CallFolder>([&](FolderStep step, const std::string& name) {
                if (step != FolderStep::made) return;
                const bool first = made.empty();
                made = name;
                if (first && swapWith != "-")
                    (void)::renameat2(AT_FDCWD, (tmpOfChild() / name).c_str(), AT_FDCWD, (tmpOfChild() / swapWith).c_str(),
                                      RENAME_EXCHANGE);
            });
        } catch (const gatterbau::mcp::Fehler&) {
            made.clear();
        }
        // What its program writes.
        if (call && !writeInto(call->descriptor(), "bild.png", "anderer")) call.reset();
        (void)gatterbau::writeAll(reports, (call ? made : std::string()) + "\n");
        char c;
        while (::read(commands, &c, 1) > 0) {
        }
    }
};

// Only a folder as this call made it is taken, and only while no other call has taken it. Each
// case defeats one check of the take: the call then refuses with the TMPDIR reason or takes a new
// folder of its own, and what was put under its name stays as it was.
TEST_F(CallFolderTest, OnlyAFolderAsMadeAndNotAnotherCallsIsTaken) {
    const fs::path ours = folder / "unser";
    const fs::path target = folder / "ziel";
    const auto plain = gatterbau::testing::plainUser();
    std::unique_ptr<OtherCall> other;
    std::optional<OtherCall::Taken> othersTake;
    fs::path there;  // where the thing put in lies now
    const std::set<std::string> othersFolder{kTakenMark, "bild.png"};

    const auto emptyFolder = [](const fs::path& path, fs::perms mode) {
        fs::create_directory(path);
        fs::permissions(path, mode);
    };
    const auto holdsOnly = [](const fs::path& path, const std::set<std::string>& names, fs::perms mode) {
        const auto info = lookAt(path);
        return info && S_ISDIR(info->st_mode) && fs::perms(info->st_mode & 07777) == mode && namesIn(path) == names;
    };
    const struct Case {
        const char* name;
        bool needsRoot;
        FolderStep at;
        std::function<void()> prepare;
        std::function<void(const std::string& made)> act;
        std::function<bool()> unchanged;
        std::function<std::optional<struct stat>()> notToTake;
    } cases[] = {
        // The owner check.
        {"another user's empty folder", true, FolderStep::made,
         [&] {
             emptyFolder(ours, fs::perms(0700));
             ASSERT_EQ(::lchown(ours.c_str(), plain->uid, plain->gid), 0);
         },
         [&](const std::string& made) { exchange(tmp / made, ours), there = tmp / made; },
         [&] { return holdsOnly(there, {}, fs::perms(0700)) && lookAt(there)->st_uid == plain->uid; },
         [&] { return lookAt(there); }},
        // Opening without following links.
        {"a link to an empty folder of ours", false, FolderStep::made,
         [&] {
             emptyFolder(target, fs::perms(0700));
             fs::create_directory_symlink(target, ours);
         },
         [&](const std::string& made) { exchange(tmp / made, ours), there = tmp / made; },
         [&] { return fs::is_symlink(there) && fs::read_symlink(there) == target && holdsOnly(target, {}, fs::perms(0700)); },
         [&] { return lookAt(target); }},
        // The emptiness check.
        {"a folder of ours holding a file", false, FolderStep::made,
         [&] {
             emptyFolder(ours, fs::perms(0700));
             std::ofstream(ours / "wichtig") << "bleibt";
         },
         [&](const std::string& made) { exchange(tmp / made, ours), there = tmp / made; },
         [&] { return holdsOnly(there, {"wichtig"}, fs::perms(0700)) && gatterbau::readFile(there / "wichtig") == "bleibt"; },
         [&] { return lookAt(there); }},
        // The mode check.
        {"an empty folder of ours that others may read", false, FolderStep::made, [&] { emptyFolder(ours, fs::perms(0755)); },
         [&](const std::string& made) { exchange(tmp / made, ours), there = tmp / made; },
         [&] { return holdsOnly(there, {}, fs::perms(0755)); }, [&] { return lookAt(there); }},
        // Another call's folder, taken before this call opens its own name.
        {"a folder another call has taken", false, FolderStep::made,
         [&] {
             other = std::make_unique<OtherCall>();
             othersTake = other->take();
             ASSERT_TRUE(othersTake);
         },
         [&](const std::string& made) { exchange(tmp / made, tmp / othersTake->name), there = tmp / made; },
         [&] { return holdsOnly(there, othersFolder, fs::perms(0700)) && gatterbau::sameFile(*lookAt(there), othersTake->folder); },
         [&] { return othersTake->folder; }},
        // The take itself: another call takes this call's folder after its checks.
        {"a folder another call takes after the checks", false, FolderStep::checked,
         [&] { other = std::make_unique<OtherCall>(); },
         [&](const std::string& made) {
             const auto before = lookAt(tmp / made);
             othersTake = other->take(made);
             ASSERT_TRUE(othersTake && before && gatterbau::sameFile(othersTake->folder, *before));
             there = tmp / othersTake->name;
         },
         [&] { return holdsOnly(there, othersFolder, fs::perms(0700)) && gatterbau::sameFile(*lookAt(there), othersTake->folder); },
         [&] { return othersTake->folder; }},
        // Reading the folder's entries: one removed after its open cannot be read.
        {"a folder removed after its open", false, FolderStep::opened, [] {},
         [&](const std::string& made) { ASSERT_EQ(::rmdir((tmp / made).c_str()), 0); }, [] { return true; },
         [] { return std::nullopt; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && (::geteuid() != 0 || !plain)) {
            std::cout << "Übersprungen ohne root: " << c.name << "\n";
            continue;
        }
        c.prepare();
        bool acted = false;
        std::string actedOn;
        std::set<std::string> checked;
        std::optional<struct stat> held;
        std::string text = "(genommen)";
        try {
            const CallFolder call([&](FolderStep step, const std::string& made) {
                if (step == FolderStep::checked) checked.insert(made);
                if (acted || step != c.at) return;
                acted = true;
                actedOn = made;
                c.act(made);
            });
            // A new folder of its own, in the temporary folder, holding only its mark.
            struct stat info {};
            EXPECT_EQ(::fstat(call.descriptor(), &info), 0);
            held = info;
            const auto entry = entryOf(info);
            EXPECT_TRUE(entry && holdsOnly(*entry, {kTakenMark}, fs::perms(0700)));
            EXPECT_EQ(info.st_uid, ::geteuid());
            if (const auto theirs = c.notToTake()) {
                EXPECT_FALSE(gatterbau::sameFile(info, *theirs));
            }
        } catch (const gatterbau::mcp::Fehler& error) {
            text = error.text;
        }
        EXPECT_TRUE(acted);
        // Refused by the checks, before it could be marked.
        if (c.at != FolderStep::checked) {
            EXPECT_EQ(checked.count(actedOn), 0u);
        }
        EXPECT_TRUE(text == "(genommen)" || text == kUnusable) << text;
        EXPECT_TRUE(c.unchanged());
        if (held) {
            EXPECT_FALSE(entryOf(*held)) << "the call's folder is left";
        }
        other.reset();
        for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());
        for (const auto& path : {ours, target}) fs::remove_all(path);
    }
}

// What lies under the call's name when it ends is removed only when it is the call's folder: an
// empty folder put there meanwhile stays, another user's or another call's. The call's own folder,
// renamed away, is emptied of everything, its mark included.
TEST_F(CallFolderTest, AFolderPutUnderTheCallsNameMeanwhileStays) {
    const auto plain = gatterbau::testing::plainUser();
    for (const bool anotherUsers : {false, true}) {
        SCOPED_TRACE(anotherUsers ? "another user's" : "ours");
        if (anotherUsers && (::geteuid() != 0 || !plain)) continue;
        std::string name;
        {
            const CallFolder call([&](FolderStep step, const std::string& made) {
                if (step == FolderStep::made) name = made;
            });
            ASSERT_TRUE(writeInto(call.descriptor(), "bild.png", "x"));
            fs::rename(tmp / name, tmp / "weg");
            fs::create_directory(tmp / name);
            if (anotherUsers) {
                ASSERT_EQ(::chown((tmp / name).c_str(), plain->uid, plain->gid), 0);
            }
        }
        EXPECT_TRUE(fs::is_directory(tmp / name));
        EXPECT_TRUE(fs::is_empty(tmp / "weg"));
        for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());
    }
}

// The server reads back and empties only the folder itself: a link in it is neither read through
// nor is what it names removed.
TEST_F(CallFolderTest, ALinkInTheFolderIsNeitherReadThroughNorFollowedWhenEmptied) {
    const fs::path secret = folder / "geheim";
    fs::create_directory(folder / "inhalt");
    std::ofstream(folder / "inhalt" / "bleibt") << "x";
    gatterbau::writeFileAtomically(secret, "geheim");
    {
        const CallFolder call;
        ASSERT_EQ(::symlinkat(secret.c_str(), call.descriptor(), "bild.png"), 0);
        ASSERT_EQ(::symlinkat((folder / "inhalt").c_str(), call.descriptor(), "ordner"), 0);
        std::string text = "(gelesen)";
        try {
            text = call.read("bild.png");
        } catch (const gatterbau::mcp::Fehler& error) {
            text = error.text;
        }
        EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(gatterbau::readFile(secret), "geheim");
    EXPECT_TRUE(fs::exists(folder / "inhalt" / "bleibt"));
}

// Under the user's umask the folder still has mode 0700, so that the program's files are read
// back, also where the temporary folder passes its group on. Where it cannot be opened (a umask
// that leaves the owner no reading, no descriptor left) the call refuses, and leaves no folder.
TEST_F(CallFolderTest, UnderTheUsersUmaskItWorksOrRefusesAndLeavesNoFolder) {
    // The temporary folder takes the first descriptor left, the call's folder the next `left`.
    const auto descriptorsLeft = [](int left) {
        return [left] {
            // Opened beforehand: the source of folder names, and what a sanitizer's first check of
            // the error's type opens.
            (void)gatterbau::Uuid::random();
            (void)gatterbau::mcp::Fehler("");
            std::vector<int> free;
            for (int i = 0; i <= left; ++i) free.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            for (const int fd : free) ::close(fd);
            const rlimit limit{static_cast<rlim_t>(free.back()) + 1, static_cast<rlim_t>(free.back()) + 1};
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        };
    };
    const auto none = [] { return true; };
    const struct {
        const char* name;
        mode_t umask;
        fs::perms temporaryMode;
        std::function<bool()> limit;
        const char* expected;
    } cases[] = {
        {"umask 0277", 0277, fs::perms(0777), none, "gelesen"},
        {"set-group-id temporary folder", 0077, fs::perms(02777), none, "gelesen"},
        {"umask 0477", 0477, fs::perms(0777), none, kUnusable},
        {"umask 0777", 0777, fs::perms(0777), none, kUnusable},
        {"no descriptor left for the folder", 0077, fs::perms(0777), descriptorsLeft(0), kUnusable},
        {"no descriptor left for the signal handler's", 0077, fs::perms(0777), descriptorsLeft(1), kUnusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(tmp, c.temporaryMode);
        const std::string text = inChildAsPlainUser([&] {
            ::umask(c.umask);
            if (!c.limit()) return std::string("(keine Grenze)");
            try {
                const CallFolder call;
                // The program writes under the same umask; what it wrote is read back.
                if (!writeInto(call.descriptor(), "bild.png", "gelesen")) return std::string("(nicht geschrieben)");
                return call.read("bild.png");
            } catch (const gatterbau::mcp::Fehler& error) {
                return error.text;
            }
        });
        EXPECT_EQ(text, c.expected);
        EXPECT_TRUE(fs::is_empty(tmp)) << listed(tmp);
        for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());
    }
}

// A folder made that cannot be opened is removed, but not another user's that the plain user
// cannot open either, put under the call's name.
TEST_F(CallFolderTest, AnotherUsersFolderThatCannotBeOpenedStays) {
    if (::geteuid() != 0 || !gatterbau::testing::plainUser()) GTEST_SKIP() << "another user's folder needs root";
    const fs::path theirs = tmp / "fremd";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms(0700));
    const auto before = lookAt(theirs);
    const std::string text = gatterbau::testing::asPlainUser([&] {
        bool acted = false;
        bool swapped = false;
        try {
            const CallFolder call([&](FolderStep step, const std::string& made) {
                if (acted || step != FolderStep::made) return;
                acted = true;
                swapped = ::renameat2(AT_FDCWD, (tmp / made).c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0;
            });
            return std::string(swapped ? "genommen" : "(nicht vertauscht)");
        } catch (const gatterbau::mcp::Fehler& error) {
            return swapped ? error.text : "(nicht vertauscht)";
        }
    });
    EXPECT_TRUE(text == "genommen" || text == kUnusable) << text;
    const auto there = entryOf(*before);
    ASSERT_TRUE(there);
    EXPECT_TRUE(fs::is_empty(*there));
    EXPECT_EQ(lookAt(*there)->st_uid, 0u);
}

// Giving its folder up, the call removes its mark last, and nothing after it: until then no other
// call takes the folder; one that takes it then keeps what it put there, its mark included.
TEST_F(CallFolderTest, AFolderGivenUpIsAnotherCallsOnlyOnceUnmarkedAndThenKeepsItsMark) {
    for (const FolderStep at : {FolderStep::emptied, FolderStep::unmarked}) {
        const bool unmarked = at == FolderStep::unmarked;
        SCOPED_TRACE(unmarked ? "unmarked" : "emptied");
        std::optional<OtherCall::Taken> othersTake;
        {
            OtherCall other;
            struct stat ours {};
            {
                const CallFolder call([&](FolderStep step, const std::string& made) {
                    if (step == at) othersTake = other.take(made);
                });
                ASSERT_EQ(::fstat(call.descriptor(), &ours), 0);
                ASSERT_TRUE(writeInto(call.descriptor(), "bild.png", "x"));
            }
            ASSERT_TRUE(othersTake);
            EXPECT_EQ(gatterbau::sameFile(othersTake->folder, ours), unmarked);
            const auto there = entryOf(othersTake->folder);
            ASSERT_TRUE(there);
            EXPECT_EQ(namesIn(*there), (std::set<std::string>{kTakenMark, "bild.png"}));
        }
        for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());
    }
}

}  // namespace
