/*
 * Checks the JSON-RPC server from two sides. In process, single lines go to Server::answerLine,
 * whose optional answer is parsed and compared with an expected one; an empty optional means the
 * line is dropped in silence. The program tests start the built binary through server_process.hpp
 * instead, either with its whole input at once, looking at output, exit status and signal
 * afterwards, or kept open for one call after another. The file tests first create a plan with
 * plan_neu and then name pipes, devices or the server's own channels as targets. Pings in between
 * show that the server still answers and that nothing stray precedes its next line.
 */
#include "server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plan_folder.hpp"
#include "server_process.hpp"
#include "support/awkward_files.hpp"
#include "util/file_io.hpp"
#include "util/german_text.hpp"

namespace gatterbau::mcp {
namespace {

using testing::runServer;

// One line for the server and the answer it must give. The word INSTRUCTIONS in an expected answer
// is replaced by kInstructions before the comparison.
struct Exchange {
    const char* input;
    const char* answer;  // compared as JSON; empty: no answer at all
};

TEST(McpServer, AnswersEachLineAsTheProtocolSays) {
    // Whether a request is answered hangs on its id. With id null it is answered with id null,
    // while the same request with no id is a notification and gets nothing, even when its method
    // or tool is unknown. Text that is no JSON object, a batch array included, is dropped without
    // an error answer. An unknown method gives error -32601 and an unknown tool -32602, but a
    // missing or wrong argument to a known tool comes back as a result with isError.
    const Exchange cases[] = {
        {"", ""},
        {"   ", ""},
        {"{nicht json", ""},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", ""},
        {"5", ""},
        {R"("ping")", ""},
        {"null", ""},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", ""},
        {R"({"id":{"x":[1,2]},"method":"ping","params":7})", R"({"jsonrpc":"2.0","id":{"x":[1,2]},"result":{}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{}},
            "serverInfo":{"name":"gatterbau","version":"1.0"},"instructions":"INSTRUCTIONS"}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":3}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},
            "serverInfo":{"name":"gatterbau","version":"1.0"},"instructions":"INSTRUCTIONS"}})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":3,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},
            "serverInfo":{"name":"gatterbau","version":"1.0"},"instructions":"INSTRUCTIONS"}})"},
        {R"({"jsonrpc":"2.0","method":"initialize"})", ""},
        {R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Methode resources/list unbekannt"}})"},
        {R"({"jsonrpc":"2.0","id":5})", R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Methode  unbekannt"}})"},
        {R"({"jsonrpc":"2.0","id":6,"method":7})", R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"Methode  unbekannt"}})"},
        {R"({"jsonrpc":"2.0","method":"resources/list"})", ""},
        {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"zaubern"}})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Unbekanntes Werkzeug zaubern"}})"},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"Bausteine"}})",
         R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"Unbekanntes Werkzeug Bausteine"}})"},
        {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":"bausteine"})",
         R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"Unbekanntes Werkzeug "}})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"zaubern"}})", ""},
        {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"plan_lesen"}})",
         R"({"jsonrpc":"2.0","id":10,"result":{"content":[{"type":"text","text":"Parameter „datei“ fehlt."}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"plan_lesen","arguments":["datei"]}})",
         R"({"jsonrpc":"2.0","id":11,"result":{"content":[{"type":"text","text":"Parameter „datei“ fehlt."}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"plan_lesen","arguments":{"datei":5}}})",
         R"({"jsonrpc":"2.0","id":12,"result":{"content":[{"type":"text","text":"Parameter „datei“ fehlt."}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"bausteine","arguments":{"kategorie":"Klemmen"}}})",
         R"({"jsonrpc":"2.0","id":13,"result":{"content":[{"type":"text","text":""}]}})"},
    };
    // One server takes the whole table, so a dropped line must leave it able to answer the next.
    Server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto answer = server.answerLine(c.input);
        if (*c.answer == '\0') {
            // The streamed answer is evaluated only when the expectation fails, which is when
            // there is one, so an empty optional is not dereferenced here.
            EXPECT_FALSE(answer.has_value()) << *answer;
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        // Messages are separated by line feeds, so a raw one inside an answer would split it in
        // two for the reader.
        EXPECT_EQ(answer->find('\n'), std::string::npos);
        std::string expected = c.answer;
        // Swaps out the 12 characters of INSTRUCTIONS before parsing. The text lands unescaped
        // inside a JSON string, so a bare quote or line feed in kInstructions would make the
        // expected answer unparsable.
        if (const auto at = expected.find("INSTRUCTIONS"); at != std::string::npos)
            expected.replace(at, 12, kInstructions);
        // Parsed values are compared, so spacing and the way characters are escaped do not matter.
        EXPECT_EQ(Json::parse(*answer), Json::parse(expected));
    }
}

TEST(McpServer, ListsTheToolsAsRecorded) {
    // GATTERBAU_MCP_TESTDATA has to be a string literal, because it is joined to the file name at
    // compile time.
    std::ifstream file(GATTERBAU_MCP_TESTDATA "/tools_list.json");
    ASSERT_TRUE(file) << "tools_list.json fehlt";
    std::stringstream golden;
    golden << file.rdbuf();
    Server server;
    const auto answer = server.answerLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    ASSERT_TRUE(answer);
    const Json tools = Json::parse(*answer)["result"]["tools"];
    // The array is compared in order and in full: moving a tool or changing a word of a
    // description or schema fails here until the recording is changed as well.
    EXPECT_EQ(tools, Json::parse(golden.str()));

    // What the table must hold beyond the recording: one "datei" object, required lists everywhere
    // but in the catalogue, and no "datei" among the device tools' required names.
    ASSERT_EQ(tools.size(), 20u);
    EXPECT_EQ(tools.front()["name"], "bausteine");
    EXPECT_EQ(tools.back()["name"], "oeffnen");
    int withFile = 0;
    for (const Json& tool : tools) {
        const Json& schema = tool["inputSchema"];
        EXPECT_EQ(schema["type"], "object");
        // Two booleans are compared: bausteine must lack the key, and every other tool must have
        // it, even if its list were empty.
        EXPECT_EQ(schema.contains("required"), tool["name"] != "bausteine") << tool["name"];
        if (schema["properties"].contains("datei")) {
            ++withFile;
            EXPECT_EQ(schema["properties"]["datei"], fileProperty());
        }
        EXPECT_EQ(tool["description"].get<std::string>().find("Mac"), std::string::npos);
    }
    // 17 of the 20 tools take a plan file. A new tool changes the total above and in the program
    // test below, and this count too if it has a "datei".
    EXPECT_EQ(withFile, 17);
    EXPECT_NE(fileProperty()["description"].get<std::string>().find(".gatterbau"), std::string::npos);
}

TEST(McpServer, WrapsWhatAToolReturnsOrThrows) {
    // Builds a tool with an empty description and no parameters, so the stubs below differ just in
    // their name and in what they return or throw.
    const auto tool = [](const char* name, mcp::Run run) { return Tool{name, "", obj(Json::object(), {}), std::move(run)}; };
    Server server({
        tool("bild", [](const Json&, Session&) { return Json::parse(R"([{"type":"image","data":"AA==","mimeType":"image/png"}])"); }),
        tool("zahl", [](const Json&, Session&) { return Json(42); }),
        tool("liste", [](const Json&, Session&) { return Json::parse(R"([{"a":1},2])"); }),
        tool("fehler", [](const Json&, Session&) -> Json { throw Fehler("Geht nicht."); }),
        tool("anderer", [](const Json&, Session&) -> Json { throw std::runtime_error("kaputt"); }),
        tool("echo", [](const Json& args, Session&) { return Json(args.dump()); }),
    });
    // An array of content objects goes out as the content itself, and a string as its plain text.
    // Other values become one text item holding their JSON: 42 gives the text 42, and the mixed
    // list is dumped whole because its elements are no content objects. Fehler and other
    // exceptions alike become a result with isError and their message. Arguments that are no
    // object reach the tool as an empty one.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {R"({"name":"bild"})", R"({"content":[{"type":"image","data":"AA==","mimeType":"image/png"}]})"},
        {R"({"name":"zahl"})", R"({"content":[{"type":"text","text":"42"}]})"},
        {R"({"name":"liste"})", R"({"content":[{"type":"text","text":"[{\"a\":1},2]"}]})"},
        {R"({"name":"fehler"})", R"({"content":[{"type":"text","text":"Geht nicht."}],"isError":true})"},
        {R"({"name":"anderer"})", R"({"content":[{"type":"text","text":"kaputt"}],"isError":true})"},
        {R"({"name":"echo","arguments":{"x":"1"}})", R"({"content":[{"type":"text","text":"{\"x\":\"1\"}"}]})"},
        {R"({"name":"echo","arguments":"x"})", R"({"content":[{"type":"text","text":"{}"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The table's text is pasted in as params. The line has no jsonrpc member and must be
        // answered all the same.
        const auto answer = server.answerLine(std::string(R"({"id":1,"method":"tools/call","params":)") + c.call + "}");
        ASSERT_TRUE(answer);
        EXPECT_EQ(Json::parse(*answer)["result"], Json::parse(c.result));
    }

    // A notification runs its tool; only the answer is dropped.
    int runs = 0;
    // The lambda counts through a reference, so runs has to outlive this server.
    Server counting({tool("zaehlen", [&](const Json&, Session&) { return Json(++runs); })});
    EXPECT_FALSE(counting.answerLine(R"({"method":"tools/call","params":{"name":"zaehlen"}})"));
    EXPECT_EQ(runs, 1);
}

TEST(McpServer, HostileLinesGetOneAnswerOrNone) {
    Server server;
    // 8 << 20 is 8,388,608 bytes in a single string: unusual, but valid, so it must be answered.
    const std::string big(8 << 20, 'a');
    const auto huge = server.answerLine(R"({"id":1,"method":"ping","params":{"x":")" + big + R"("}})");
    ASSERT_TRUE(huge);
    EXPECT_EQ(Json::parse(*huge)["result"], Json::object());

    // An echoed id is copied and written level by level: too deep is not read at all.
    const std::size_t levels = 1'000'000;
    // The brackets are balanced, so the text is well-formed JSON and its depth is the reason it
    // gets no answer.
    const std::string deep = R"({"method":"ping","id":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    EXPECT_FALSE(server.answerLine(deep));
    // The same run of brackets inside a string is plain text and adds no depth. A check that
    // merely counted brackets would refuse this line too.
    const std::string deepInString = R"({"method":"ping","id":")" + std::string(levels, '[') + R"("})";
    EXPECT_TRUE(server.answerLine(deepInString));
    // An id 100 levels deep is still read, which keeps the depth limit from being set too low for
    // it.
    const std::string nested = R"({"method":"ping","id":)" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(server.answerLine(nested));

    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is an opening parenthesis and no continuation
    // byte.
    EXPECT_FALSE(server.answerLine("{\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"\xC3\x28\"}}"));
    // 0xFF occurs nowhere in UTF-8; here it sits in the method name instead of a parameter.
    EXPECT_FALSE(server.answerLine("{\"id\":1,\"method\":\"pi\xFFng\"}"));
    static constexpr char kNul[] = "{\"id\":1,\0\"method\":\"ping\"}";
    // The length is passed because a string built from the bare pointer would stop at the embedded
    // zero byte. The minus 1 leaves off the literal's own terminator.
    EXPECT_FALSE(server.answerLine(std::string(kNul, sizeof kNul - 1)));
    // A number beyond a Double is no JSON the reader takes.
    EXPECT_FALSE(server.answerLine(R"({"id":1e400,"method":"ping"})"));
}

TEST(McpServerProgram, AnswersLineByLineAndEndsWithStatusZero) {
    // Five lines go in and three answers come out, as the empty line and the notification get
    // none. The first request ends in CR LF, so the carriage return must not spoil it.
    const auto run = runServer(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}\r\n"
        "\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}");  // the last line has no line feed
    // End of input is the normal way to stop the program. The status would stay -1 if it had died
    // by a signal or could not be started.
    EXPECT_EQ(run.status, 0);
    std::vector<Json> lines;
    std::istringstream out(run.output);
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["id"], 1);
    EXPECT_EQ(lines[1]["result"]["tools"].size(), 20u);
    EXPECT_EQ(lines[2]["id"], 3);
    // The last request came without a line feed, yet its answer must end with one, or a client
    // reading whole lines would wait on.
    EXPECT_EQ(run.output.back(), '\n');
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC sets the two macros tested above for its address and thread sanitizers. The tests that
// depend on memory use skip themselves when this is defined.
#define GATTERBAU_SANITIZED 1
#endif

TEST(McpServerProgram, ALineTooLargeForMemoryIsDroppedAndTheNextServed) {
#ifdef GATTERBAU_SANITIZED
    // GTEST_SKIP returns from the test, so the code after it is still compiled but does not run.
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // The string is 300 MiB, or 307,200 KiB. One copy fits below the 400,000 KiB that the shell
    // allows, two copies (614,400 KiB) do not, so the program runs out of memory while handling
    // this line and has to survive that.
    const std::string input = R"({"id":1,"method":"ping","params":{"x":")" + std::string(300 << 20, 'a') +
                              "\"}}\n" R"({"id":2,"method":"ping"})" "\n";
    // spawnServer puts the command before an exec of the program, so the limit set by the shell
    // carries over to it. The test process itself stays unlimited.
    const auto run = runServer(input, true, "ulimit -v 400000");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.output.empty());
    // The first line feed is also the last character, so there is exactly one answer; the next
    // check shows that it belongs to id 2.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1);
    EXPECT_EQ(Json::parse(run.output), Json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
}

// Request lines are read as plan files are: beyond their size or the tree they may build a line
// gets no answer, and the next one is served.
TEST(McpServerProgram, LinesBeyondThePlanLimitsAreDroppedAndTheNextServed) {
#ifdef GATTERBAU_SANITIZED
    GTEST_SKIP() << "the sanitizers take several times the memory the tree may";
#endif
    std::string manyObjects = R"({"id":1,"method":"ping","params":{"x":[{})";
    // With the one in the opening text this makes 20,000,000 empty objects. At three bytes apiece
    // the line is about 60 MB of text, but the tree built from it would be many times larger.
    for (int i = 1; i < 20'000'000; ++i) manyObjects += ",{}";
    manyObjects += "]}}\n";
    // The string alone has kMaxPlanBytes characters, so the members around it push the line over
    // that size.
    const std::string tooLong = R"({"id":2,"method":"ping","params":{"x":")" + std::string(kMaxPlanBytes, 'a') + "\"}}\n";
    const auto run = runServer(manyObjects + tooLong + R"({"id":3,"method":"ping"})" "\n");
    EXPECT_EQ(run.status, 0);
    // The whole output is parsed as one value, so an answer to id 1 or 2 in front of this one
    // would make the parse throw and fail the test.
    EXPECT_EQ(Json::parse(run.output), Json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));
}

TEST(McpServerProgram, EndsQuietlyWhenTheAssistantIsGone) {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
    // With false, runServer closes the reading end right after the start, so the program's writes
    // hit a broken pipe. spawnServer resets SIGPIPE to its default action in the child, so unless
    // the program deals with it, the signal would end it and show up in run.signal.
    const auto run = runServer(input, false);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
}

class McpServerFiles : public testing::PlanFolder {};

// A pipe or a device named as a plan or as a target, and a plan above the size limit, fail
// their one call (a plan file is never written into a pipe, a target is); the server never waits on them and serves the next request at once.
TEST_F(McpServerFiles, PipesDevicesAndHugeFilesFailOneCallAndTheServerServesOn) {
    const auto [pipe, zero, huge] = testing::makeAwkwardFiles(folder);
    // An empty path means that a file could not be made; going on would test some other path.
    ASSERT_FALSE(pipe.empty() || zero.empty() || huge.empty());

    testing::OpenServer server;
    // The plan has to exist before the two export cases, or they would fail for the missing plan
    // and not for their target.
    ASSERT_NE(server.call(1, "plan_neu", with()), "");
    const auto missing = [](const std::filesystem::path& plan) {
        return "Datei " + plan.string() + " gibt es nicht (erst plan_neu).";
    };
    const std::string noReader = "Datei " + inQuotes(pipe.string()) + " kann nicht gespeichert werden: kein Leser";
    // The first case leaves off the plan's extension, but its message must still name the pipe in
    // full. plan_neu refuses the pipe by its file type even with ueberschreiben, while the exports
    // do try to open it and fail because nobody reads from it.
    const struct {
        const char* tool;
        Json args;
        std::string text;
    } cases[] = {
        {"plan_lesen", {{"datei", (folder / "rohr").string()}}, missing(pipe)},
        {"plan_lesen", {{"datei", zero.string()}}, missing(zero)},
        {"plan_lesen", {{"datei", huge.string()}}, missing(huge)},
        {"plan_neu", {{"datei", pipe.string()}, {"ueberschreiben", true}},
         "Datei " + inQuotes(pipe.string()) + " kann nicht gespeichert werden: keine gewöhnliche Datei"},
        {"logo_uebertragen", with({{"ziel", pipe.string()}}), noReader},
        {"lsc_exportieren", with({{"ziel", pipe.string()}}), noReader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // This call has no time limit, so a server blocked on the pipe would hang the test here.
        const std::string answer = server.call(2, c.tool, c.args);
        ASSERT_FALSE(answer.empty());
        const Json result = Json::parse(answer)["result"];
        EXPECT_EQ(result["isError"], true);
        EXPECT_EQ(result["content"][0]["text"], c.text);
        // If no answer comes within 5000 ms, exchange returns an empty string and the parse
        // throws, which fails the test.
        EXPECT_EQ(Json::parse(server.exchange(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", 5000))["id"], 3);
    }
    // The pipe must still be a pipe: a save that renamed a new file over it would have left a
    // regular one.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// The tool call's answer is the refusal to write into the server's own channels.
void expectOwnChannelRefused(testing::OpenServer& server, const char* tool, const Json& args, const std::string& path) {
    SCOPED_TRACE(std::string(tool) + " " + path);
    const std::string answer = server.call(2, tool, args);
    // A failed ASSERT leaves just this helper; the calling test goes on with its next target.
    ASSERT_FALSE(answer.empty());
    const Json result = Json::parse(answer)["result"];
    EXPECT_EQ(result["isError"], true);
    // The message names the path as the caller gave it, not the channel it leads to.
    EXPECT_EQ(result["content"][0]["text"],
              "Datei " + inQuotes(path) + " kann nicht gespeichert werden: das ist die Ein- oder Ausgabe des Servers");
}

// However a path names the server's own input, output or error, nothing is written there: no
// forged answer reaches the assistant and nothing is read back as a request. The null device
// and other targets are written as before.
TEST_F(McpServerFiles, OwnChannelsAreNeverWritten) {
    const std::filesystem::path log = folder / "fehler.log";
    // The shell sends the server's error output to the log before exec, so that a regular file
    // becomes one of its own channels. The path stands in single quotes and so must not contain
    // one.
    testing::OpenServer server(GATTERBAU_MCP_BINARY, environ, "exec 2>'" + log.string() + "'");
    ASSERT_NE(server.call(1, "plan_neu", with()), "");
    const std::map<std::string, std::string> links = {
        {"aus", "/dev/stdout"}, {"ein", "/dev/stdin"}, {"fd1", "/proc/self/fd/1"}, {"log", log.string()}};
    std::vector<std::string> targets = {"/dev/stdout", "/dev/stdin", "/proc/self/fd/1", "/dev/stderr", log.string()};
    std::vector<std::string> plans;
    // Two links lead to each target: a plain one for the export tools, and one with the plan
    // extension for plan_neu. A link stores its target as text, so /proc/self is resolved by the
    // server that opens it and means the server's descriptors, not the test's.
    for (const auto& [name, target] : links) {
        std::filesystem::create_symlink(target, folder / name);
        std::filesystem::create_symlink(target, folder / (name + ".gatterbau"));
        targets.push_back((folder / name).string());
        plans.push_back((folder / (name + ".gatterbau")).string());
    }
    const auto refused = [&](const char* tool, const Json& args, const std::string& path) {
        expectOwnChannelRefused(server, tool, args, path);
        // Bytes written to the output by the refused call would be read before this answer and
        // break the parse or the id.
        EXPECT_EQ(Json::parse(server.exchange(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", 5000))["id"], 3);
    };
    for (const auto& target : targets) refused("logo_uebertragen", with({{"ziel", target}}), target);
    for (const auto& plan : plans) refused("plan_neu", {{"datei", plan}, {"ueberschreiben", true}}, plan);
    // The log is also the server's error output, so it must stay empty in both roles.
    EXPECT_EQ(readFile(log), "");

    // Here the null device is the server's own error output and still has to be accepted as a
    // target.
    testing::OpenServer quiet(GATTERBAU_MCP_BINARY, environ, "exec 2>/dev/null");
    const Json written = Json::parse(quiet.call(1, "logo_uebertragen", with({{"ziel", "/dev/null"}})))["result"];
    EXPECT_FALSE(written.contains("isError"));
    EXPECT_TRUE(written["content"][0]["text"].get<std::string>().ends_with("Gespeichert: /dev/null"));
}

// In a terminal, /dev/tty and any other node of that terminal name the server's channels too:
// nothing is written there, and the next bytes on the terminal are the refusal's answer.
TEST_F(McpServerFiles, ItsTerminalIsNeverWrittenUnderAnyName) {
    testing::OpenServer server(testing::spawnOnTerminal());
    if (server.pid() == 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_NE(server.call(1, "plan_neu", with()), "");
    char terminal[256] = {};
    // The answer above shows that the program is running, so its descriptor 1 is already the
    // terminal. readlink adds no terminator: the zeroed buffer and the spare byte provide it.
    ASSERT_EQ(::readlink(("/proc/" + std::to_string(server.pid()) + "/fd/1").c_str(), terminal, sizeof terminal - 1) > 0, true);
    std::filesystem::create_symlink("/dev/tty", folder / "tty.gatterbau");
    std::vector<std::string> targets = {"/dev/tty", terminal, (folder / "tty.gatterbau").string()};
    struct stat node {};
    // A second node with the same device number is the same terminal under an unrelated name, so
    // comparing paths or inodes would miss it. Making one takes root; where that fails, the other
    // names are still tested.
    if (::geteuid() == 0 && ::stat(terminal, &node) == 0 && ::mknod((folder / "knoten").c_str(), S_IFCHR | 0600, node.st_rdev) == 0)
        targets.push_back((folder / "knoten").string());
    const auto refused = [&](const char* tool, const Json& args, const std::string& path) {
        expectOwnChannelRefused(server, tool, args, path);
    };
    for (const auto& target : targets) {
        refused("lsc_exportieren", with({{"ziel", target}}), target);
        refused("logo_uebertragen", with({{"ziel", target}}), target);
        refused("exportieren", with({{"ziel", target}}), target);
    }
    refused("plan_neu", {{"datei", (folder / "tty.gatterbau").string()}, {"ueberschreiben", true}}, (folder / "tty.gatterbau").string());
    // One ping after the whole series is enough, since any stray byte on the terminal would come
    // out before its answer.
    EXPECT_EQ(Json::parse(server.exchange(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", 5000))["id"], 3);
}

}  // namespace
}  // namespace gatterbau::mcp
