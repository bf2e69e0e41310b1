// What a write of a plan file accepts: a regular file the process may write, or a path where
// nothing is yet, reached through any links; everything else is refused and left as it was.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "model/uuid.hpp"
#include "support/unprivileged.hpp"
#include "util/file_io.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"

namespace gatterbau {
namespace {

namespace fs = std::filesystem;

const WriteRules kPlanRules{.kinds = FileKinds::regularOnly, .limit = kMaxPlanBytes};

class PlanWrite : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() / ("gatterbau-test-" + Uuid::random().text());
        fs::create_directories(folder);
        testing::handToPlainUser(folder);
    }
    void TearDown() override {
        // A write-protected folder would keep its files from a user without privileges.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    // What lies in the folder, down to link targets, contents, modes and owners.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            std::string text = numberText(std::int64_t{info.st_mode}) + " " + numberText(std::int64_t{info.st_uid}) +
                               ":" + numberText(std::int64_t{info.st_gid});
            if (entry.is_symlink()) text += " -> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file()) text += " " + readFile(entry.path());
            entries[entry.path().string()] = text;
        }
        return entries;
    }
    void write(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) const {
        writeFileAtomically(path, text);
        fs::permissions(path, mode);
        testing::handToPlainUser(path);
    }
};

// The failure of a write, or "(kein Fehler)".
std::string failureOf(const fs::path& path, std::string_view bytes, const WriteRules& rules) {
    try {
        writeFileAtomically(path, bytes, rules);
        return "(kein Fehler)";
    } catch (const FileError& error) {
        return error.description;
    }
}

TEST_F(PlanWrite, RefusedTargetsStayAsTheyWere) {
    ASSERT_TRUE(testing::plainUser()) << "no user without privileges";
    int reader = -1;
    const struct {
        const char* name;
        std::function<fs::path()> make;
        std::string reason;
        bool plainUser = false;  // permission checks that root would pass
        std::size_t limit = kMaxPlanBytes;
    } cases[] = {
        {"pipe with a reader",
         [&] {
             const fs::path pipe = folder / "rohr.gatterbau";
             ::mkfifo(pipe.c_str(), 0600);
             reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
             return pipe;
         },
         "keine gewöhnliche Datei"},
        {"link to /dev/null",
         [&] {
             fs::create_symlink("/dev/null", folder / "null.gatterbau");
             return folder / "null.gatterbau";
         },
         "keine gewöhnliche Datei"},
        {"folder", [&] { return folder; }, "das ist ein Ordner"},
        {"new name ending in a slash", [&] { return fs::path(folder.string() + "/neu/"); }, "das ist ein Ordner"},
        {"empty path", [] { return fs::path(); }, "Datei oder Ordner nicht gefunden"},
        {"write-protected file",
         [&] {
             write(folder / "ro.gatterbau", "alt", fs::perms(0444));
             return folder / "ro.gatterbau";
         },
         "keine Berechtigung", true},
        {"writable file in a write-protected folder",
         [&] {
             fs::create_directory(folder / "fest");
             write(folder / "fest/plan.gatterbau", "alt");
             fs::permissions(folder / "fest", fs::perms(0555));
             testing::handToPlainUser(folder / "fest");
             return folder / "fest/plan.gatterbau";
         },
         "der Ordner erlaubt nicht, die Datei zu ersetzen", true},
        {"link loop",
         [&] {
             fs::create_symlink("b.gatterbau", folder / "a.gatterbau");
             fs::create_symlink("a.gatterbau", folder / "b.gatterbau");
             return folder / "a.gatterbau";
         },
         "zu viele symbolische Verweise"},
        {"too large",
         [&] {
             write(folder / "gross.gatterbau", "alt");
             return folder / "gross.gatterbau";
         },
         "Datei zu groß", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make();
        const auto before = snapshot();
        const WriteRules rules{.kinds = FileKinds::regularOnly, .limit = c.limit};
        const std::string failure = c.plainUser ? testing::asPlainUser([&] { return failureOf(path, "neu", rules); })
                                                : failureOf(path, "neu", rules);
        EXPECT_EQ(failure, "Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: " + c.reason);
        EXPECT_EQ(snapshot(), before);
    }
    char received[8];
    EXPECT_LT(::read(reader, received, sizeof received), 1) << "written into the pipe";
    ::close(reader);
}

// An export may go into a pipe that only a descriptor's link names, as /dev/stdout does when a
// shell pipes the program's output on; a plan may not.
TEST_F(PlanWrite, PipesNamedByDescriptorLinksAreWrittenIntoByExports) {
    for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const fs::path named = prefix + numberText(std::int64_t{ends[1]});
        writeFileAtomically(named, "Zeile\n");
        char received[16] = {};
        EXPECT_EQ(::read(ends[0], received, sizeof received), 6) << prefix;
        EXPECT_EQ(std::string(received), "Zeile\n");
        EXPECT_EQ(failureOf(named, "x", kPlanRules),
                  "Datei " + inQuotes(named.string()) + " kann nicht gespeichert werden: keine gewöhnliche Datei");
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

// A link whose target is missing is written through, as one whose target exists: the link stays.
TEST_F(PlanWrite, LinksStayAlsoWhenTheirTargetIsMissing) {
    fs::create_directory(folder / "ablage");
    fs::create_symlink("ablage/plan.gatterbau", folder / "plan.gatterbau");
    writeFileAtomically(folder / "plan.gatterbau", "neu", kPlanRules);
    EXPECT_TRUE(fs::is_symlink(folder / "plan.gatterbau"));
    EXPECT_EQ(readFile(folder / "ablage/plan.gatterbau"), "neu");
    writeFileAtomically(folder / "plan.gatterbau", "neuer", kPlanRules);
    EXPECT_TRUE(fs::is_symlink(folder / "plan.gatterbau"));
    EXPECT_EQ(readFile(folder / "ablage/plan.gatterbau"), "neuer");
}

// A replaced file keeps its mode, and its owner and group as far as the writer may set them:
// root keeps a user's plan that user's, a user keeps a shared file's group.
TEST_F(PlanWrite, ReplacedFilesKeepModeOwnerAndGroup) {
    const auto user = testing::plainUser();
    ASSERT_TRUE(user);
    const auto owners = [](const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return numberText(std::int64_t{info.st_mode & 07777}) + " " + numberText(std::int64_t{info.st_uid}) + ":" +
               numberText(std::int64_t{info.st_gid});
    };
    const fs::path own = folder / "eigen.gatterbau";
    write(own, "alt", fs::perms(0640));
    const std::string before = owners(own);
    writeFileAtomically(own, "neu", kPlanRules);
    EXPECT_EQ(owners(own), before);
    EXPECT_EQ(readFile(own), "neu");

    if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to make";
    // Root's file in the plain user's group, written by the plain user.
    const fs::path shared = folder / "geteilt.gatterbau";
    writeFileAtomically(shared, "alt");
    ASSERT_EQ(::chown(shared.c_str(), 0, user->gid), 0);
    fs::permissions(shared, fs::perms(0660));
    const std::string expected = numberText(std::int64_t{0660}) + " " + numberText(std::int64_t{user->uid}) + ":" + numberText(std::int64_t{user->gid});
    EXPECT_EQ(testing::asPlainUser([&] {
                  writeFileAtomically(shared, "neu", kPlanRules);
                  return owners(shared);
              }),
              expected);
    EXPECT_EQ(readFile(shared), "neu");
}

// Mode, owner and group of a file, links followed.
std::string ownersOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "(fehlt)";
    return numberText(std::int64_t{info.st_mode & 07777}) + " " + numberText(std::int64_t{info.st_uid}) + ":" +
           numberText(std::int64_t{info.st_gid});
}

// The file replaced is the file looked at. The folder's owner, a plain user, swaps its own file
// for a link to a private file of ours while we write: that file never gets the plain user's
// owner or mode (at most the bytes, as a plain write through the link would bring them).
TEST_F(PlanWrite, ALinkSwappedInMeanwhileNeverHandsItsFileOn) {
    ASSERT_TRUE(testing::plainUser()) << "no user without privileges";
    fs::create_directory(folder / "geheim");
    const fs::path secret = folder / "geheim/datei";
    for (const WriteStep step : {WriteStep::looked, WriteStep::created, WriteStep::replacing}) {
        SCOPED_TRACE(static_cast<int>(step));
        writeFileAtomically(secret, "geheim");
        fs::permissions(secret, fs::perms(0600));
        const std::string secretBefore = ownersOf(secret);
        const fs::path target = folder / "export.csv";
        fs::remove(target);
        write(target, "alt", fs::perms(0644));
        bool swapped = false;
        const auto swap = [&](WriteStep now) {
            if (now != step || swapped) return;
            swapped = true;
            EXPECT_EQ(testing::asPlainUser([&] {
                          const fs::path staged = folder / "umweg";
                          fs::create_symlink("geheim/datei", staged);
                          fs::rename(staged, target);
                          return std::string("getauscht");
                      }),
                      "getauscht");
        };
        const std::string failure = failureOf(target, "neu", {.seam = swap});
        EXPECT_TRUE(swapped);
        EXPECT_EQ(failure.find("Systemfehler"), std::string::npos) << failure;
        EXPECT_EQ(ownersOf(secret), secretBefore);
        EXPECT_TRUE(fs::is_symlink(target) || readFile(target) == "neu");
    }
}

// Another user watching the folder never reads the new bytes of a file they may not read: the
// temporary file is private until it has the old file's owner and mode.
TEST_F(PlanWrite, TheTemporaryFileIsPrivateUntilItHasTheOldMode) {
    for (const auto mode : {fs::perms(0640), fs::perms(0666)}) {
        const fs::path target = folder / "plan.gatterbau";
        write(target, "alt", mode);
        std::string created;
        writeFileAtomically(target, "neu", {.seam = [&](WriteStep step) {
                                if (step != WriteStep::created) return;
                                for (const auto& entry : fs::directory_iterator(folder))
                                    if (entry.path().extension() == ".tmp") created = ownersOf(entry.path()).substr(0, 3);
                            }});
        EXPECT_EQ(created, "384");  // 0600
        EXPECT_EQ(ownersOf(target).substr(0, 3), numberText(std::int64_t(mode)));
    }
}

const WriteRules kExportRules{.whenReplaceRefused = WhenReplaceRefused::writeInPlace};

// Where the folder refuses a replacement, an export goes into the file itself as a plain write
// would (same file, owner and mode), while a plan keeps its file and says why. Checked as a
// plain user.
TEST_F(PlanWrite, ExportsAreWrittenInPlaceWhereTheFolderRefusesAReplacement) {
    ASSERT_TRUE(testing::plainUser()) << "no user without privileges";
    const struct {
        const char* name;
        std::function<fs::path()> make;
        std::string planReason;
        bool exportWritten = true;
    } cases[] = {
        {"writable file in a write-protected folder",
         [&] {
             fs::create_directory(folder / "fest");
             write(folder / "fest/aus.csv", "alt", fs::perms(0666));
             fs::permissions(folder / "fest", fs::perms(0555));
             testing::handToPlainUser(folder / "fest");
             return folder / "fest/aus.csv";
         },
         "der Ordner erlaubt nicht, die Datei zu ersetzen"},
        {"new file in a write-protected folder",
         [&] { return folder / "fest/neu.csv"; },
         "der Ordner erlaubt nicht, die Datei anzulegen", false},
        {"another user's writable file in a sticky shared folder",
         [&] {
             fs::create_directory(folder / "geteilt");
             fs::permissions(folder / "geteilt", fs::perms(01777));
             writeFileAtomically(folder / "geteilt/aus.csv", "alt");
             fs::permissions(folder / "geteilt/aus.csv", fs::perms(0666));
             return folder / "geteilt/aus.csv";
         },
         "der Ordner erlaubt nicht, die Datei zu ersetzen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make();
        if (::geteuid() != 0 && std::string_view(c.name).starts_with("another")) continue;  // needs root to make
        const auto before = snapshot();
        const std::string planFailure = testing::asPlainUser([&] { return failureOf(path, "neu", kPlanRules); });
        EXPECT_EQ(planFailure, "Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: " + c.planReason);
        EXPECT_EQ(snapshot(), before);

        const std::string exportFailure = testing::asPlainUser([&] { return failureOf(path, "neu", kExportRules); });
        if (!c.exportWritten) {
            EXPECT_EQ(exportFailure, planFailure);
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_EQ(exportFailure, "(kein Fehler)");
        auto expected = before;
        const std::string old = expected[path.string()];
        expected[path.string()] = old.substr(0, old.rfind(' ')) + " neu";
        EXPECT_EQ(snapshot(), expected) << "not the same file, owner and mode";
    }
}

// A file mounted into place on its own cannot be renamed over: an export goes into it, a plan
// says so. Needs root for the mount, in a mount namespace of a child of its own.
TEST_F(PlanWrite, AFileMountedOnItsOwnIsWrittenInPlaceByExportsOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const fs::path source = folder / "quelle.csv";
    const fs::path mounted = folder / "aus.csv";
    write(source, "alt");
    write(mounted, "");
    const std::string outcome = testing::inChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
        },
        [&] {
            const std::string plan = failureOf(mounted, "neu", kPlanRules);
            const std::string exported = failureOf(mounted, "neu", kExportRules);
            return plan + "|" + exported + "|" + readFile(source);
        });
    if (outcome == "(nicht gelaufen)") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(outcome, "Datei " + inQuotes(mounted.string()) +
                           " kann nicht gespeichert werden: die Datei ist einzeln eingehängt|(kein Fehler)|neu");
}

// Only a refused replacement leads to a write in place, never a failed write: that would
// destroy the old file as well. The file size limit makes the write itself fail.
TEST_F(PlanWrite, AFailedWriteNeverFallsBackToWritingInPlace) {
    const fs::path path = folder / "aus.csv";
    write(path, "alt-alt-alt-alt");
    const std::string failure = testing::inChild(
        [] {
            const rlimit small{4, 4};
            return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        },
        [&] { return failureOf(path, "neu-neu-neu-neu", kExportRules); });
    EXPECT_EQ(failure, "Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: Datei zu groß");
    EXPECT_EQ(readFile(path), "alt-alt-alt-alt");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "temporary file left";
}

// One entry of an access list in its stored form: tag, permissions, id.
std::string aclEntry(std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 2; ++i) bytes[i] = static_cast<char>(tag >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[2 + i] = static_cast<char>(perm >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(id >> (8 * i));
    return bytes;
}

// A replaced file keeps its extended attributes: its own ones and its access list.
TEST_F(PlanWrite, ReplacedFilesKeepTheirExtendedAttributes) {
    const fs::path path = folder / "plan.gatterbau";
    const fs::path plain = folder / "ohne.gatterbau";
    write(path, "alt", fs::perms(0640));
    write(plain, "alt", fs::perms(0640));
    const auto attribute = [](const fs::path& file, const char* name) {
        std::string value(256, '\0');
        const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
        return size < 0 ? std::string("(fehlt)") : value.substr(0, static_cast<std::size_t>(size));
    };
    // An access list that lets one more user read: owner rw, user 65534 r, group r, mask r, others none.
    const std::string acl = std::string("\x02\0\0\0", 4) + aclEntry(0x01, 6, ~0u) + aclEntry(0x02, 4, 65534) +
                            aclEntry(0x04, 4, ~0u) + aclEntry(0x10, 4, ~0u) + aclEntry(0x20, 0, ~0u);
    const bool userAttributes = ::setxattr(path.c_str(), "user.gatterbau", "eins", 4, 0) == 0;
    const bool accessList = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    if (!userAttributes && !accessList) GTEST_SKIP() << "no extended attributes on this file system";
    const std::string own = attribute(path, "user.gatterbau");
    const std::string list = attribute(path, "system.posix_acl_access");
    // The folder's access list for new files is no part of a file replaced: a file without a
    // list of its own gets none, and so no more readers.
    const bool folderList = ::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
    writeFileAtomically(path, "neu", kPlanRules);
    writeFileAtomically(plain, "neu", kPlanRules);
    EXPECT_EQ(readFile(path), "neu");
    EXPECT_EQ(attribute(path, "user.gatterbau"), own);
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), list);
    EXPECT_EQ(ownersOf(path).substr(0, 3), numberText(std::int64_t{0640}));
    if (folderList) {
        EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(fehlt)");
    }
    EXPECT_EQ(ownersOf(plain).substr(0, 3), numberText(std::int64_t{0640}));
}

// Where the writer cannot give the new file the old one's owner and group, an export is written
// in place and keeps them, as a plain write does; a plan is replaced under the writer's group,
// which then gets no more than others. Root's file, written as a plain user.
TEST_F(PlanWrite, OwnersThatCannotBeKeptSendExportsInPlaceAndGivePlansNoWiderGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to make";
    const auto user = testing::plainUser();
    ASSERT_TRUE(user);
    const auto inode = [](const fs::path& file) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_ino;
    };
    const fs::path exported = folder / "aus.csv";
    const fs::path plan = folder / "plan.gatterbau";
    for (const fs::path& file : {exported, plan}) {
        writeFileAtomically(file, "alt");
        fs::permissions(file, fs::perms(0666));
    }
    const auto exportedInode = inode(exported);
    // Bytes that do not fit (here beyond the file size limit) never reach the file itself.
    const std::string tooLarge = testing::inChild(
        [&] {
            const rlimit small{2, 2};
            return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &small) == 0 &&
                   ::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0;
        },
        [&] { return failureOf(exported, "neu", kExportRules); });
    EXPECT_EQ(tooLarge, "Datei " + inQuotes(exported.string()) + " kann nicht gespeichert werden: Datei zu groß");
    EXPECT_EQ(readFile(exported), "alt");
    EXPECT_EQ(testing::asPlainUser([&] { return failureOf(exported, "neu", kExportRules); }), "(kein Fehler)");
    EXPECT_EQ(readFile(exported), "neu");
    EXPECT_EQ(inode(exported), exportedInode);
    EXPECT_EQ(ownersOf(exported), numberText(std::int64_t{0666}) + " 0:0");

    // The plain user may write it as one of the others, who may not read it; the group may.
    fs::permissions(plan, fs::perms(0662));
    EXPECT_EQ(testing::asPlainUser([&] { return failureOf(plan, "neu", kPlanRules); }), "(kein Fehler)");
    EXPECT_EQ(readFile(plan), "neu");
    EXPECT_EQ(ownersOf(plan), numberText(std::int64_t{0622}) + " " + numberText(std::int64_t{user->uid}) + ":" +
                                  numberText(std::int64_t{user->gid}));
}

// A file that a link of the system's reaches by no name (here a deleted one, open elsewhere)
// cannot be replaced: an export goes into it, a plan says why.
TEST_F(PlanWrite, AFileWithoutANameIsWrittenInPlaceByExportsOnly) {
    // Deleted, and deleted with its folder: the link's text leads nowhere.
    for (const fs::path& path : {folder / "weg.csv", folder / "fort/weg.csv"}) {
        SCOPED_TRACE(path.string());
        fs::create_directories(path.parent_path());
        write(path, "alt");
        const int held = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        fs::remove(path);
        if (path.parent_path() != folder) fs::remove(path.parent_path());
        const fs::path named = "/proc/self/fd/" + numberText(std::int64_t{held});
        EXPECT_EQ(failureOf(named, "neu", kPlanRules),
                  "Datei " + inQuotes(named.string()) +
                      " kann nicht gespeichert werden: die Datei hat keinen Namen, unter dem sie ersetzt werden kann");
        EXPECT_EQ(failureOf(named, "neu", kExportRules), "(kein Fehler)");
        char content[8] = {};
        EXPECT_EQ(::pread(held, content, sizeof content, 0), 3);
        EXPECT_EQ(std::string(content), "neu");
        ::close(held);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// Without /proc the file replaced is opened through its folder, and still looked at first.
TEST_F(PlanWrite, WritesWorkWithoutProc) {
    if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
    const fs::path path = folder / "plan.gatterbau";
    write(path, "alt", fs::perms(0640));
    const std::string outcome = testing::inChild(
        testing::hideProc, [&] { return failureOf(path, "neu", kPlanRules); });
    if (outcome == "(nicht gelaufen)") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(outcome, "(kein Fehler)");
    EXPECT_EQ(readFile(path), "neu");
    EXPECT_EQ(ownersOf(path).substr(0, 3), numberText(std::int64_t{0640}));
}

// Without /proc a file that something else replaced between the look and the open for
// writing, and that was put back before the look after the failed open, starts the write over:
// the failure belonged to the other thing, not to the file.
TEST_F(PlanWrite, WithoutProcAFileSwappedAwayAndBackStartsTheWriteOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
    const fs::path path = folder / "plan.gatterbau";
    const fs::path aside = folder / "beiseite";
    const struct {
        const char* name;
        std::function<void()> putInPlace;
    } cases[] = {
        {"a link", [&] { fs::create_symlink("woanders", path); }},
        {"a folder", [&] { fs::create_directory(path); }},
        {"a pipe without a reader", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        write(path, "alt", fs::perms(0640));
        int swaps = 0;
        const auto swap = [&](WriteStep step) {
            if (step == WriteStep::reopening && swaps == 0) {
                fs::rename(path, aside);
                c.putInPlace();
                ++swaps;
            } else if (step == WriteStep::reopenFailed && swaps == 1) {
                fs::remove(path);
                fs::rename(aside, path);
                ++swaps;
            }
        };
        const std::string outcome = testing::inChild(
            testing::hideProc,
            [&] {
                const std::string failure = failureOf(path, "neu", {.kinds = FileKinds::regularOnly, .seam = swap});
                return failure + " " + numberText(std::int64_t{swaps});
            });
        if (outcome == "(nicht gelaufen)") GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(outcome, "(kein Fehler) 2");
        EXPECT_EQ(readFile(path), "neu");
        EXPECT_EQ(ownersOf(path).substr(0, 3), numberText(std::int64_t{0640}));
    }
    // A file that fails so on every try has that failure for its own.
    write(path, "alt", fs::perms(0640));
    const auto everyTime = [&](WriteStep step) {
        if (step == WriteStep::reopening) {
            fs::rename(path, aside);
            fs::create_symlink("woanders", path);
        } else if (step == WriteStep::reopenFailed) {
            fs::remove(path);
            fs::rename(aside, path);
        }
    };
    const WriteRules swappedEveryTime{.kinds = FileKinds::regularOnly, .seam = everyTime};
    EXPECT_EQ(testing::inChild(testing::hideProc, [&] { return failureOf(path, "neu", swappedEveryTime); }),
              "Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: zu viele symbolische Verweise");
    EXPECT_EQ(readFile(path), "alt");
}

// A plan saved under the writer's own group gives that group no more than others, also for the
// instant between the old file's access list and its mode: a member of the group who opened the
// temporary file then would keep a descriptor to write the saved plan with.
TEST_F(PlanWrite, AnAccessListNeverWidensTheWritersGroupForAnInstant) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to make";
    const auto user = testing::plainUser();
    ASSERT_TRUE(user);
    const fs::path plan = folder / "plan.gatterbau";
    writeFileAtomically(plan, "alt");
    fs::permissions(plan, fs::perms(0660));
    // owner rw, user "nobody" rw, group rw, mask rw, others none.
    const std::string acl = std::string("\x02\0\0\0", 4) + aclEntry(0x01, 6, ~0u) + aclEntry(0x02, 6, user->uid) +
                            aclEntry(0x04, 6, ~0u) + aclEntry(0x10, 6, ~0u) + aclEntry(0x20, 0, ~0u);
    if (::setxattr(plan.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    // The group class of the temporary file (an access list's mask) when its attributes are set,
    // then that of the saved plan.
    const std::string groups = testing::asPlainUser([&] {
        std::string instant = "(nie)";
        const auto look = [&](WriteStep step) {
            if (step != WriteStep::attributed) return;
            for (const auto& found : fs::directory_iterator(folder))
                if (found.path().extension() == ".tmp") {
                    struct stat info {};
                    ::stat(found.path().c_str(), &info);
                    instant = numberText(std::int64_t{(info.st_mode >> 3) & 7});
                }
        };
        const std::string failure = failureOf(plan, "neu", {.kinds = FileKinds::regularOnly, .seam = look});
        struct stat saved {};
        ::stat(plan.c_str(), &saved);
        return failure + " " + instant + " " + numberText(std::int64_t{(saved.st_mode >> 3) & 7});
    });
    EXPECT_EQ(groups, "(kein Fehler) 0 0");
    EXPECT_EQ(readFile(plan), "neu");
}

// Reading a terminal never makes it the controlling terminal of a process that has none.
TEST(FileReading, ATerminalReadNeverBecomesTheControllingOne) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const std::string outcome = testing::inChild([] { return ::setsid() != -1; },
                                                 [&] {
                                                     try {
                                                         (void)readFile(terminal);
                                                     } catch (const FileError&) {
                                                     }
                                                     const int own = ::open("/dev/tty", O_RDWR | O_NOCTTY);
                                                     if (own >= 0) ::close(own);
                                                     return std::string(own >= 0 ? "Terminal" : "keines");
                                                 });
    ::close(master);
    EXPECT_EQ(outcome, "keines");
}

// What a look at a file with this mode and owner finds.
struct stat statOf(mode_t mode, uid_t uid) {
    struct stat info {};
    info.st_mode = mode;
    info.st_uid = uid;
    return info;
}

// The kernel's rule for links in sticky world-writable folders, which writes keep where they
// follow links by hand.
TEST(FollowingLinks, LinksInStickySharedFoldersAreFollowedOnlyByTheirOwnersOrTheFolders) {
    const struct stat shared = statOf(S_IFDIR | 01777, 0);
    const struct {
        struct stat folder;
        uid_t link;
        uid_t follower;
        bool followed;
    } cases[] = {
        {shared, 1000, 0, false},                       // another user's link, followed by root
        {shared, 1000, 1000, true},                     // one's own link
        {shared, 0, 1000, true},                        // the folder owner's link
        {statOf(S_IFDIR | 0777, 0), 1000, 0, true},       // not sticky
        {statOf(S_IFDIR | 01775, 0), 1000, 0, true},      // sticky, not world-writable
        {statOf(S_IFDIR | 01777, 1000), 1000, 0, true},   // the folder's owner's own link
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayFollowLink(c.folder, statOf(S_IFLNK | 0777, c.link), c.follower), c.followed)
            << c.folder.st_mode << " " << c.folder.st_uid << " " << c.link << " " << c.follower;
}

// The kernel's rule for a write meeting another user's file in a sticky folder, which writes keep
// for the file they replace.
TEST(FollowingLinks, FilesInStickyFoldersAreWrittenOnlyAsTheKernelsRuleAllows) {
    const struct {
        struct stat folder;
        uid_t file;
        int level;
        bool written;
    } cases[] = {
        {statOf(S_IFDIR | 01777, 0), 1000, 1, false},   // a third user's file in /tmp, written by root
        {statOf(S_IFDIR | 01777, 0), 1000, 0, true},    // the system keeps no such rule
        {statOf(S_IFDIR | 01777, 0), 0, 1, true},       // the folder owner's file
        {statOf(S_IFDIR | 01777, 2000), 1000, 1, false},
        {statOf(S_IFDIR | 00777, 0), 1000, 2, true},    // not sticky
        {statOf(S_IFDIR | 01770, 0), 1000, 1, true},    // sticky, writable by its group only
        {statOf(S_IFDIR | 01770, 0), 1000, 2, false},   // … at the stricter level
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayWriteInSticky(c.folder, statOf(S_IFREG | 0666, c.file), 0, c.level), c.written)
            << c.folder.st_mode << " " << c.folder.st_uid << " " << c.file << " " << c.level;
    EXPECT_TRUE(mayWriteInSticky(statOf(S_IFDIR | 01777, 0), statOf(S_IFREG | 0666, 1000), 1000, 2)) << "one's own file";
}

// The errors a replacement meets have German reasons, not numbers.
TEST(FileErrors, ReplacementErrorsHaveGermanReasons) {
    for (const int error : {EBUSY, EINVAL, EXDEV, ETXTBSY, EEXIST, EAGAIN})
        EXPECT_FALSE(errorReason(error).starts_with("Systemfehler")) << error;
}

}  // namespace
}  // namespace gatterbau
