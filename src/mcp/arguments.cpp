/*
 * Reads the JSON arguments of a tool call into texts, numbers, lists and plan paths, and moves
 * plans between those paths and Diagram values. The argument readers go through one member lookup,
 * so a missing key, a wrong JSON type and a non-object all end in the same empty result, which
 * only the strict reader turns into an error. Failures of file access, decoding and saving are
 * caught and rethrown as Fehler. Both writers hand the same channel check down to the code that
 * opens the file, while the variant for other programs runs it on a path beforehand.
 */
#include "arguments.hpp"

#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "util/file_io.hpp"
#include "util/german_text.hpp"
#include "util/numeric.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {

std::string expandTilde(const std::string& text) {
    if (!text.starts_with('~')) return text;
    const auto slash = text.find('/');
    // For "~name/x" the slash is at 5, so four characters from index 1 give "name"; for "~" and
    // "~/x" the user is empty, which means the caller's own home.
    const std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        // An empty HOME counts as unset, so the user database is asked next.
        if (const char* env = std::getenv("HOME"); env && *env) home = env;
    }
    if (home.empty()) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (user.empty()) ::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found);
        else ::getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found);
        // Null covers both an unknown user and a failed lookup; the text then stays a literal
        // name.
        if (!found) return text;
        home = found->pw_dir;
    }
    // The rest keeps its leading slash, so no separator is added.
    return slash == std::string::npos ? home : home + text.substr(slash);
}

// The result points into `object`, so it must not outlive it or a change to it.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> str(const Json& args, std::string_view key) {
    const Json* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

namespace {

// The power of ten of the first significant digit of a well-formed decimal number that is not
// zero ("12e3" → 4, "0.05" → -2), saturated; only its sign matters to the caller.
std::int64_t decimalMagnitude(std::string_view number) {
    if (number.starts_with('-')) number.remove_prefix(1);
    const auto e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    std::int64_t exponent = 0;
    // The sign is taken off first and applied last, so a saturated exponent also gets the right
    // direction.
    if (e != std::string_view::npos) {
        std::string_view text = number.substr(e + 1);
        const bool negative = text.starts_with('-');
        if (text.starts_with('+') || negative) text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exponent);
        // On overflow from_chars leaves `exponent` at 0, which would make a huge exponent look
        // like none.
        if (error == std::errc::result_out_of_range)
            exponent = std::numeric_limits<std::int64_t>::max() / 2;
        if (negative) exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const auto firstWhole = whole.find_first_not_of('0');
    std::int64_t lead = 0;
    if (firstWhole != std::string_view::npos) {
        // "12e3": two whole digits give a lead of 1, and the exponent 3 makes it 4.
        lead = static_cast<std::int64_t>(whole.size() - firstWhole) - 1;
    } else {
        const std::string_view fraction = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
        // "0.05": the first non-zero digit of "05" is at index 1, so the lead is -1 - 1 = -2. This
        // relies on the number having a non-zero digit.
        lead = -static_cast<std::int64_t>(fraction.find_first_not_of('0')) - 1;
    }
    return addSaturating(lead, exponent);
}

}  // namespace

std::optional<double> num(const Json& args, std::string_view key) {
    const Json* v = member(args, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (!v->is_string()) return std::nullopt;
    std::string text = v->get<std::string>();
    // Every comma is replaced, so "1,234.5" becomes "1.234.5" and is refused rather than read with
    // a thousands separator.
    for (char& c : text)
        if (c == ',') c = '.';
    if (auto value = parseDouble(text)) return value;
    // Beyond the range of a double the text still is a number: an infinity ("1e400") or a
    // zero ("1e-400"), as the system's own parser reads it.
    double ignored = 0;
    // from_chars accepts no leading plus, so one is dropped; "+-5" keeps its plus and fails.
    const std::string_view digits =
        std::string_view(text).substr(text.starts_with('+') && !text.starts_with("+-") ? 1 : 0);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ignored);
    // The end check refuses trailing text such as "1e400x", whose number part alone is out of
    // range.
    if (error != std::errc::result_out_of_range || end != digits.data() + digits.size()) return std::nullopt;
    // The error code is the same for too large and too small; the sign of the magnitude tells them
    // apart: 400 gives infinity, -400 gives zero.
    const double size = decimalMagnitude(digits) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return digits.starts_with('-') ? -size : size;
}

std::string need(const Json& args, std::string_view key) {
    auto text = str(args, key);
    if (!text || text->empty()) throw Fehler("Parameter " + inQuotes(key) + " fehlt.");
    return *text;
}

// An empty array gives an empty list, which callers can tell from nullopt.
std::optional<std::vector<std::string>> textList(const Json& args, std::string_view key) {
    const Json* list = member(args, key);
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& item : *list) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::string expandedPath(const std::string& text, std::string_view key) {
    // The system cuts a path at a NUL: "x\0.json" would name the file "x".
    if (text.find('\0') != std::string::npos)
        throw Fehler("Der Pfad in " + inQuotes(key) + " enthält ein Nullzeichen.");
    return expandTilde(text);
}

std::filesystem::path path(const Json& args) {
    std::string p = expandedPath(need(args, "datei"), "datei");
    // The endings are compared with case, so "x.JSON" becomes "x.JSON.gatterbau".
    if (!p.ends_with(".gatterbau") && !p.ends_with(".json")) p += ".gatterbau";
    std::error_code ec;
    // The file need not exist for this; if the working folder cannot be determined, the path is
    // used as typed.
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    return ec ? std::filesystem::path(p) : absolute;
}

Diagram load(const std::filesystem::path& file) {
    std::string text;
    try {
        text = readFile(file);
    } catch (const FileError&) {
        throw Fehler("Datei " + file.string() + " gibt es nicht (erst plan_neu).");
    }
    return decodePlan(text, file);
}

Diagram decodePlan(const std::string& text, const std::filesystem::path& file) {
    try {
        return decodeDiagram(text);
    } catch (const DocumentError& error) {
        std::string reason = error.description;
        if (!error.path.empty()) reason += " (" + error.path + ")";
        throw Fehler("Datei " + file.string() + " ist kein Gatterbau-Plan: " + reason);
    }
}

void save(const Diagram& diagram, const std::filesystem::path& file) {
    // A bare file name has no parent, and an empty path cannot be created as a folder.
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec)
            throw Fehler("Ordner " + inQuotes(file.parent_path().string()) +
                         " kann nicht angelegt werden: " + errorReason(ec.value()));
    }
    try {
        saveDiagram(diagram, file, ownChannel);
    } catch (const DocumentError& error) {
        throw Fehler(error.description);
    }
}

std::optional<std::string> ownChannel(const struct stat& target, const struct statfs& system) {
    const bool device = S_ISCHR(target.st_mode);
    // What goes into the null device reaches nobody, whichever channel also goes there.
    struct stat nullDevice {};
    // This must come before the loop: a server started with its input from /dev/null would
    // otherwise refuse that device as its own channel.
    if (device && ::stat("/dev/null", &nullDevice) == 0 && target.st_rdev == nullDevice.st_rdev) return std::nullopt;
    for (int channel = 0; channel <= 2; ++channel) {
        struct stat own {};
        // A closed channel has no file to compare with.
        if (::fstat(channel, &own) != 0) continue;
        // Another node of the same terminal or device. Each pseudo-terminal file system (a
        // container's, say) numbers its own terminals: the same number on another one is
        // another terminal.
        bool sameNumber = device && S_ISCHR(own.st_mode) && own.st_rdev == target.st_rdev;
        if (sameNumber && system.f_type == DEVPTS_SUPER_MAGIC && own.st_dev != target.st_dev) {
            struct statfs ownSystem {};
            // Equal numbers stay a match unless both sides are known to lie on pseudo-terminal
            // file systems; a failed query therefore leads to refusal.
            sameNumber = ::fstatfs(channel, &ownSystem) != 0 || ownSystem.f_type != DEVPTS_SUPER_MAGIC;
        }
        // /dev/tty has a device number of its own, so the comparisons above miss it. tcgetsid
        // succeeds only on the controlling terminal of the calling process.
        const bool same = sameFile(own, target) || sameNumber ||
                          // /dev/tty, while the channel is the controlling terminal.
                          (device && target.st_rdev == makedev(5, 0) && ::tcgetsid(channel) != -1);
        if (same) return "das ist die Ein- oder Ausgabe des Servers";
    }
    return std::nullopt;
}

void refuseOwnChannels(const std::filesystem::path& target) {
    struct stat named {};
    if (::stat(target.c_str(), &named) != 0) return;  // nothing there yet, or it cannot be written anyway
    struct statfs system {};
    // A zeroed type is not that of a pseudo-terminal file system, so equal device numbers alone
    // then decide.
    if (::statfs(target.c_str(), &system) != 0) system = {};
    if (const auto reason = ownChannel(named, system)) throw Fehler(cannotSave(target, *reason).description);
}

void writeExport(const std::filesystem::path& target, std::string_view bytes) {
    try {
        writeFileAtomically(target, bytes, {.whenReplaceRefused = WhenReplaceRefused::writeInPlace, .refuse = ownChannel});
    } catch (const FileError& error) {
        throw Fehler(error.description);
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string fmt(double value) {
    char buffer[400];
    // The longest double has 309 whole digits; with sign, point and three decimals it fits the
    // buffer.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    // Zeros go only after a point: "1200.000" shrinks to "1200." and then "1200", while "inf" has
    // no point and stays whole.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

}  // namespace gatterbau::mcp
