#pragma once
// The road to the desktop program: finding and starting it, its pictures, examples and exports,
// and showing a plan to the user in it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"

namespace gatterbau::mcp {

// `Gatterbau` beside the server's own executable, else the installed one; nothing when neither
// is an executable file.
std::optional<std::filesystem::path> appBinary();

class CallFolder;

// Runs `program` with `args` (without the program's own name) in a bare environment (HOME and
// PATH only), its output and errors discarded, and waits for it; with the call's `folder`, as
// CallFolder::forProgram names it, and ended with it by a signal. The exit status; 128 plus the
// signal when a signal ended it. Fehler when it cannot be started.
int run(const std::filesystem::path& program, const std::vector<std::string>& args, CallFolder* folder = nullptr);

// The plan drawn by the desktop program as PNG, its longer side at most `maxSize` pixels (as
// drawn when shrinking fails).
std::string render(const std::filesystem::path& plan, std::int64_t maxSize);

// Built-in example `number` (cut toward zero), as the desktop program writes it.
Diagram example(double number);

// Standard Base64 without line breaks.
std::string base64(std::string_view bytes);

// Desktop programs started for the user: never waited for, and reaped without blocking once
// they have ended, so that none stays a zombie.
class StartedPrograms {
public:
    void add(pid_t pid) { pids_.push_back(pid); }
    void reap();

private:
    std::vector<pid_t> pids_;
};

// Starts the desktop program for the user with `plan`, in a session of its own, without waiting.
pid_t openInApp(const std::filesystem::path& program, const std::filesystem::path& plan);

}  // namespace gatterbau::mcp
