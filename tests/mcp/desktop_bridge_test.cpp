// The bridge to the desktop program, through the server as a process. A stub `Gatterbau` beside
// a copy of the server records how it was started (arguments, environment, open descriptors);
// with the built desktop program, real pictures, exports and examples.

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "png_scale.hpp"
#include "mcp/plan_folder.hpp"
#include "mcp/server_process.hpp"
#include "model/document_file.hpp"
#include "support/bare_program.hpp"
#include "support/unprivileged.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using gatterbau::Diagram;
using gatterbau::mcp::decodePng;

// The server's environment: what the test names, plus LC_ALL when the suite runs under one.
class Environment {
public:
    explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {
        if (const char* locale = std::getenv("LC_ALL")) entries_.push_back(std::string("LC_ALL=") + locale);
        for (auto& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string decodeBase64(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        group = (group << 6) | static_cast<std::uint32_t>(digits.find(c));
        if ((bits += 6) >= 8) bytes += static_cast<char>((group >> (bits -= 8)) & 0xFF);
    }
    return bytes;
}

std::string textOf(const Json& result) { return result["content"][0].value("text", ""); }

bool failed(const Json& result) { return result.value("isError", false); }

// Shell commands that start the server in `folder`: the desktop program inherits that working
// folder, so whatever it writes to a relative path stays inside the test's folder.
std::string inFolder(const fs::path& folder, const std::string& shell = {}) {
    return "cd '" + folder.string() + "'" + (shell.empty() ? "" : " && " + shell);
}

// One server, started on first use; answers are the "result" members.
class ServerUnderTest {
public:
    ServerUnderTest(std::string program, std::vector<std::string> environment, std::string shell = {})
        : program_(std::move(program)), environment_(std::move(environment)), shell_(std::move(shell)) {}

    Json call(const std::string& tool, const Json& args) {
        const std::string answer = started().call(1, tool, args);
        return answer.empty() ? Json() : Json::parse(answer)["result"];
    }
    void ping() { started().exchange(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"); }
    gatterbau::testing::OpenServer& started() {
        if (!server_) server_ = std::make_unique<gatterbau::testing::OpenServer>(program_, environment_.get(), shell_);
        return *server_;
    }

private:
    std::string program_;
    Environment environment_;
    std::string shell_;  // commands run before the server, in the same process
    std::unique_ptr<gatterbau::testing::OpenServer> server_;
};

constexpr int kLeaked = 57;

// The stub (bash: it redirects in the child, so its own descriptors are listed) answers `--export`
// with the prepared picture or plan and fails on "beispiel:6" or while a file "fail" exists;
// started for the user, it waits for a file "release".
constexpr const char* kStub = R"(#!/bin/bash
r="%RECORD%"
printf '%s\n' "$@" > "$r/args"
tr '\0' '\n' < /proc/$$/environ > "$r/env"
ls -l /proc/$$/fd > "$r/fds"
[ -e "$r/fail" ] && exit 1
# Another user swaps the target for a link to the server's output while the export runs.
if [ -e "$r/swap" ]; then swapped=$(cat "$r/swap")
  ln -sfn "/proc/$PPID/fd/1" "$swapped"; fi
# What another user does meanwhile, who may write in the temporary folder and reads our arguments.
[ -e "$r/attack" ] && . "$r/attack"
# Written, the program waits while a file "hold" exists, for a signal to the server.
held() {
  [ -e "$r/hold" ] || return 0
  echo $$ > "$r/held"
  i=0
  while [ ! -e "$r/release" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
}
case "$2" in
  beispiel:6) exit 1 ;;
  beispiel:*) cp "$r/plan.gatterbau" "$3"; held; exit 0 ;;
esac
if [ "$1" = "--export" ]; then cp "$r/picture.png" "$3"; held; exit 0; fi
echo $$ > "$r/pid"
i=0
while [ ! -e "$r/release" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done
exit 0
)";

// `file` holds an empty plan.
class StubbedApp : public gatterbau::testing::PlanFolder {
protected:
    fs::path bin, tmp, home, record;
    std::string picture;
    std::unique_ptr<ServerUnderTest> server;

    void SetUp() override {
        PlanFolder::SetUp();
        bin = folder / "bin";
        tmp = folder / "tmp";
        home = folder / "home";
        record = folder / "record";
        for (const auto& made : {bin, tmp, home, record}) fs::create_directories(made);
        // A copy, not a link: the server finds its folder through /proc/self/exe, which resolves links.
        fs::copy_file(GATTERBAU_MCP_BINARY, bin / "gatterbau-mcp");
        std::string stub = kStub;
        stub.replace(stub.find("%RECORD%"), 8, record.string());
        writeProgram(stub);

        picture = gatterbau::mcp::encodePng({400, 200, false, std::vector<std::uint8_t>(400 * 200 * 4, 200)});
        gatterbau::writeFileAtomically(record / "picture.png", picture);
        Diagram example;
        example.title = "Vorlage";
        example.author = "Ada";
        example.add(gatterbau::BlockKind::input, 0, 0);
        gatterbau::saveDiagram(example, record / "plan.gatterbau");
        gatterbau::saveDiagram(Diagram{}, file);
        std::ofstream(folder / "leak") << "geerbt";

        startServer();
    }

    void startServer(const std::string& shell = {}) {
        server = std::make_unique<ServerUnderTest>(
            (bin / "gatterbau-mcp").string(),
            std::vector<std::string>{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "TMPDIR=" + tmp.string(),
                                     "DISPLAY=:77", "GATTERBAU_FREMD=1", "LANG=de_DE.UTF-8", "LC_NUMERIC=de_AT.UTF-8",
                                     "XDG_CURRENT_DESKTOP=KDE"},
            inFolder(folder, shell));
    }
    void TearDown() override {
        std::ofstream(record / "release").put('x');
        server.reset();
        PlanFolder::TearDown();
    }

    void writeProgram(const std::string& text) {
        fs::remove(bin / "Gatterbau");
        gatterbau::writeFileAtomically(bin / "Gatterbau", text);
        fs::permissions(bin / "Gatterbau", fs::perms::owner_all);
    }

    // Starts the server with a descriptor it inherits without close-on-exec.
    void startLeaking() {
        const int fd = ::open((folder / "leak").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::dup2(fd, kLeaked), kLeaked);
        ::close(fd);
        server->started();
        ::close(kLeaked);
        const fs::path inherited = "/proc/" + std::to_string(server->started().pid()) + "/fd/" + std::to_string(kLeaked);
        ASSERT_EQ(fs::read_symlink(inherited), folder / "leak");
    }

    // The stub's descriptors: number → target.
    std::map<int, std::string> descriptors() const {
        std::map<int, std::string> result;
        for (const auto& line : lines(record / "fds")) {
            const auto arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const auto space = line.rfind(' ', arrow - 1);
            result[std::stoi(line.substr(space + 1, arrow - space - 1))] = line.substr(arrow + 4);
        }
        return result;
    }

    // Beyond 0 to 2 only what bash opens itself (the script it reads) and, for an export, the
    // call's folder in the temporary folder as descriptor 3.
    void expectBareStart(const char* input, bool withFolder = false) const {
        const auto fds = descriptors();
        EXPECT_EQ(fds.count(kLeaked), 0u);
        if (withFolder) {
            ASSERT_EQ(fds.count(3), 1u);
            EXPECT_EQ(fs::path(fds.at(3)).parent_path(), tmp);
            EXPECT_TRUE(fs::path(fds.at(3)).filename().string().starts_with("gatterbau-")) << fds.at(3);
        }
        for (const auto& [number, target] : fds)
            if (number > 2 && !(withFolder && number == 3)) {
                EXPECT_EQ(target, (bin / "Gatterbau").string()) << number;
            }
        EXPECT_EQ(fds.at(1), "/dev/null");
        EXPECT_EQ(fds.at(2), "/dev/null");
        EXPECT_EQ(fds.at(0).substr(0, std::string(input).size()), input);
    }

    std::set<std::string> environment() const {
        const auto entries = lines(record / "env");
        return {entries.begin(), entries.end()};
    }

    bool stubRan() const { return fs::exists(record / "args"); }
};

const std::regex kUuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

TEST_F(StubbedApp, ExportStartsTheProgramBareUnderTheTargetsName) {
    startLeaking();
    // A running virtual device: the server now holds a listening socket and the event loop's
    // descriptors of its own, which the program must not inherit either.
    ASSERT_FALSE(failed(server->call("virtuelle_logo", {{"aktion", "start"}, {"datei", file.string()}, {"port", 0}})));
    bool listening = false;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(server->started().pid()) + "/fd")) {
        std::error_code gone;
        listening = listening || fs::read_symlink(fd.path(), gone).string().starts_with("socket:");
    }
    EXPECT_TRUE(listening);
    fs::create_directories(home / "aus");
    const Json answer = server->call("exportieren", {{"datei", file.string()}, {"ziel", "~/aus/plan.pdf"}});
    const std::string target = (home / "aus/plan.pdf").string();
    EXPECT_EQ(textOf(answer), "Exportiert: " + target);
    // The program exports under the target's name into the call's folder, which it holds as
    // descriptor 3; the server then writes the target itself.
    const auto args = lines(record / "args");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--export");
    EXPECT_EQ(args[1], file.string());
    EXPECT_EQ(args[2], "/dev/fd/3/plan.pdf");
    EXPECT_EQ(gatterbau::readFile(target), picture);
    EXPECT_EQ(environment(), (std::set<std::string>{"HOME=" + home.string(), "PATH=/usr/bin:/bin"}));
    expectBareStart("pipe:", true);

    // Relative stays relative to the server's working folder.
    fs::create_directories(folder / "aus");
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", file.string()}, {"ziel", "aus/plan.csv"}})),
              "Exportiert: aus/plan.csv");
    EXPECT_EQ(fs::path(lines(record / "args").back()).filename(), "plan.csv");
    EXPECT_EQ(gatterbau::readFile(folder / "aus/plan.csv"), picture);
    EXPECT_TRUE(fs::is_empty(tmp));

    // A target of the name that marks the call's folder as taken: the program writes under
    // another one, of the same format (neither has an extension), and the mark stays the call's.
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", file.string()}, {"ziel", "aus/.gatterbau-belegt"}})),
              "Exportiert: aus/.gatterbau-belegt");
    EXPECT_EQ(fs::path(lines(record / "args").back()).filename(), "export");
    EXPECT_EQ(gatterbau::readFile(folder / "aus/.gatterbau-belegt"), picture);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The program could not tell the server's own channels from other devices: an export there is
// refused before it starts. Other devices are the program's business, as before.
TEST_F(StubbedApp, ExportIntoTheServersOwnChannelsIsRefusedBeforeTheProgramStarts) {
    fs::create_symlink("/dev/stdin", folder / "ein.pdf");
    for (const std::string& ziel : std::vector<std::string>{"/dev/stdout", "/dev/stdin", "/proc/self/fd/1", (folder / "ein.pdf").string()}) {
        const Json answer = server->call("exportieren", {{"datei", file.string()}, {"ziel", ziel}});
        EXPECT_TRUE(failed(answer)) << ziel;
        EXPECT_EQ(textOf(answer), "Datei „" + ziel + "“ kann nicht gespeichert werden: das ist die Ein- oder Ausgabe des Servers");
    }
    EXPECT_FALSE(stubRan());
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", file.string()}, {"ziel", "/dev/null"}})), "Exportiert: /dev/null");
    EXPECT_TRUE(stubRan());
}

// The target is judged when it is written, not only before the program starts: a link to the
// server's output swapped in meanwhile gets nothing.
TEST_F(StubbedApp, ATargetSwappedForTheServersOutputWhileExportingIsRefused) {
    const fs::path target = folder / "aus.png";
    gatterbau::writeFileAtomically(target, "alt");
    gatterbau::writeFileAtomically(record / "swap", target.string());
    const Json answer = server->call("exportieren", {{"datei", file.string()}, {"ziel", target.string()}});
    EXPECT_TRUE(stubRan());
    EXPECT_EQ(textOf(answer), "Datei „" + target.string() + "“ kann nicht gespeichert werden: das ist die Ein- oder Ausgabe des Servers");
    EXPECT_EQ(Json::parse(server->started().exchange(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", 5000))["id"], 2);
    EXPECT_TRUE(fs::is_symlink(target));
}

TEST_F(StubbedApp, FailuresAnswerTheirErrorAndLeaveNoTemporaryFile) {
    const fs::path fresh = folder / "neu.gatterbau";
    Json answer = server->call("plan_neu", {{"datei", fresh.string()}, {"beispiel", 6}});
    EXPECT_TRUE(failed(answer));
    EXPECT_EQ(textOf(answer), "Beispiel 6 gibt es nicht.");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(fs::is_empty(tmp));

    std::ofstream(record / "fail").put('x');
    const struct {
        const char* tool;
        Json args;
        const char* error;
    } failing[] = {
        {"ansehen", {{"datei", file.string()}}, "Rendern fehlgeschlagen."},
        {"exportieren", {{"datei", file.string()}, {"ziel", (folder / "x.pdf").string()}}, "Export fehlgeschlagen."},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.tool);
        answer = server->call(c.tool, c.args);
        EXPECT_TRUE(failed(answer));
        EXPECT_EQ(textOf(answer), c.error);
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    const auto args = lines(record / "args");
    ASSERT_EQ(args.size(), 3u);

    // Numbers no integer holds, and files that are no plan, stop before any program starts.
    fs::remove(record / "args");
    std::ofstream(folder / "kaputt.gatterbau") << "kein Plan";
    const struct {
        const char* tool;
        Json args;
        std::string error;
    } refused[] = {
        {"plan_neu", {{"datei", fresh.string()}, {"beispiel", "1e400"}}, "„beispiel“ ist keine ganze Zahl im gültigen Bereich."},
        {"plan_neu", {{"datei", fresh.string()}, {"beispiel", "nan"}}, "„beispiel“ ist keine ganze Zahl im gültigen Bereich."},
        {"ansehen", {{"datei", file.string()}, {"groesse", 1e300}}, "„groesse“ ist keine ganze Zahl im gültigen Bereich."},
        {"ansehen", {{"datei", (folder / "kaputt").string()}}, "Datei " + (folder / "kaputt.gatterbau").string() + " ist kein"},
        {"exportieren", {{"datei", (folder / "kaputt").string()}, {"ziel", "x.pdf"}}, "Datei "},
        {"oeffnen", {{"datei", (folder / "fehlt").string()}}, "Datei " + (folder / "fehlt.gatterbau").string() + " gibt es nicht"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.dump());
        answer = server->call(c.tool, c.args);
        EXPECT_TRUE(failed(answer));
        EXPECT_EQ(textOf(answer).substr(0, c.error.size()), c.error);
    }
    EXPECT_FALSE(stubRan());
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(StubbedApp, ExamplesComeFromTheProgramAndKeepTheirTitleUnlessOneIsGiven) {
    const fs::path fresh = folder / "halle.gatterbau";
    const Json answer = server->call("plan_neu", {{"datei", fresh.string()}, {"beispiel", 2.9}, {"titel", "Halle"}});
    EXPECT_EQ(textOf(answer).substr(0, 10 + fresh.string().size() + 1), "Angelegt: " + fresh.string() + "\n");
    const auto args = lines(record / "args");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--export");
    EXPECT_EQ(args[1], "beispiel:2");
    const fs::path temporary = args[2];
    EXPECT_EQ(temporary.parent_path(), "/dev/fd/3");
    EXPECT_TRUE(std::regex_match(temporary.filename().string(), std::regex("bsp-.{36}\\.gatterbau")));
    EXPECT_TRUE(std::regex_search(temporary.filename().string(), kUuid));
    EXPECT_TRUE(fs::is_empty(tmp));

    Diagram made = gatterbau::loadDiagram(fresh);
    EXPECT_EQ(made.title, "Halle");
    EXPECT_EQ(made.author, "Ada");
    EXPECT_EQ(made.blocks.size(), 1u);

    EXPECT_FALSE(failed(server->call("plan_neu", {{"datei", fresh.string()}, {"beispiel", 1}, {"ueberschreiben", true}})));
    made = gatterbau::loadDiagram(fresh);
    EXPECT_EQ(made.title, "Vorlage");
    EXPECT_EQ(lines(record / "args")[1], "beispiel:1");
}

TEST_F(StubbedApp, PicturesShrinkToGroesse) {
    const auto pictureOf = [&](const Json& args) {
        const Json answer = server->call("ansehen", args);
        EXPECT_EQ(answer["content"].size(), 1u);
        const Json& image = answer["content"][0];
        EXPECT_EQ(image["type"], "image");
        EXPECT_EQ(image["mimeType"], "image/png");
        return decodeBase64(image.value("data", ""));
    };
    // 400 × 200 fits the default 1600 and comes back as written.
    EXPECT_EQ(pictureOf({{"datei", file.string()}}), picture);
    const auto args = lines(record / "args");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], file.string());
    EXPECT_EQ(fs::path(args[2]).parent_path(), "/dev/fd/3");
    EXPECT_TRUE(std::regex_match(fs::path(args[2]).filename().string(), std::regex("gatterbau-.{36}\\.png")));
    EXPECT_TRUE(std::regex_search(args[2], kUuid));

    const struct {
        Json groesse;
        std::uint32_t width, height;
    } cases[] = {{100, 100, 50}, {"50,9", 50, 25}, {1e9, 400, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groesse.dump());
        const auto decoded = decodePng(pictureOf({{"datei", file.string()}, {"groesse", c.groesse}}));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

std::string statOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    return text;
}

TEST_F(StubbedApp, OpenedProgramRunsInItsOwnSessionAndIsReapedLater) {
    startLeaking();
    const Json answer = server->call("oeffnen", {{"datei", file.string()}});
    // The stub still waits for its release, so the answer came without waiting for it.
    EXPECT_EQ(textOf(answer), "Geöffnet: " + file.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record / "pid") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto pidLines = lines(record / "pid");
    ASSERT_EQ(pidLines.size(), 1u);
    const pid_t pid = std::stoi(pidLines[0]);

    EXPECT_EQ(lines(record / "args"), std::vector<std::string>{file.string()});
    // A window gets the session's language and look as well; nothing else of the server's.
    std::set<std::string> expected{"DISPLAY=:77", "HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                   "LANG=de_DE.UTF-8", "LC_NUMERIC=de_AT.UTF-8", "XDG_CURRENT_DESKTOP=KDE"};
    if (const char* locale = std::getenv("LC_ALL")) expected.insert(std::string("LC_ALL=") + locale);
    EXPECT_EQ(environment(), expected);
    expectBareStart("/dev/null");
    // Fields after the command: state, parent, process group, session.
    const std::string stat = statOf(pid);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_EQ(parent, server->started().pid());
    EXPECT_EQ(session, pid);

    // Ended, it stays a zombie only until the server's next request.
    std::ofstream(record / "release").put('x');
    std::string status;
    while ((status = statOf(pid)).find(") Z ") == std::string::npos && !status.empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server->ping();
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(StubbedApp, WithoutTheProgramOnlyThePlainPlanWorks) {
    fs::remove(bin / "Gatterbau");
    const fs::path fresh = folder / "leer.gatterbau";
    const Json answer = server->call("plan_neu", {{"datei", fresh.string()}, {"titel", "Leer"}});
    EXPECT_FALSE(failed(answer));
    EXPECT_EQ(gatterbau::loadDiagram(fresh).title, "Leer");

    if (fs::exists(fs::path(GATTERBAU_INSTALL_BINDIR) / "Gatterbau")) GTEST_SKIP() << "an installed Gatterbau answers";
    const struct {
        const char* tool;
        Json args;
        const char* error;
    } cases[] = {
        {"plan_neu", {{"datei", (folder / "b").string()}, {"beispiel", 1}}, "Gatterbau nicht gefunden."},
        {"exportieren", {{"datei", file.string()}, {"ziel", "x.pdf"}}, "Gatterbau nicht gefunden."},
        {"oeffnen", {{"datei", file.string()}}, "Gatterbau nicht gefunden."},
        {"ansehen", {{"datei", file.string()}}, "Gatterbau nicht gefunden (cmake --install build)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const Json result = server->call(c.tool, c.args);
        EXPECT_TRUE(failed(result));
        EXPECT_EQ(textOf(result), c.error);
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(StubbedApp, AnIgnoredChildSignalFromTheAssistantStillGivesTheExitStatus) {
    // bash, not dash: dash keeps SIGCHLD for itself and passes it on as default.
    startServer("exec /bin/bash -c 'trap \"\" CHLD; exec \"$0\"' \"" + (bin / "gatterbau-mcp").string() + "\"");
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", file.string()}, {"ziel", "x.pdf"}})), "Exportiert: x.pdf");
    EXPECT_TRUE(fs::exists(folder / "x.pdf"));
    std::ofstream(record / "fail").put('x');
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", file.string()}, {"ziel", "x.pdf"}})), "Export fehlgeschlagen.");
}

TEST_F(StubbedApp, AProgramThatCannotStartIsAGermanError) {
    writeProgram("kein Programm\n");
    for (const char* tool : {"exportieren", "ansehen"}) {
        const Json answer = server->call(tool, {{"datei", file.string()}, {"ziel", "x.pdf"}});
        EXPECT_TRUE(failed(answer));
        EXPECT_EQ(textOf(answer), (bin / "Gatterbau").string() + " kann nicht gestartet werden: kein ausführbares Programm.");
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The three calls that have the program write into the temporary folder, with what each gives
// back when it worked.
struct ProgramCall {
    const char* tool;
    std::function<Json(const fs::path& folder, const fs::path& file)> args;
    std::function<bool(const Json& answer, const fs::path& folder)> worked;
};

std::vector<ProgramCall> programCalls(const std::string& picture) {
    return {
        {"exportieren",
         [](const fs::path& folder, const fs::path& file) { return Json{{"datei", file.string()}, {"ziel", (folder / "aus.csv").string()}}; },
         [picture](const Json& answer, const fs::path& folder) {
             return !failed(answer) && gatterbau::readFile(folder / "aus.csv") == picture;
         }},
        {"ansehen", [](const fs::path&, const fs::path& file) { return Json{{"datei", file.string()}}; },
         [picture](const Json& answer, const fs::path&) {
             return !failed(answer) && decodeBase64(answer["content"][0].value("data", "")) == picture;
         }},
        {"plan_neu",
         [](const fs::path& folder, const fs::path&) {
             return Json{{"datei", (folder / "neu.gatterbau").string()}, {"beispiel", 1}, {"ueberschreiben", true}};
         },
         [](const Json& answer, const fs::path& folder) {
             return !failed(answer) && gatterbau::loadDiagram(folder / "neu.gatterbau").title == "Vorlage";
         }},
    };
}

// Another user who may write in the temporary folder sees its entries and the program's
// arguments. Renaming the call's folder away for one of their own, or planting a link under the
// name the program writes, leads neither the program's write nor the server's read elsewhere,
// and the server removes nothing of theirs.
TEST_F(StubbedApp, AnotherUserInTheTemporaryFolderCannotSteerTheProgramOrTheServer) {
    const fs::path victim = folder / "geheim";
    const std::string t = tmp.string(), v = victim.string();
    const struct {
        const char* name;
        std::string attack;
        const char* left;  // what of the attacker's stays in the temporary folder
    } attacks[] = {
        {"the folder swapped",
         "for d in '" + t + "'/gatterbau-*; do [ -d \"$d\" ] || continue; mv \"$d\" \"$d.weg\"; mkdir \"$d\"; "
         "ln -s '" + v + "' \"$d/$(basename \"$3\")\"; done\n",
         "folder"},
        {"a link planted", "ln -s '" + v + "' '" + t + "'/\"$(basename \"$3\")\"\n", "link"},
    };
    for (const auto& attack : attacks) {
        for (const auto& call : programCalls(picture)) {
            SCOPED_TRACE(std::string(attack.name) + ", " + call.tool);
            gatterbau::writeFileAtomically(victim, "geheim");
            gatterbau::writeFileAtomically(record / "attack", attack.attack);
            const Json answer = server->call(call.tool, call.args(folder, file));
            EXPECT_TRUE(call.worked(answer, folder)) << textOf(answer);
            EXPECT_EQ(gatterbau::readFile(victim), "geheim");
            // What stays: the attacker's own things, and the call's folder they renamed, empty.
            std::size_t theirs = 0;
            for (const auto& entry : fs::directory_iterator(tmp)) {
                if (entry.path().extension() == ".weg") {
                    EXPECT_TRUE(fs::is_empty(entry.path()));
                    continue;
                }
                ++theirs;
                if (std::string(attack.left) == "folder") {
                    const fs::directory_iterator first(entry.path());
                    EXPECT_TRUE(first != fs::directory_iterator() && fs::is_symlink(first->symlink_status()));
                } else {
                    EXPECT_TRUE(fs::is_symlink(entry.symlink_status()));
                }
            }
            EXPECT_EQ(theirs, 1u);
            fs::remove(record / "attack");
            for (const auto& entry : fs::directory_iterator(tmp)) fs::remove_all(entry.path());
        }
    }
}

// A call made on a thread of its own, to signal the server meanwhile; joined on every way out,
// the server killed first where it still waits.
class CallMeanwhile {
public:
    CallMeanwhile(ServerUnderTest& server, const char* tool, const Json& args)
        : pid_(server.started().pid()), thread_([&server, tool, args, this] { answer_ = server.call(tool, args); }) {}
    ~CallMeanwhile() {
        if (!thread_.joinable()) return;
        ::kill(pid_, SIGKILL);
        thread_.join();
    }
    CallMeanwhile(const CallMeanwhile&) = delete;
    CallMeanwhile& operator=(const CallMeanwhile&) = delete;
    const Json& answer() {
        thread_.join();
        return answer_;
    }

private:
    pid_t pid_;
    Json answer_;
    std::thread thread_;
};

// Waits up to ten seconds for `done`.
void waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The number of the program that holds, once it wrote its file; 0 when it did not come to that.
pid_t heldProgram(const fs::path& record) {
    waitUntil([&] { return !lines(record / "held").empty(); });
    const auto held = lines(record / "held");
    return held.size() == 1 ? std::stoi(held[0]) : 0;
}

// Told to end by SIGTERM, SIGINT or SIGHUP during a call that started the program, the server
// ends that program, removes the call's files, and ends as the signal asks.
TEST_F(StubbedApp, AServerToldToEndMeanwhileEndsTheProgramAndLeavesNoTemporaryFile) {
    const auto calls = programCalls(picture);
    const struct {
        int signal;
        std::size_t call;
    } cases[] = {{SIGTERM, 0}, {SIGINT, 1}, {SIGHUP, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(calls[c.call].tool);
        startServer();
        std::ofstream(record / "hold").put('x');
        fs::remove(record / "held");
        const pid_t pid = server->started().pid();
        CallMeanwhile caller(*server, calls[c.call].tool, calls[c.call].args(folder, file));
        const pid_t program = heldProgram(record);
        ASSERT_NE(program, 0);
        EXPECT_FALSE(fs::is_empty(tmp));
        ASSERT_EQ(::kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(caller.answer().is_null());
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_TRUE(fs::is_empty(tmp));
        // Ended and reaped by the server: no process of that number is left, not even a zombie.
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(program))) << statOf(program);
        server.reset();
        // The stub, had it lived on, would end now.
        std::ofstream(record / "release").put('x');
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(fs::is_empty(tmp));
        fs::remove(record / "release");
    }
}

// As the first process of a PID namespace (a container's server), no signal of default action
// ends the server, also not one it raises itself. Told to end during a call, it still ends the
// program, removes the call's files and ends; outside a call such a signal stays without effect,
// as it was.
TEST_F(StubbedApp, AsTheFirstProcessOfAContainerTheServerStillEndsWithTheCall) {
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
    startServer("exec unshare --pid --fork '" + (bin / "gatterbau-mcp").string() + "'");
    const pid_t outer = server->started().pid();
    // The server itself: unshare's child.
    const auto serverPid = [&] {
        std::string children;
        waitUntil([&] {
            std::ifstream in("/proc/" + std::to_string(outer) + "/task/" + std::to_string(outer) + "/children");
            std::getline(in, children);
            return !children.empty();
        });
        return children.empty() ? pid_t{0} : static_cast<pid_t>(std::stoi(children));
    };
    server->ping();
    const pid_t pid = serverPid();
    if (pid == 0) GTEST_SKIP() << "no PID namespace here";
    // Outside a call: ignored, and the server answers on.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Json::parse(server->started().exchange(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", 5000))["id"], 2);

    std::ofstream(record / "hold").put('x');
    CallMeanwhile caller(*server, "exportieren", {{"datei", file.string()}, {"ziel", (folder / "aus.csv").string()}});
    ASSERT_NE(heldProgram(record), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    waitUntil([&] { return ::waitpid(outer, &status, WNOHANG) != 0; });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "still running or " << status;
    EXPECT_TRUE(caller.answer().is_null());
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_FALSE(fs::exists(folder / "aus.csv"));
}

// A SIGHUP that was ignored when the server started (nohup) stays ignored during a call.
TEST_F(StubbedApp, AnIgnoredHangupStaysIgnoredDuringACall) {
    startServer("trap '' HUP");
    std::ofstream(record / "hold").put('x');
    const pid_t pid = server->started().pid();
    CallMeanwhile caller(*server, "ansehen", {{"datei", file.string()}});
    ASSERT_NE(heldProgram(record), 0);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(record / "release").put('x');
    const Json answer = caller.answer();
    EXPECT_FALSE(failed(answer)) << answer.dump();
    EXPECT_EQ(decodeBase64(answer["content"][0].value("data", "")), picture);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Without /proc there is no /dev/fd: the program then gets the call's folder as its working
// folder and a name in it, and every call works as before.
TEST_F(StubbedApp, WithoutProcTheProgramWritesInTheCallsFolderAsItsWorkingFolder) {
    if (gatterbau::testing::inChild(gatterbau::testing::hideProc, [] { return std::string("versteckt"); }) != "versteckt")
        GTEST_SKIP() << "no mount namespace here";
    // Without /proc the server finds only the installed program: the stub, in this mount
    // namespace alone.
    const std::string installed = GATTERBAU_INSTALL_BINDIR;
    startServer("exec unshare -m --propagation private /bin/sh -c 'mount -t tmpfs tmpfs \"$1\" && cp \"$2\" \"$1/Gatterbau\" && "
                "mount -t tmpfs tmpfs /proc && exec \"$0\"' '" + (bin / "gatterbau-mcp").string() + "' '" + installed + "' '" +
                (bin / "Gatterbau").string() + "'");
    for (const auto& call : programCalls(picture)) {
        SCOPED_TRACE(call.tool);
        fs::remove(record / "args");
        const Json answer = server->call(call.tool, call.args(folder, file));
        ASSERT_FALSE(answer.is_null());
        EXPECT_TRUE(call.worked(answer, folder)) << textOf(answer);
        const auto args = lines(record / "args");
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[2].find('/'), std::string::npos) << args[2];
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

#ifdef GATTERBAU_APP_PROGRAM

// The built desktop program beside the built server.
class RealApp : public gatterbau::testing::PlanFolder {
protected:
    fs::path tmp;
    std::unique_ptr<ServerUnderTest> server;

    void SetUp() override {
        PlanFolder::SetUp();
        tmp = folder / "tmp";
        fs::create_directories(tmp);
        fs::create_directories(folder / "home");
        // Home and working folder inside the test's folder: neither program writes anywhere else.
        server = std::make_unique<ServerUnderTest>(
            GATTERBAU_MCP_BINARY,
            std::vector<std::string>{"HOME=" + (folder / "home").string(), "PATH=/usr/bin:/bin", "TMPDIR=" + tmp.string()},
            inFolder(folder));
    }
    void TearDown() override {
        server.reset();
        PlanFolder::TearDown();
    }
    std::string named(const char* name) const { return (folder / name).string(); }
};

std::vector<std::string> labels(const Diagram& diagram) {
    std::vector<std::string> result;
    for (const auto& block : diagram.blocks) result.push_back(block.label());
    return result;
}

TEST_F(RealApp, ExampleReplacesOnlyTheTitleWhenGiven) {
    ASSERT_FALSE(failed(server->call("plan_neu", {{"datei", named("eigen")}, {"beispiel", 3}})));
    ASSERT_FALSE(failed(server->call("plan_neu", {{"datei", named("halle")}, {"beispiel", 3}, {"titel", "Halle"}})));
    const Diagram own = gatterbau::loadDiagram(named("eigen.gatterbau"));
    const Diagram titled = gatterbau::loadDiagram(named("halle.gatterbau"));
    EXPECT_GE(own.blocks.size(), 5u);
    EXPECT_FALSE(own.title.empty());
    EXPECT_EQ(titled.title, "Halle");
    EXPECT_EQ(titled.author, own.author);
    EXPECT_EQ(labels(titled), labels(own));
    EXPECT_EQ(titled.wires.size(), own.wires.size());
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(RealApp, PicturesFitTheirSizeAndPdfsRead) {
    ASSERT_FALSE(failed(server->call("plan_neu", {{"datei", named("plan")}, {"beispiel", 5}})));
    const auto pictureOf = [&](const Json& args) {
        const Json answer = server->call("ansehen", args);
        EXPECT_FALSE(failed(answer)) << textOf(answer);
        return decodePng(decodeBase64(answer["content"][0].value("data", "")));
    };
    const auto large = pictureOf({{"datei", named("plan")}});
    const auto small = pictureOf({{"datei", named("plan")}, {"groesse", 300}});
    ASSERT_TRUE(large && small);
    EXPECT_LE(std::max(large->width, large->height), 1600u);
    EXPECT_EQ(std::max(small->width, small->height), 300u);
    EXPECT_NEAR(static_cast<double>(small->width) / small->height, static_cast<double>(large->width) / large->height, 0.02);

    // A plan too large for a picture at scale 3 is drawn smaller and still shown.
    gatterbau::Diagram wide;
    wide.add(gatterbau::BlockKind::input, 0, 0);
    wide.add(gatterbau::BlockKind::input, 2960, 2960);
    gatterbau::saveDiagram(wide, named("weit.gatterbau"));
    const auto whole = pictureOf({{"datei", named("weit")}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::max(whole->width, whole->height), 1600u);

    const std::string pdf = named("plan.pdf");
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", named("plan")}, {"ziel", pdf}})), "Exportiert: " + pdf);
    EXPECT_EQ(gatterbau::testing::runBare({"/usr/bin/pdfinfo", pdf}).status, 0);
    EXPECT_TRUE(fs::is_empty(tmp));

    // A pipe without a reader as the target: the export fails at once instead of waiting.
    const std::string pipe = named("rohr.pdf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(textOf(server->call("exportieren", {{"datei", named("plan")}, {"ziel", pipe}})),
              "Datei „" + pipe + "“ kann nicht gespeichert werden: kein Leser");
    EXPECT_FALSE(server->started().exchange(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", 5000).empty());
    EXPECT_TRUE(fs::is_fifo(pipe));
}

#endif

}  // namespace
