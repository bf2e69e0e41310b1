#include "server.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>

#include "model/document_json.hpp"
#include "util/file_io.hpp"

namespace gatterbau::mcp {

namespace {

constexpr const char* kProtocolVersion = "2025-06-18";
const std::string kEmptyText;
const Json kEmpty = Json::object();

// Read in place: a request may carry large params that need no copy. The wrong type counts as
// missing, as in tool arguments.
const std::string& textMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get_ref<const std::string&>() : kEmptyText;
}

const Json& objectMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_object() ? *value : kEmpty;
}

// The deepest nesting of brackets outside strings; stops counting past the limit.
bool nestedWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

Json errorBody(int code, std::string message) { return Json{{"code", code}, {"message", std::move(message)}}; }

bool isContentList(const Json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_object()) return false;
    return true;
}

Json textContent(std::string text) { return Json::array({Json{{"type", "text"}, {"text", std::move(text)}}}); }

Json failure(std::string text) { return Json{{"content", textContent(std::move(text))}, {"isError", true}}; }

}  // namespace

Server::Server() : tools_(makeTools()) {}

Server::Server(std::vector<Tool> tools) : tools_(std::move(tools)) {}

std::optional<Server::Outcome> Server::handle(const Json& request) {
    const Json* idAt = member(request, "id");
    const bool hasId = idAt != nullptr;
    const std::string& method = textMember(request, "method");
    const Json& params = objectMember(request, "params");
    session_.gestartet.reap();

    const auto reply = [&](Json result) -> std::optional<Outcome> {
        if (!hasId) return std::nullopt;
        return Outcome{idAt, std::move(result), false};
    };
    const auto error = [&](int code, std::string message) -> std::optional<Outcome> {
        if (!hasId) return std::nullopt;
        return Outcome{idAt, errorBody(code, std::move(message)), true};
    };

    if (method == "initialize") {
        const Json* version = member(params, "protocolVersion");
        return reply({{"protocolVersion", version && version->is_string() ? *version : Json(kProtocolVersion)},
                      {"capabilities", {{"tools", Json::object()}}},
                      {"serverInfo", {{"name", "gatterbau"}, {"version", "1.0"}}},
                      {"instructions", kInstructions}});
    }
    if (method == "ping") return reply(Json::object());
    if (method == "tools/list") {
        Json list = Json::array();
        for (const Tool& tool : tools_)
            list.push_back({{"name", tool.name}, {"description", tool.desc}, {"inputSchema", tool.schema}});
        return reply({{"tools", std::move(list)}});
    }
    if (method == "tools/call") {
        const std::string& name = textMember(params, "name");
        const Json& args = objectMember(params, "arguments");
        const Tool* tool = nullptr;
        for (const Tool& candidate : tools_) {
            if (candidate.name == name) {
                tool = &candidate;
                break;
            }
        }
        if (!tool) return error(-32602, "Unbekanntes Werkzeug " + name);
        Json result;
        try {
            Json value = tool->run(args, session_);
            if (isContentList(value)) result = {{"content", std::move(value)}};
            else result = {{"content", textContent(value.is_string() ? value.get<std::string>() : value.dump())}};
        } catch (const Fehler& error) {
            result = failure(error.text);
        } catch (const std::exception& other) {
            result = failure(other.what());
        } catch (...) {
            result = failure("Unbekannter Fehler");
        }
        return reply(std::move(result));
    }
    return error(-32601, "Methode " + method + " unbekannt");
}

std::optional<std::string> Server::answerLine(std::string_view line) {
    if (line.empty() || line.size() > kMaxPlanBytes || !nestedWithin(line, kMaxNesting)) return std::nullopt;
    try {
        // Read as a plan file is read: a tree many times the line's size is refused early.
        Json request;
        try {
            request = parseJson(line);
        } catch (const DocumentError&) {
            return std::nullopt;
        }
        if (!request.is_object()) return std::nullopt;
        auto outcome = handle(request);
        if (!outcome) return std::nullopt;
        // Written around the id in place: a ping's answer is then one small text, not an object
        // built, copied and taken apart again. Texts from plan files may hold bytes that are no
        // UTF-8; they are written as U+FFFD rather than losing the whole answer.
        const auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
        return R"({"jsonrpc":"2.0","id":)" + text(*outcome->id) + (outcome->isError ? R"(,"error":)" : R"(,"result":)") +
               text(outcome->body) + "}";
    } catch (const std::bad_alloc&) {
        // A line too large to read is dropped like one that is no JSON; the next one is served.
        return std::nullopt;
    }
}

int serve(int in, int out) {
    Server server;
    std::string line;
    bool dropping = false;  // the current line did not fit in memory; skipped up to its end
    char buffer[65536];
    const auto finish = [&]() {
        bool written = true;
        if (!dropping) {
            std::string_view text = line;
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            if (auto answer = server.answerLine(text)) {
                answer->push_back('\n');
                written = writeAll(out, *answer);
            }
        }
        const bool large = dropping || line.capacity() > (1u << 20);
        line.clear();
        if (large) {
            line.shrink_to_fit();
            // The many small pieces of a large request's tree would otherwise stay with the process.
            ::malloc_trim(0);
        }
        dropping = false;
        return written;
    };
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        for (;;) {
            const auto end = chunk.find('\n');
            const std::string_view part = chunk.substr(0, end);
            // Beyond the size of a plan file (and its carriage return) a line is not kept at all.
            if (!dropping && line.size() + part.size() > kMaxPlanBytes + 1) {
                line = std::string();
                dropping = true;
            }
            if (!dropping) {
                try {
                    line.append(part);
                } catch (const std::bad_alloc&) {
                    line = std::string();
                    dropping = true;
                }
            }
            if (end == std::string_view::npos) break;
            if (!finish()) return 0;
            chunk.remove_prefix(end + 1);
        }
    }
    // A last line without a line feed still counts.
    if (!line.empty() || dropping) finish();
    return 0;
}

}  // namespace gatterbau::mcp
