#pragma once
// The JSON-RPC side of the tool server: one request object in, at most one answer out, and the
// loop over standard input that writes each answer as one line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "tool_table.hpp"

namespace gatterbau::mcp {

inline constexpr const char* kInstructions =
    "Gatterbau: LOGO!-8-Schaltpläne (FUP) als .gatterbau-Dateien bauen, verdrahten, beschriften, ansehen "
    "und simulieren. Ablauf: bausteine → plan_neu → baustein_setzen → verbinden → anordnen → "
    "ansehen/simulieren → oeffnen. Auf eine echte LOGO!: logo_uebertragen. Online (Modbus TCP): "
    "logo_lesen, logo_schreiben, virtuelle_logo zum Testen.";

// Deeper JSON is not read at all: copying and writing a value recurses once per level, and an
// echoed id nested a million times deep would overflow the stack.
inline constexpr std::size_t kMaxNesting = 512;

class Server {
public:
    Server();
    // With a table of its own, for tests of the dispatcher.
    explicit Server(std::vector<Tool> tools);

    // One input line (without its line end): the answer as compact JSON, or nothing when the
    // line is empty, no JSON object, too deeply nested, larger than a plan file or its tree, or
    // a notification.
    std::optional<std::string> answerLine(std::string_view line);

private:
    // What an answer holds besides the protocol's fixed members.
    struct Outcome {
        const Json* id;  // inside the request
        Json body;
        bool isError;
    };
    // Carries out one request; nothing when it gets no answer (a notification).
    std::optional<Outcome> handle(const Json& request);

    Session session_;
    std::vector<Tool> tools_;
};

// Reads lines from `in` until it ends and writes each answer with one write to `out`. Returns
// 0 at end of input, also when `out` is gone (the assistant quit).
int serve(int in, int out);

}  // namespace gatterbau::mcp
