#include "arguments.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "model/document_json.hpp"
#include "plan_folder.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "support/unprivileged.hpp"
#include "util/file_io.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

class McpPlanFile : public testing::PlanFolder {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST(McpArguments, ReadValuesLeniently) {
    const Json args = Json::parse(R"({"a":1,"b":1.5,"c":"1,5","d":"1.5","e":"abc","f":null,"g":[1],
        "h":"1,5,0","i":"","j":5,"k":"1e3","l":"-2","m":true})");
    const struct {
        const char* key;
        std::optional<double> number;
    } numbers[] = {{"a", 1}, {"b", 1.5}, {"c", 1.5}, {"d", 1.5}, {"e", {}}, {"f", {}}, {"g", {}},
                   {"h", {}}, {"i", {}}, {"k", 1000}, {"l", -2}, {"m", {}}, {"fehlt", {}}};
    for (const auto& c : numbers) EXPECT_EQ(num(args, c.key), c.number) << c.key;
    EXPECT_TRUE(std::isinf(*num(Json{{"x", "inf"}}, "x")));
    EXPECT_TRUE(std::isnan(*num(Json{{"x", "nan"}}, "x")));
    // Beyond the range of a double: infinities and zeros, as the system's parser reads them.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> number;
    } extremes[] = {{"1e400", inf}, {"-1,5e400", -inf}, {"+1E999", inf}, {"1e-400", 0.0}, {"-1e-400", -0.0},
                    {"1e400x", {}}, {"+-1e400", {}}};
    for (const auto& c : extremes) EXPECT_EQ(num(Json{{"x", c.text}}, "x"), c.number) << c.text;
    // Out of range without an exponent, or against the exponent's sign: the size of the whole
    // number decides, not the sign of its exponent.
    const std::string zeros(400, '0');
    const struct {
        std::string text;
        double number;
    } longDecimals[] = {{"0." + zeros + "1", 0.0},       {"-0," + zeros + "1", -0.0},
                        {"1" + zeros + "e-50", inf},      {"0." + zeros + "1e500", 1e99},
                        {"1e99999999999999999999", inf}, {"1e-99999999999999999999", 0.0}};
    for (const auto& c : longDecimals) {
        const std::optional<double> value = num(Json{{"x", c.text}}, "x");
        ASSERT_TRUE(value) << c.text.substr(0, 8);
        EXPECT_EQ(*value, c.number) << c.text.substr(0, 8);
        EXPECT_EQ(std::signbit(*value), std::signbit(c.number)) << c.text.substr(0, 8);
    }

    EXPECT_EQ(str(args, "i"), "");
    EXPECT_EQ(str(args, "j"), std::nullopt);
    EXPECT_EQ(str(Json::array(), "i"), std::nullopt);
    EXPECT_EQ(need(args, "e"), "abc");
    for (const char* key : {"i", "j", "fehlt"})
        EXPECT_EQ(errorOf<Fehler>([&] { need(args, key); }), std::string("Parameter „") + key + "“ fehlt.");
}

TEST(McpArguments, PlanFileNames) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const fs::path cwd = fs::current_path();
    const struct {
        const char* datei;
        fs::path file;
    } cases[] = {
        {"~/plaene/ampel", fs::path(home) / "plaene/ampel.gatterbau"},
        {"~", fs::path(home + ".gatterbau")},
        {"x.json", cwd / "x.json"},
        {"x.JSON", cwd / "x.JSON.gatterbau"},
        {"x.gatterbau", cwd / "x.gatterbau"},
        {"/tmp/a/b", "/tmp/a/b.gatterbau"},
        {"~keinnutzerdaheim/x", cwd / "~keinnutzerdaheim/x.gatterbau"},
        {"~root/x", "/root/x.gatterbau"},
    };
    for (const auto& c : cases) EXPECT_EQ(path(Json{{"datei", c.datei}}), c.file) << c.datei;
    for (const Json& args : {Json::object(), Json{{"datei", ""}}, Json{{"datei", 3}}})
        EXPECT_EQ(errorOf<Fehler>([&] { path(args); }), "Parameter „datei“ fehlt.");
    // The system would cut the name at the NUL and write "x" instead of "x.json".
    EXPECT_EQ(errorOf<Fehler>([&] { path(Json{{"datei", std::string("x\0.json", 7)}}); }),
              "Der Pfad in „datei“ enthält ein Nullzeichen.");
}

TEST(McpArguments, NumberTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.5, "2,5"},    {3, "3"},       {0.1236, "0,124"}, {1200, "1200"},       {-0.0004, "-0"},
                 {0, "0"},        {10, "10"},     {0.0005, "0,001"}, {2.3456, "2,346"},    {-1.5, "-1,5"},
                 {1e20, "100000000000000000000"}, {INFINITY, "inf"},  {-INFINITY, "-inf"}, {NAN, "nan"}};
    for (const auto& c : cases) EXPECT_EQ(fmt(c.value), c.text) << c.value;
}

TEST_F(McpPlanFile, LoadNamesTheFileItCannotUse) {
    const fs::path missing = folder / "fehlt.gatterbau";
    EXPECT_EQ(errorOf<Fehler>([&] { load(missing); }), "Datei " + missing.string() + " gibt es nicht (erst plan_neu).");
    EXPECT_EQ(errorOf<Fehler>([&] { load(folder); }), "Datei " + folder.string() + " gibt es nicht (erst plan_neu).");

    for (const std::string& bytes : {std::string(R"({"blocks":[]})"), std::string("\xFF\xFE{}"), std::string("[1,2"),
                                    std::string()}) {
        const fs::path file = write("kaputt.gatterbau", bytes);
        const std::string text = errorOf<Fehler>([&] { load(file); });
        EXPECT_EQ(text.rfind("Datei " + file.string() + " ist kein Gatterbau-Plan: ", 0), 0u) << text;
        EXPECT_GT(text.size(), ("Datei " + file.string() + " ist kein Gatterbau-Plan: ").size()) << text;
    }
}

TEST_F(McpPlanFile, SaveCreatesFoldersAndWritesTheDocumentForm) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::input, 1, 16, 24);
    builder.title("Ampel");
    const fs::path file = folder / "neu/tief/plan.gatterbau";
    save(builder.diagram(), file);
    EXPECT_EQ(readFile(file), encodeDiagram(builder.diagram()));
    EXPECT_EQ(load(file), builder.diagram());

    // A value no document holds is refused before anything is written: the old bytes stay.
    const std::string before = readFile(file);
    Diagram broken = builder.diagram();
    broken.blocks[0].params["freq"] = std::numeric_limits<double>::infinity();
    EXPECT_NE(errorOf<Fehler>([&] { save(broken, file); }), "(kein Fehler)");
    EXPECT_EQ(readFile(file), before);

    // A file in the way of the folder: the old state stays and the error is German.
    write("block", "x");
    const std::string text = errorOf<Fehler>([&] { save(builder.diagram(), folder / "block/plan.gatterbau"); });
    EXPECT_NE(text.find("kann nicht angelegt werden"), std::string::npos) << text;
    EXPECT_EQ(readFile(folder / "block"), "x");
}

// A terminal of another pseudo-terminal file system (a container's) may have the number of the
// server's own: it is another terminal, and written like any other. The server's own node, and a
// node made elsewhere with its number, stay refused.
TEST_F(McpPlanFile, ATerminalOfTheSameNumberElsewhereIsNoChannelOfTheServers) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const fs::path other = folder / "pts";
    fs::create_directory(other);
    const auto judged = [](const std::string& node) {
        struct stat info {};
        struct statfs system {};
        if (::stat(node.c_str(), &info) != 0 || ::statfs(node.c_str(), &system) != 0) return std::string("(fehlt)");
        return ownChannel(info, system).value_or("frei");
    };
    const std::string outcome = gatterbau::testing::inChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("devpts", other.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") == 0;
        },
        [&] {
            // The server's input: a terminal of the system's own.
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::string("(kein Terminal)");
            const std::string own = ::ptsname(master);
            const int terminal = ::open(own.c_str(), O_RDWR | O_NOCTTY);
            if (terminal < 0 || ::dup2(terminal, 0) != 0) return std::string("(kein Terminal)");
            struct stat node {};
            int wanted = -1;
            if (::stat(own.c_str(), &node) != 0 || ::ioctl(master, TIOCGPTN, &wanted) != 0) return std::string("(kein Terminal)");
            // Terminals of the other file system, up to the one with that number.
            int number = -1;
            for (int opened = 0; opened <= 64 && number != wanted; ++opened) {
                const int next = ::open((other / "ptmx").c_str(), O_RDWR | O_NOCTTY);
                int unlocked = 0;
                if (next < 0 || ::ioctl(next, TIOCGPTN, &number) != 0 || ::ioctl(next, TIOCSPTLCK, &unlocked) != 0)
                    return std::string("(keine Terminals dort)");
            }
            if (number != wanted) return std::string("(keine Terminals dort)");
            const fs::path copy = folder / "knoten";
            ::mknod(copy.c_str(), S_IFCHR | 0600, node.st_rdev);
            return judged((other / std::to_string(number)).string()) + " | " + judged(own) + " | " + judged(copy.string());
        });
    if (outcome == "(nicht gelaufen)" || outcome.starts_with("(kein")) GTEST_SKIP() << outcome;
    const std::string refused = "das ist die Ein- oder Ausgabe des Servers";
    EXPECT_EQ(outcome, "frei | " + refused + " | " + refused);
}

}  // namespace
}  // namespace gatterbau::mcp
