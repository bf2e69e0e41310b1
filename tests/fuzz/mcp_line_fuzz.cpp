// libFuzzer target for one input line of the tool server. Whatever the line, the server answers
// once or not at all, the answer is one line of JSON that echoes the request's id, and it never
// crashes. Calls of tools that write files are left out: the fuzzer must not fill the disk.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "server.hpp"

namespace {

using gatterbau::mcp::Json;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

bool writesFiles(const Json& request) {
    if (!request.is_object() || request.value("method", Json()) != "tools/call") return false;
    const Json params = request.value("params", Json::object());
    return !params.is_object() || params.value("name", Json()) != "bausteine";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gatterbau::mcp::Server server;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find('\n') != std::string_view::npos) return 0;
    const Json request = Json::parse(line.begin(), line.end(), nullptr, false);
    if (writesFiles(request)) return 0;

    const auto answer = server.answerLine(line);
    if (!answer) return 0;
    check(answer->find('\n') == std::string::npos, "answer spans lines");
    const Json reply = Json::parse(*answer, nullptr, false);
    check(reply.is_object() && reply["jsonrpc"] == "2.0", "answer is no JSON-RPC object");
    check(request.is_object() && request.contains("id"), "a notification was answered");
    check(reply["id"] == request["id"], "id not echoed");
    check(reply.contains("result") != reply.contains("error"), "neither result nor error");
    return 0;
}
