// `Gatterbau --export IN OUT` run as the tool server starts it: a bare environment with no
// display, relying on the exit status and on nothing reaching the standard streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "examples/examples.hpp"
#include "export/command_line.hpp"
#include "export/csv.hpp"
#include "model/document_json.hpp"
#include "model/uuid.hpp"
#include "support/bare_program.hpp"
#include "support/diagram_builder.hpp"
#include "support/fresh_ids.hpp"
#include "support/unprivileged.hpp"
#include "transfer/logo_eingabe.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gatterbau;
using namespace std::string_literals;
using gatterbau::testing::BareEnd;
using gatterbau::testing::DiagramBuilder;
using gatterbau::testing::runBare;
using gatterbau::testing::withIdsOf;

struct Outcome {
    int status = -1;  // -1 when ended by a signal
    std::string out;
    std::string err;
};

class ExportCli : public ::testing::Test {
protected:
    fs::path root;  // holds the captured streams
    fs::path work;  // the program's current directory

    void SetUp() override {
        char name[] = "/tmp/gatterbau-cli-XXXXXX";
        root = ::mkdtemp(name);
        work = root / "work";
        fs::create_directory(work);
    }
    void TearDown() override { fs::remove_all(root); }

    // As the tool server starts the program (no DISPLAY, no XDG_RUNTIME_DIR), here in `work`; a
    // user's locale may come on top.
    Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& locale = {}) const {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        const fs::path out = root / "stdout";
        const fs::path err = root / "stderr";
        const BareEnd end = runBare(all, {locale, work.string(), out.string(), err.string()});
        if (!end.started) return {};
        return {end.status, readFile(out), readFile(err)};
    }
    Outcome gatterbau(const std::vector<std::string>& args, const std::string& locale = {}) const {
        std::vector<std::string> all{"--export"};
        all.insert(all.end(), args.begin(), args.end());
        return run(GATTERBAU_PROGRAM, all, locale);
    }
    // The export mode run as a plain user (root may write anything); none where root has no
    // way to drop its privileges.
    std::optional<Outcome> asPlainUser(const std::vector<std::string>& args) const {
        const auto user = gatterbau::testing::plainUser();
        if (!user) return std::nullopt;
        if (::geteuid() != 0) return gatterbau(args);
        if (!fs::exists("/usr/bin/setpriv")) return std::nullopt;
        std::vector<std::string> command = {"--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
                                            "--clear-groups", GATTERBAU_PROGRAM, "--export"};
        command.insert(command.end(), args.begin(), args.end());
        return run("/usr/bin/setpriv", command);
    }
    std::string read(const std::string& name) const { return readFile(work / name); }
    void write(const std::string& name, const std::string& text) const { writeFileAtomically(work / name, text); }
};

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

class ExportExample : public ExportCli, public ::testing::WithParamInterface<int> {};

// Every example in every format: each file is what its name promises, and the streams stay empty.
TEST_P(ExportExample, WritesEveryFormat) {
    const int number = GetParam();
    const Diagram expected = Examples::all().at(static_cast<std::size_t>(number - 1)).build();
    const std::string guideHeading = "# " + expected.title + " – Eingabe an der LOGO! 8";
    const auto isPdf = [&](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        const Outcome info = run("/usr/bin/pdfinfo", {(work / name).string()});
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.err, "");
    };
    const auto isPng = [](const std::string&, const std::string& bytes) {
        EXPECT_EQ(bytes.substr(0, 8), kPngSignature);
    };
    const std::vector<std::pair<std::string, std::function<void(const std::string&, const std::string&)>>> cases = {
        {"plan.pdf", isPdf},
        {"PLAN.PDF", isPdf},
        {"plan.png", isPng},
        {"plan.json", isPng},
        {"plan", isPng},
        {"plan.csv",
         [](const std::string&, const std::string& bytes) {
             const std::string header = "\xEF\xBB\xBF" "Block;Funktion;Parameter;Kommentar\r\n";
             EXPECT_EQ(bytes.substr(0, header.size()), header);
         }},
        {"plan.gatterbau",
         [&](const std::string&, const std::string& bytes) {
             EXPECT_EQ(withIdsOf(expected, decodeDiagram(bytes)), expected);
             EXPECT_EQ(bytes.substr(0, 16), "{\n  \"author\": \"\"");
         }},
        {"plan.lsc",
         [](const std::string&, const std::string& bytes) {
             EXPECT_EQ(bytes.substr(0, 4), "\xAC\xED\x00\x05"s);  // a Java object stream
         }},
        {"plan.md", [&](const std::string&, const std::string& bytes) { EXPECT_EQ(firstLine(bytes), guideHeading); }},
        {"plan.txt", [&](const std::string&, const std::string& bytes) { EXPECT_EQ(firstLine(bytes), guideHeading); }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        const Outcome result = gatterbau({"beispiel:" + std::to_string(number), name});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        if (fs::exists(work / name)) check(name, read(name));
        else ADD_FAILURE() << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(AllExamples, ExportExample, ::testing::Range(1, 6));

// The title block names the output file without its extension.
TEST_F(ExportCli, FirstExampleAsPdfHasDiagramParameterAndTerminalPages) {
    ASSERT_EQ(gatterbau({"beispiel:1", "Flur.Export.PDF"}).status, 0);
    const Outcome pdf = run("/usr/bin/pdfinfo", {(work / "Flur.Export.PDF").string()});
    EXPECT_NE(pdf.out.find("Pages:           3\n"), std::string::npos) << pdf.out;
    const Outcome text = run("/usr/bin/pdftotext", {"-f", "1", "-l", "1", (work / "Flur.Export.PDF").string(), "-"});
    EXPECT_NE(text.out.find("Flur.Export"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("Flur.Export.PDF"), std::string::npos);
}

TEST_F(ExportCli, ExampleNumberMayCarryPlusOrLeadingZeros) {
    const Diagram first = Examples::all().at(0).build();
    for (const std::string input : {"beispiel:+1", "beispiel:01", "beispiel:0001"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(gatterbau({input, "plan.gatterbau"}).status, 0);
        EXPECT_EQ(withIdsOf(first, decodeDiagram(read("plan.gatterbau"))), first);
    }
}

// A plan file, given relative to the current folder, comes out unchanged and as the producers
// make it, also under a locale with a decimal comma; an untitled plan's guide takes the output's
// name.
TEST_F(ExportCli, PlanFileRoundTripsAndUntitledGuideTakesOutputName) {
    DiagramBuilder plan;
    const auto in = plan.add(BlockKind::input, 1, 0.5, 0);
    plan.last().comment = "Taster \"Flur\"; links";
    const auto delay = plan.add(BlockKind::onDelay, 1, 100.25, 0);
    plan.last().params["T"] = 1.5;
    const auto out = plan.add(BlockKind::output, 1, 200, 0);
    plan.wire(in, 0, delay, 0).wire(delay, 0, out, 0);
    write("plan.json", encodeDiagram(plan.diagram()));
    const std::string german = "de_DE.UTF-8";

    ASSERT_EQ(gatterbau({"plan.json", "copy.gatterbau"}, german).status, 0);
    EXPECT_EQ(read("copy.gatterbau"), encodeDiagram(plan.diagram()));

    ASSERT_EQ(gatterbau({"plan.json", "list.csv"}, german).status, 0);
    EXPECT_EQ(read("list.csv"), Exporter::csv(plan.diagram()).toStdString());

    const std::string guide = LogoEingabe::markdown(LogoEingabe::erstellen(plan.diagram()), "guide");
    ASSERT_EQ(firstLine(guide), "# guide – Eingabe an der LOGO! 8");
    for (const std::string name : {"guide.md", "guide.txt", "guide.MD"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(gatterbau({"plan.json", name}, german).status, 0);
        EXPECT_EQ(read(name), guide);
    }
}

TEST_F(ExportCli, UnreadableInputsSayKannNichtLesen) {
    write("broken.gatterbau", "{\"blocks\": [");
    write("empty.gatterbau", "");
    write("object.json", "{}");
    std::string unknownKind = encodeDiagram(Examples::all().at(0).build());
    unknownKind.replace(unknownKind.find("\"input\""), 7, "\"gadget\"");
    write("unknown.gatterbau", unknownKind);
    fs::create_directory(work / "folder.gatterbau");
    // One byte longer than a plan may be, without writing 64 MiB: a file with a hole.
    write("huge.gatterbau", "");
    fs::resize_file(work / "huge.gatterbau", gatterbau::kMaxPlanBytes + 1);

    // An endless source such as /dev/zero ends at the same bound.
    for (const std::string input :
         {"missing.gatterbau", "broken.gatterbau", "empty.gatterbau", "object.json", "unknown.gatterbau",
          "folder.gatterbau", "huge.gatterbau", "/dev/zero", "beispiel:0", "beispiel:6", "beispiel:", "beispiel:-1", "beispiel:1x",
          "beispiel:9223372036854775808", "Beispiel:1"}) {
        SCOPED_TRACE(input);
        const Outcome result = gatterbau({input, "out.pdf"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Kann " + input + " nicht lesen\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(work / "out.pdf"));
    }
}

TEST_F(ExportCli, ExampleNameOutsideTheRangeIsAFilePath) {
    DiagramBuilder plan;
    plan.add(BlockKind::flag, 3);
    plan.title("Aus der Datei");
    write("beispiel:6", encodeDiagram(plan.diagram()));
    ASSERT_EQ(gatterbau({"beispiel:6", "plan.gatterbau"}).status, 0);
    EXPECT_EQ(decodeDiagram(read("plan.gatterbau")), plan.diagram());
}

TEST_F(ExportCli, MissingOutputFolderPrintsTheReasonAndCreatesNothing) {
    const fs::path target = work / "missing" / "plan.csv";
    const Outcome result = gatterbau({"beispiel:1", target.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Datei „" + target.string() + "“ kann nicht gespeichert werden: Datei oder Ordner nicht gefunden\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(work / "missing"));
}

// A failed export leaves the file from an earlier one as it was.
TEST_F(ExportCli, FailedExportKeepsTheExistingOutput) {
    Diagram farAway = Examples::all().at(0).build();
    farAway.blocks.front().x = 1e308;  // a picture too large for any image
    write("far.gatterbau", encodeDiagram(farAway));
    write("good.png", kPngSignature + "earlier picture");

    const Outcome unreadable = gatterbau({"missing.gatterbau", "good.png"});
    EXPECT_EQ(unreadable.status, 1);
    const Outcome refused = gatterbau({"far.gatterbau", "good.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "");
    EXPECT_EQ(read("good.png"), kPngSignature + "earlier picture");
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".gatterbau-")) << "temporary file left";
}

// A write-protected output is not replaced, as a plain write would not replace it. Checked as a
// plain user.
TEST_F(ExportCli, WriteProtectedOutputFailsAndStays) {
    write("ro.csv", "alt");
    fs::permissions(work / "ro.csv", fs::perms(0444));
    fs::permissions(root, fs::perms(0755));
    gatterbau::testing::handToPlainUser(work);
    gatterbau::testing::handToPlainUser(work / "ro.csv");
    const auto result = asPlainUser({"beispiel:1", "ro.csv"});
    if (!result) GTEST_SKIP() << "no setpriv to drop root's privileges";
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->err, "Datei „ro.csv“ kann nicht gespeichert werden: keine Berechtigung\n");
    EXPECT_EQ(read("ro.csv"), "alt");
}

// A writable output in a folder that forbids replacing it is written in place, as a plain write
// would write it: same file, same mode.
TEST_F(ExportCli, WritableOutputInAWriteProtectedFolderIsWrittenInPlace) {
    write("aus.csv", "alt");
    fs::permissions(work / "aus.csv", fs::perms(0666));
    fs::permissions(root, fs::perms(0755));
    gatterbau::testing::handToPlainUser(work / "aus.csv");
    fs::permissions(work, fs::perms(0555));
    const auto inode = [&] {
        struct stat info {};
        ::stat((work / "aus.csv").c_str(), &info);
        return info.st_ino;
    };
    const auto before = inode();
    const auto result = asPlainUser({"beispiel:1", "aus.csv"});
    fs::permissions(work, fs::perms(0755));
    if (!result) GTEST_SKIP() << "no setpriv to drop root's privileges";
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_TRUE(read("aus.csv").starts_with("\xEF\xBB\xBF")) << "no CSV written";
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(fs::status(work / "aus.csv").permissions(), fs::perms(0666));
}

// A plan is never written larger than it can be read, though its input could be read; a device
// is still written into.
TEST_F(ExportCli, PlanOutputLargerThanReadableFailsAndDevicesAreWrittenInto) {
    // A title just inside the reading limit, and blocks that grow when written in full.
    std::string blocks;
    for (int i = 0; i < 20; ++i)
        blocks += (i ? "," : "") + R"({"id":")"s + Uuid::random().text() + R"(","kind":"input","x":0,"y":0,"number":1})";
    const std::string head = R"({"author":"","wires":[],"blocks":[)" + blocks + R"(],"title":")";
    const std::string input = head + std::string(kMaxPlanBytes - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(input.size(), kMaxPlanBytes);
    write("gross.gatterbau", input);
    write("aus.gatterbau", "alt");
    const Outcome result = gatterbau({"gross.gatterbau", "aus.gatterbau"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Datei „aus.gatterbau“ kann nicht gespeichert werden: Datei zu groß\n");
    EXPECT_EQ(read("aus.gatterbau"), "alt");

    fs::create_symlink("/dev/null", work / "null.gatterbau");
    EXPECT_EQ(gatterbau({"beispiel:1", "null.gatterbau"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(work / "null.gatterbau"));
}

// Piped on by a shell, the export goes into the pipe that /dev/stdout names (here through a
// link that gives the format): a pipe without a name, which no path can be followed to by hand.
TEST_F(ExportCli, ExportIntoStandardOutputReachesItsPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    fs::create_symlink("/dev/stdout", work / "aus.csv");
    // The child opens the pipe as its standard output through this process's descriptor link.
    const std::string pipe = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(ends[1]);
    const BareEnd end = runBare({GATTERBAU_PROGRAM, "--export", "beispiel:1", "aus.csv"},
                                {{}, work.string(), pipe, (root / "stderr").string()});
    ::close(ends[1]);
    std::string received(1 << 16, '\0');
    const ssize_t got = ::read(ends[0], received.data(), received.size());
    ::close(ends[0]);
    EXPECT_EQ(end.status, 0) << readFile(root / "stderr");
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_TRUE(received.starts_with("\xEF\xBB\xBF")) << "the CSV with its byte-order mark";
}

// A copy of the program away from its template project (and no installed one): the .lsc export
// fails quietly while the other formats still work.
TEST_F(ExportCli, LscWithoutTemplateProjectFailsSilently) {
    fs::create_directory(root / "solo");
    const fs::path program = root / "solo" / "Gatterbau";
    fs::copy_file(GATTERBAU_PROGRAM, program);
    const Outcome lsc = run(program.string(), {"--export", "beispiel:1", "plan.lsc"});
    EXPECT_EQ(lsc.status, 1);
    EXPECT_EQ(lsc.err, "");
    EXPECT_EQ(lsc.out, "");
    EXPECT_FALSE(fs::exists(work / "plan.lsc"));
    EXPECT_EQ(run(program.string(), {"--export", "beispiel:1", "plan.md"}).status, 0);
}

TEST_F(ExportCli, ArgumentsAfterTheOutputAreIgnored) {
    ASSERT_EQ(gatterbau({"beispiel:3", "plain.csv"}).status, 0);
    const Outcome result = gatterbau({"beispiel:3", "extra.csv", "--export", "beispiel:1", "other.pdf", "-platform", "xcb"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("extra.csv"), read("plain.csv"));
    EXPECT_FALSE(fs::exists(work / "other.pdf"));
}

// Without "--export" and two paths after it the program starts as usual; nothing is exported.
TEST(ExportMode, NotAskedForWithoutBothPaths) {
    const std::vector<std::vector<std::string>> cases = {
        {"Gatterbau"},
        {"Gatterbau", "plan.gatterbau"},
        {"Gatterbau", "--export"},
        {"Gatterbau", "--export", "beispiel:1"},
        {"Gatterbau", "plan.gatterbau", "--export", "beispiel:1"},
        {"Gatterbau", "--Export", "beispiel:1", "out.pdf"},
        {"Gatterbau", "-export", "beispiel:1", "out.pdf"},
    };
    for (auto args : cases) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(runExportMode(static_cast<int>(args.size()), argv.data()), std::nullopt) << args.back();
    }
}

}  // namespace
