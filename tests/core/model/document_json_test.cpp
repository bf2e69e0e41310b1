/*
 * Tests the JSON text of a Diagram and its way to and from disk. The first tests stay in memory:
 * decodeDiagram turns text into a Diagram, encodeDiagram writes it back, and a refusal must
 * surface as a DocumentError whose path names the member at fault. The DocumentFile tests then
 * save and load real files and pipes in a temporary folder made anew for each test. They check
 * that a failed save leaves the previous bytes in place and that neither saving nor loading hangs.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "model/document_file.hpp"
#include "model/document_json.hpp"
#include "support/awkward_files.hpp"
#include "support/diagram_builder.hpp"
#include "util/file_io.hpp"
#include "util/german_text.hpp"

namespace gatterbau {
namespace {

const char* const kId1 = "6B29FC40-CA47-1067-B31D-00DD010662DA";
const char* const kId2 = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A hand-written document: unknown members at every level, missing and null optional
// members, a line break, quotes and umlauts, a parameter the kind does not declare.
const char* const kHandWritten = R"({
  "version": 7,
  "title": "Tür \"Süd\"",
  "author": "Jürgen",
  "blocks": [
    {"id": "6B29FC40-CA47-1067-B31D-00DD010662DA", "kind": "onDelay", "x": 16, "y": 32.5,
     "number": 1, "comment": "Zeile 1\nZeile 2", "params": {"T": 0.5, "extra": 7},
     "negated": [0, 0], "refs": {"T": 3}, "colour": "rot"},
    {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "kind": "messageText", "x": -8, "y": 0,
     "number": 2, "text": null, "comment": null}
  ],
  "wires": [
    {"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7",
     "from": {"block": "0F8FAD5B-D9CB-469F-A165-70867728950E", "pin": 0, "x": 1},
     "to": {"block": "6B29FC40-CA47-1067-B31D-00DD010662DA", "pin": 0}}
  ]
})";

TEST(DocumentJson, HandWrittenDocumentRoundTrips) {
    const Diagram diagram = decodeDiagram(kHandWritten);
    ASSERT_EQ(diagram.blocks.size(), 2u);
    const Block& timer = diagram.blocks[0];
    EXPECT_EQ(diagram.title, "Tür \"Süd\"");
    EXPECT_EQ(timer.kind, BlockKind::onDelay);
    EXPECT_EQ(timer.y, 32.5);
    EXPECT_EQ(timer.comment, "Zeile 1\nZeile 2");
    // The stored params stand as they are: extra survives although the kind does not declare it,
    // and rem, which a new onDelay block starts with, is not filled in.
    EXPECT_EQ(timer.params, (std::map<std::string, double>{{"T", 0.5}, {"extra", 7}}));
    EXPECT_EQ(timer.negated, (std::set<std::int64_t>{0}));
    EXPECT_EQ(timer.refs.at("T"), 3);
    const Block& message = diagram.blocks[1];
    EXPECT_EQ(message.id, *Uuid::parse(kId2));
    // Null gives an empty text, not the initial text that a newly made messageText block carries.
    EXPECT_TRUE(message.text.empty());
    EXPECT_TRUE(message.params.empty());
    // The block's id is in lower case in the text and the wire's reference to it in upper case, so
    // ids have to match by value and not as strings.
    EXPECT_EQ(diagram.wires.at(0).from.block, message.id);

    const std::string written = encodeDiagram(diagram);
    EXPECT_EQ(decodeDiagram(written), diagram);
    // Equal diagrams are not enough: the second writing must give the same bytes, so that loading
    // and saving an unchanged plan does not alter its text.
    EXPECT_EQ(encodeDiagram(decodeDiagram(written)), written);
    EXPECT_NE(written.find("\"0F8FAD5B-D9CB-469F-A165-70867728950E\""), std::string::npos);
    EXPECT_NE(written.find("\"comment\": \"Zeile 1\\nZeile 2\""), std::string::npos);
    EXPECT_NE(written.find("\"extra\": 7"), std::string::npos);
    EXPECT_EQ(written.find("version"), std::string::npos);
}

TEST(DocumentJson, EmptyDocumentIsWrittenInFull) {
    const std::string written = encodeDiagram(Diagram());
    // Pins the layout: keys in alphabetical order, two spaces of indent, empty lists on one line
    // and no line break at the end. Empty members are written out too, since a text without title
    // or author is refused on reading.
    EXPECT_EQ(written, "{\n  \"author\": \"\",\n  \"blocks\": [],\n  \"title\": \"\",\n  \"wires\": []\n}");
    EXPECT_EQ(decodeDiagram(written), Diagram());
}

TEST(DocumentJson, BlocksAreWrittenWithSortedKeysAndPlainNumbers) {
    Diagram diagram;
    // The y of -0.0 must come out as plain 0 in the expected text; the comparison at the end still
    // holds because -0.0 == 0.0.
    Block block(BlockKind::astroClock, 3, -0.0, 12);
    block.params["huge"] = 1e300;
    block.params["tiny"] = 0.1;
    block.negated = {2, 0};
    diagram.blocks.push_back(block);
    const std::string written = encodeDiagram(diagram);
    // The id is random, so it is spliced in from the block itself. The params not set above, such
    // as lat and tz, come from the Block constructor.
    const std::string expected = R"(    {
      "comment": "",
      "id": ")" + block.id.text() + R"(",
      "kind": "astroClock",
      "negated": [
        0,
        2
      ],
      "number": 12,
      "params": {
        "dst": 0,
        "huge": 1e+300,
        "lat": 52.52,
        "lon": 13.4,
        "offR": 0,
        "offS": 0,
        "tiny": 0.1,
        "tz": 1
      },
      "refs": {},
      "text": "",
      "x": 3,
      "y": 0
    })";
    EXPECT_NE(written.find(expected), std::string::npos) << written;
    EXPECT_EQ(decodeDiagram(written), diagram);
}

struct Refused {
    const char* name;
    // A std::string and not a C string because one case holds a NUL byte, at which a C string
    // would end.
    std::string text;
    std::string path;  // the member the error names; empty for the text as a whole
};

// Wraps members, a comma-separated list without a leading comma, in a document that is otherwise
// complete. The id in front of them is valid, so a refusal must come from members.
std::string withBlock(const std::string& members) {
    return R"({"title": "", "author": "", "wires": [], "blocks": [{"id": ")" + std::string(kId1) +
           "\", " + members + "}]}";
}

TEST(DocumentJson, RefusedDocumentsNameTheMember) {
    const std::string base = R"("kind": "and", "x": 0, "y": 0, "number": 1)";
    // Paths join member names with dots and put list positions in brackets, counted from 0, as in
    // blocks[0].negated[1] for the second element. The integer 9223372036854775808 is 2^63, one
    // more than the largest int64. Where two members are wrong, the one read first is named: the
    // block with kind foo and no id fails at id. A text cut off inside title names title, although
    // the fault is one of syntax.
    const std::vector<Refused> cases = {
        {"wrong kind", withBlock(R"("kind": "foo", "x": 0, "y": 0, "number": 1)"), "blocks[0].kind"},
        {"kind in wrong case", withBlock(R"("kind": "Input", "x": 0, "y": 0, "number": 1)"), "blocks[0].kind"},
        {"missing title", R"({"author": "", "blocks": [], "wires": []})", "title"},
        {"missing author", R"({"title": "", "blocks": [], "wires": []})", "author"},
        {"fraction as integer", withBlock(R"("kind": "and", "x": 0, "y": 0, "number": 3.5)"), "blocks[0].number"},
        {"integer beyond int64", withBlock(R"("kind": "and", "x": 0, "y": 0, "number": 9223372036854775808)"), "blocks[0].number"},
        {"string as number", withBlock(R"("kind": "and", "x": "0", "y": 0, "number": 1)"), "blocks[0].x"},
        {"number beyond a double", withBlock(R"("kind": "and", "x": 1e400, "y": 0, "number": 1)"), "blocks[0].x"},
        {"missing y", withBlock(R"("kind": "and", "x": 0, "number": 1)"), "blocks[0].y"},
        {"reading order: id before kind", R"({"title": "", "author": "", "wires": [], "blocks": [{"kind": "foo"}]})", "blocks[0].id"},
        {"short uuid", R"({"title": "", "author": "", "wires": [], "blocks": [{"id": "6B29FC40-CA47-1067-B31D-00DD010662D", )" + base + "}]}", "blocks[0].id"},
        {"negated element", withBlock(base + R"(, "negated": [0, "1"])"), "blocks[0].negated[1]"},
        {"param not a number", withBlock(base + R"(, "params": {"T": null})"), "blocks[0].params.T"},
        {"ref with fraction", withBlock(base + R"(, "refs": {"T": 1.5})"), "blocks[0].refs.T"},
        {"wire pin", R"({"title": "", "author": "", "blocks": [], "wires": [{"id": ")" + std::string(kId1) + R"(", "from": {"block": ")" + std::string(kId1) + R"(", "pin": 0}, "to": {"block": ")" + std::string(kId1) + R"("}}]})", "wires[0].to.pin"},
        {"top-level array", R"([{"title": ""}])", ""},
        {"text after the JSON", R"({"title": "", "author": "", "blocks": [], "wires": []} x)", ""},
        // The parser would take the NUL for the end of the text.
        {"NUL and text after the JSON", std::string(R"({"title": "", "author": "", "blocks": [], "wires": []})") + '\0' + " junk", ""},
        {"JSON ends inside a member", "{\"title\": ", "title"},
        {"empty text", "", ""},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        try {
            decodeDiagram(refused.text);
            ADD_FAILURE() << "read without error";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.path, refused.path);
            EXPECT_FALSE(error.description.empty());
            if (!refused.path.empty()) {
                EXPECT_NE(error.description.find("„" + refused.path + "“"), std::string::npos)
                    << error.description;
            }
        }
    }
}

// Written out in full, the path of 300000 open lists would need three characters for each [0],
// about 900000 in all; the message has to stay under 400 bytes.
TEST(DocumentJson, DeeplyNestedBrokenTextFailsWithAShortMessage) {
    // The path of the failing member is cut short instead of growing with the depth.
    const std::string text = "{\"blocks\": " + std::string(300000, '[');
    try {
        decodeDiagram(text);
        ADD_FAILURE() << "read without error";
    } catch (const DocumentError& error) {
        EXPECT_LT(error.description.size(), 400u);
        EXPECT_EQ(error.path.rfind("blocks[0][0]", 0), 0u) << error.path.substr(0, 40);
    }
}

// A text whose tree would take many times its own size is refused before memory runs out,
// while a real plan of the same size is read.
TEST(DocumentJson, TextsWhoseTreeWouldBeTooLargeAreRefused) {
    testing::DiagramBuilder builder;
    for (int i = 0; i < 40; ++i) builder.add(BlockKind::and_, i + 1, 16.0 * i, 8);
    for (int i = 1; i < 40; ++i) builder.wire(builder.diagram().blocks[i - 1].id, 0, builder.diagram().blocks[i].id, 0);
    const std::string plan = encodeDiagram(builder.diagram());
    const std::size_t budget = 20 * plan.size();
    EXPECT_NO_THROW(parseJson(plan, budget));
    // An empty object takes three characters with its comma but is a value of its own in the tree.
    // The text grows to about the plan's length and gets the same budget, so the refusal comes
    // from its density and not from its size.
    std::string hostile = "{\"blocks\":[{}";
    while (hostile.size() < plan.size()) hostile += ",{}";
    hostile += "]}";
    try {
        parseJson(hostile, budget);
        ADD_FAILURE() << "read without error";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.description, "Ungültiges Dokument: Der Inhalt ist zu umfangreich.");
        EXPECT_EQ(error.path.rfind("blocks[", 0), 0u) << error.path;
    }
}

TEST(DocumentJson, WriterRefusesNonFiniteNumbersNamingTheMember) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        void (*spoil)(Block&, double);
        double value;
        std::string path;
    };
    const std::vector<Case> cases = {
        {[](Block& b, double v) { b.x = v; }, nan, "blocks[1].x"},
        {[](Block& b, double v) { b.y = v; }, -inf, "blocks[1].y"},
        {[](Block& b, double v) { b.params["T"] = v; }, inf, "blocks[1].params.T"},
    };
    for (const auto& c : cases) {
        testing::DiagramBuilder builder;
        // A healthy block stands first, so the path must carry the true index 1 and not a fixed 0.
        builder.add(BlockKind::input, 1);
        builder.add(BlockKind::onDelay, 1);
        c.spoil(builder.last(), c.value);
        try {
            encodeDiagram(builder.diagram());
            ADD_FAILURE() << c.path << " written";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.path, c.path);
            EXPECT_NE(error.description.find(c.path), std::string::npos);
        }
    }
}

// Gives each test a folder of its own under the system's temporary directory. The random id in the
// name keeps tests that run at the same time apart.
class DocumentFile : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("gatterbau-test-" + Uuid::random().text());
        std::filesystem::create_directories(folder);
    }
    // Saves a small document at `path` and returns its bytes.
    std::string saveExisting(const std::filesystem::path& path) {
        Diagram existing;
        existing.title = "alt";
        saveDiagram(existing, path);
        return readFile(path);
    }
    void TearDown() override {
        // Has to come first: one test takes the write permission from the folder, and without it
        // the entries could not be deleted.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder);
    }
};

TEST_F(DocumentFile, SaveAndLoadRoundTrip) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::messageText, 1, 8, 16);
    builder.title("Meldung");
    const auto path = folder / "plan.gatterbau";
    saveDiagram(builder.diagram(), path);
    EXPECT_EQ(loadDiagram(path), builder.diagram());
    // Saving again replaces the file and leaves no temporary file behind.
    saveDiagram(Diagram(), path);
    EXPECT_EQ(loadDiagram(path), Diagram());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

// The text of a save's failure, or empty when it succeeded.
std::string saveFailure(const std::filesystem::path& path, std::string_view bytes, int waitMs = kPipeWaitMs) {
    try {
        writeFileAtomically(path, bytes, {.pipeWaitMs = waitMs});
        return {};
    } catch (const FileError& error) {
        return error.description;
    }
}

// A pipe stays a pipe: what is saved goes through it to its reader.
TEST_F(DocumentFile, SaveIntoAPipeWritesThroughIt) {
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the writer is this same thread a
    // few lines on. The reader must also be there before the save, since a pipe without one is
    // refused.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Three bytes fit into the pipe's buffer, so the save can return before they are read.
    writeFileAtomically(pipe, "abc");
    char received[8] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 3);
    EXPECT_STREQ(received, "abc");
    ::close(reader);
    // Renaming a finished temporary file over the target, as suits a plain file, would have put a
    // regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Saving into a pipe never waits without end: no reader, a reader that takes nothing and a
// reader that leaves midway are errors, and the last does not end the program with SIGPIPE.
TEST_F(DocumentFile, SaveIntoAPipeFailsInsteadOfWaiting) {
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(saveFailure(pipe, "abc"), "Datei " + inQuotes(pipe.string()) + " kann nicht gespeichert werden: kein Leser");

    const std::string large(1 << 20, 'x');  // more than a pipe holds
    // This reader is open but takes nothing, so the pipe fills up and the writer is stuck until
    // its 50 ms are over.
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_NE(saveFailure(pipe, large, 50).find(": der Leser nimmt nichts an"), std::string::npos);
    ::close(reader);

    reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string failure;
    std::thread writer([&] { failure = saveFailure(pipe, large); });
    // The reader leaves once the writer has filled the pipe and waits for room.
    for (int queued = 0; queued < 4096;) {
        std::this_thread::yield();
        // FIONREAD gives the number of bytes waiting in the pipe. Once 4096 of the 1048576 are
        // there, the writer has surely opened it; closing sooner could end in the other error,
        // that there is no reader.
        ASSERT_EQ(::ioctl(reader, FIONREAD, &queued), 0);
    }
    ::close(reader);
    writer.join();
    EXPECT_NE(failure.find(": der Leser hat geschlossen"), std::string::npos) << failure;
}

TEST_F(DocumentFile, FailedSaveKeepsThePreviousFile) {
    const auto path = folder / "plan.gatterbau";
    const std::string before = saveExisting(path);

    Diagram bad;
    bad.blocks.emplace_back(BlockKind::onDelay, std::nan(""), 0, 1);
    EXPECT_THROW(saveDiagram(bad, path), DocumentError);
    EXPECT_EQ(readFile(path), before);

    if (::geteuid() != 0) {  // root writes into read-only folders anyway
        // The file keeps its own write permission and can still be read; what fails is making a
        // new entry in the folder, which the save needs for its temporary file.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
        EXPECT_THROW(saveDiagram(Diagram(), path), DocumentError);
        EXPECT_EQ(readFile(path), before);
    }
}

TEST_F(DocumentFile, WriteFailureMidwayKeepsThePreviousFile) {
    // A file size limit makes the write fail halfway, also for root.
    const auto path = folder / "plan.gatterbau";
    const std::string before = saveExisting(path);
    testing::DiagramBuilder builder;
    for (int i = 0; i < 100; ++i) builder.add(BlockKind::weeklyTimer, i + 1);
    const Diagram large = builder.diagram();
    // EXPECT_EXIT runs the block in a child process, so neither the size limit nor the ignored
    // signal reaches the other tests. By default SIGXFSZ would kill the child at the limit;
    // ignored, it lets the write return an error instead. Exit code 0 stands for three conditions
    // together: refused with the right reason, old bytes kept, and a single entry in the folder.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            bool refused = false;
            try {
                saveDiagram(large, path);
            } catch (const DocumentError& error) {
                refused = error.description.find("Datei zu groß") != std::string::npos;
            }
            const bool kept = readFile(path) == before;
            const bool clean = std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()) == 1;
            std::exit(refused && kept && clean ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DocumentFile, UnreadableFilesFailWithTheirNameInGerman) {
    // Pipes and devices are refused at once: a pipe without a writer would hold the reader
    // forever, and /dev/zero never ends. A file above the plan limit is refused by its size.
    const auto [pipe, zero, huge] = testing::makeAwkwardFiles(folder);
    ASSERT_FALSE(pipe.empty() || zero.empty() || huge.empty());
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {folder / "fehlt.gatterbau", "nicht gefunden"},
        {folder, "Ordner"},
        {pipe, "keine gewöhnliche Datei"},
        {zero, "keine gewöhnliche Datei"},
        {huge, "Datei zu groß"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            loadDiagram(path);
            ADD_FAILURE() << path;
        } catch (const DocumentError& error) {
            EXPECT_NE(error.description.find(inQuotes(path.string())), std::string::npos)
                << error.description;
            EXPECT_NE(error.description.find(reason), std::string::npos) << error.description;
        }
    }
}

// A plan is never saved larger than a reader takes it, while encoding knows no such limit.
TEST_F(DocumentFile, PlansAreNeverSavedLargerThanTheyAreRead) {
    const auto path = folder / "plan.gatterbau";
    const std::string before = saveExisting(path);
    Diagram large;
    large.title = std::string(kMaxPlanBytes, 'x');
    EXPECT_GT(encodeDiagram(large).size(), kMaxPlanBytes);
    try {
        saveDiagram(large, path);
        ADD_FAILURE() << "saved";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.description, "Datei " + inQuotes(path.string()) + " kann nicht gespeichert werden: Datei zu groß");
    }
    EXPECT_EQ(readFile(path), before);
    // Just inside the limit it is saved, and read back.
    large.title.resize(large.title.size() - encodeDiagram(Diagram{}).size());
    // The title has given up the length of an empty document, 64 bytes by the text in
    // EmptyDocumentIsWrittenInFull. An x needs no escaping, so the encoded plan is now exactly
    // kMaxPlanBytes long.
    saveDiagram(large, path);
    EXPECT_EQ(loadDiagram(path).title.size(), large.title.size());
}

TEST_F(DocumentFile, LongFileNamesCanBeSaved) {
    // 240 letters and the ending make 250 characters. With the usual limit of 255 for a file name
    // that leaves 5, so a temporary name formed by adding more than that to this one could not be
    // created.
    const auto path = folder / (std::string(240, 'a') + ".gatterbau");
    saveDiagram(Diagram(), path);
    EXPECT_EQ(loadDiagram(path), Diagram());
}

}  // namespace
}  // namespace gatterbau
