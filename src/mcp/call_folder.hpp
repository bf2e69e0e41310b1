#pragma once
// The private folder of one call that starts the desktop program, and the end of such a call
// when the server is told to end.

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "util/file_io.hpp"

namespace gatterbau::mcp {

// The descriptor under which a program started for a call holds the call's folder.
inline constexpr int kProgramsFolderDescriptor = 3;

// The entry that marks a call's folder as taken: a folder that holds it is no other call's to
// take. The program is never told to write under this name.
inline constexpr const char* kTakenMark = ".gatterbau-belegt";

// The points of taking and giving up a call's folder that a test may act between.
enum class FolderStep {
    made,      // made under its name, not yet opened
    opened,    // opened, not yet looked at
    checked,   // found as made and set to 0700, not yet marked as taken
    emptied,   // given up: emptied but for its mark, which goes next
    unmarked,  // given up: emptied and unmarked, the folder itself goes next
};
using FolderSeam = std::function<void(FolderStep step, const std::string& name)>;

// A folder of the server's own in the temporary folder (TMPDIR), for the files the program writes
// during one call. It is made, opened without following links, checked to be the server's with
// mode 0700, marked as taken, and held open for the call: the program reaches it through the held
// descriptor, and the server reads and empties it only through that. So another user who may
// write in the temporary folder, and may rename the folder away or plant links, can neither lead
// the program's writes nor the server's reads and removals anywhere else; and where they swap the
// names of two calls' folders (two servers of one user), the mark keeps each folder one call's.
//
// While it lives, SIGTERM, SIGINT and SIGHUP (unless ignored from the start) end the program
// started for it, empty and remove it, and then end the server as the signal asks.
class CallFolder {
public:
    // Fehler "Der temporäre Ordner ist nicht nutzbar (TMPDIR)." when none can be made and taken
    // so in a few tries. Tests act through `seam` at the steps of each try.
    explicit CallFolder(FolderSeam seam = {});
    ~CallFolder();
    CallFolder(const CallFolder&) = delete;
    CallFolder& operator=(const CallFolder&) = delete;

    // How the program names `name` in the folder: "/dev/fd/3/<name>" while it holds the folder as
    // descriptor 3; without /proc, <name> alone, the folder then being its working folder.
    std::string forProgram(const std::string& name) const;
    // Which of the two a program's start arranges.
    bool throughDescriptor() const { return throughDescriptor_; }
    int descriptor() const { return folder_; }

    // The whole of the regular file `name` in the folder; Fehler when there is none.
    std::string read(const std::string& name, std::size_t limit = kMaxPlanBytes) const;

    // Starts the call's program with `launch` (posix_spawn's result, `program` set when it is
    // 0): a signal that ends the server ends it too, also one that comes meanwhile. Signals wait
    // while it runs, so it must neither allocate nor throw: a handler on another thread may have
    // been interrupted holding the allocator's lock, and waits for it.
    int start(const std::function<int(pid_t& program)>& launch, pid_t& program);
    // The program has ended and is not reaped yet, so that its number is nobody else's yet:
    // from here on a signal leaves it alone. Called before it is reaped.
    void forget();

private:
    // Makes a folder under each of `names` in turn until one is taken, with signals held:
    // nothing allocated. folder_ stays -1 where none was.
    void make(const std::array<std::string, 8>& names);
    // Takes the folder just made under `name` when it still is that folder as made.
    bool take(const std::string& name, mode_t allowed);

    FolderSeam seam_;
    int parent_ = -1;  // the temporary folder
    int folder_ = -1;
    bool throughDescriptor_ = false;
};

}  // namespace gatterbau::mcp
