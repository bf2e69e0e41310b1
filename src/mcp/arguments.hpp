#pragma once
// What every tool shares: the error the assistant reads, the readers of tool arguments, the
// road of a plan file from "datei" to a Diagram and back, and the number text of answers.

#include <sys/stat.h>
#include <sys/statfs.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/document.hpp"

namespace gatterbau::mcp {

using Json = nlohmann::json;

// The one error whose text reaches the assistant unchanged, as a tool result marked as error.
struct Fehler : std::exception {
    std::string text;
    explicit Fehler(std::string text) : text(std::move(text)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// A member of an object read in place, or null when `object` is no object or lacks it.
const Json* member(const Json& object, std::string_view key);

// Arguments are read leniently: a value of the wrong JSON type counts as missing.
// The value when it is a text (also an empty one).
std::optional<std::string> str(const Json& args, std::string_view key);
// A number, or a text read as one with "," taken for "."; "inf" and "nan" read too, so
// callers that store the value check it is finite.
std::optional<double> num(const Json& args, std::string_view key);
// A non-empty text; Fehler "Parameter „key“ fehlt." otherwise.
std::string need(const Json& args, std::string_view key);
// The list when it holds texts only; a list with anything else counts as not given.
std::optional<std::vector<std::string>> textList(const Json& args, std::string_view key);

// "~" and "~/x" are the user's home folder, "~name/x" another user's; other texts and an
// unknown user stay as they are.
std::string expandTilde(const std::string& text);
// A path typed in argument `key`, "~" expanded; Fehler when it holds a NUL, where the system
// would cut the name.
std::string expandedPath(const std::string& text, std::string_view key);

// The plan file named by "datei": "~" expanded, ".gatterbau" appended unless it ends in
// ".gatterbau" or ".json", relative to the working folder; made absolute for messages.
std::filesystem::path path(const Json& args);
// Fehler when the file cannot be read or holds no plan.
Diagram load(const std::filesystem::path& file);
// The plan the text of `file` holds; Fehler when it holds none.
Diagram decodePlan(const std::string& text, const std::filesystem::path& file);
// Creates missing folders, then writes atomically; the old file stays on any failure. Only a
// regular file or a path where nothing is yet is written, never a channel of the server.
void save(const Diagram& diagram, const std::filesystem::path& file);

// The reason to refuse a file that is the server's own standard input, output or error, or its
// terminal under another name (/dev/tty), the null device aside: what is written there would
// reach the assistant as answers or be read back as requests. Every write of the server judges
// the file it reaches, with the file system it lies on, by it (WriteRules::refuse).
std::optional<std::string> ownChannel(const struct stat& target, const struct statfs& system);
// Fehler when `target`, its links followed, is one of those channels now: for a write that
// another program makes.
void refuseOwnChannels(const std::filesystem::path& target);
// Writes an export (a pipe or a device too, in place where the folder refuses a replacement),
// never into the server's own channels; Fehler with the file's error.
void writeExport(const std::filesystem::path& target, std::string_view bytes);

// The parts with `separator` between them: the lists that answers and errors name.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// Three decimals at most, trailing zeros dropped, decimal comma: 2,5 · 3 · 0,124 · -0.
std::string fmt(double value);

}  // namespace gatterbau::mcp
