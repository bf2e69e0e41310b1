// A system font that calls itself DejaVu Sans but is another face does not take the bundled
// faces' place: the export mode, run with a fontconfig whose only fonts are such fakes, draws
// exactly as it does with no system font at all.

#include <gtest/gtest.h>

#include <QFile>
#include <QRawFont>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/fonts/pdf_fonts.hpp"
#include "fonts/family_name.hpp"
#include "support/bare_program.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gatterbau;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray dejavu(const char* file) { return fileBytes(QStringLiteral(DEJAVU_DIR "/") + QLatin1String(file)); }

TEST(FamilyName, RenamesFamilyAndLeavesTheGlyphsAlone) {
    const QByteArray sans = dejavu("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(sans.isEmpty());
    const QByteArray renamed = fonts::renameFamily(sans, "DejaVu Sans", "Gatterbau DejaVu Sans");
    const QRawFont before(sans, 12);
    const QRawFont after(renamed, 12);
    ASSERT_TRUE(after.isValid());
    EXPECT_EQ(after.familyName(), "Gatterbau DejaVu Sans");
    EXPECT_EQ(after.styleName(), "Bold");
    for (const char* table : {"head", "hhea", "hmtx", "cmap", "glyf", "loca", "kern", "GPOS", "OS/2", "post"}) {
        EXPECT_FALSE(before.fontTable(table).isEmpty()) << table;
        EXPECT_EQ(after.fontTable(table), before.fontTable(table)) << table;
    }

    // Nothing to rename, or no font file: nothing comes back.
    const struct {
        QByteArray font;
        const char* from;
        const char* what;
    } refused[] = {
        {sans, "DejaVu Serif", "another family"},
        {sans, "Sans", "a name inside the family"},
        {sans.left(400), "DejaVu Sans", "a cut file"},
        {QByteArray("not a font at all"), "DejaVu Sans", "no font"},
        {QByteArray(), "DejaVu Sans", "nothing"},
    };
    for (const auto& c : refused) EXPECT_TRUE(fonts::renameFamily(c.font, c.from, "X").isEmpty()) << c.what;
}

std::set<std::string> pdfFonts(const std::string& pdf, const std::string& folder) {
    const std::string out = folder + "/pdffonts.out";
    const gatterbau::testing::BareEnd end = gatterbau::testing::runBare({"/usr/bin/pdffonts", pdf}, {{}, folder, out});
    EXPECT_EQ(end.status, 0);
    return gatterbau::testing::fontsIn(readFile(out));
}

// A fake: DejaVu Serif, regular or bold, renamed to a bundled family, and given another weight
// when `weightClass` is above 0.
struct Fake {
    const char* file;
    const char* family;
    int weightClass;
    const char* name;
};

// The OS/2 table's usWeightClass, from which fontconfig takes the weight.
void setWeightClass(QByteArray& font, int weightClass) {
    const auto byte = [&](qsizetype at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(font[at])); };
    const auto word = [&](qsizetype at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    const std::uint32_t tables = byte(4) << 8 | byte(5);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const qsizetype record = 12 + static_cast<qsizetype>(i) * 16;
        if (font.mid(record, 4) != "OS/2") continue;
        const qsizetype at = static_cast<qsizetype>(word(record + 8)) + 4;
        font[at] = static_cast<char>(weightClass >> 8);
        font[at + 1] = static_cast<char>(weightClass & 0xFF);
        return;
    }
    ADD_FAILURE() << "no OS/2 table";
}

void writeFakes(const fs::path& folder, const std::vector<Fake>& fakes) {
    fs::create_directories(folder);
    for (const auto& fake : fakes) {
        QByteArray bytes = fonts::renameFamily(dejavu(fake.file), "DejaVu Serif", fake.family);
        ASSERT_FALSE(bytes.isEmpty()) << fake.name;
        ASSERT_EQ(QRawFont(bytes, 12).familyName(), fake.family);
        if (fake.weightClass > 0) setWeightClass(bytes, fake.weightClass);
        writeFileAtomically(folder / fake.name, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

// Which of two faces of one name Qt takes has depended on the fonts' folder, so the fakes are
// tried in two. A fake may also add a weight of its own to a bundled family: the PDF's title is
// semibold.
TEST(ShadowedFonts, ExportDrawsWithTheBundledFaces) {
    char name[] = "/tmp/gatterbau-shadow-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path work(name);
    const char* empty = std::getenv("FONTCONFIG_FILE");
    ASSERT_NE(empty, nullptr);

    const auto exportTo = [&](const fs::path& config, const std::string& file) {
        const std::string err = (work / "err").string();
        const gatterbau::testing::BareEnd end =
            gatterbau::testing::runBare({GATTERBAU_PROGRAM, "--export", "beispiel:2", file},
                                        {{}, work.string(), "/dev/null", err, {"FONTCONFIG_FILE=" + config.string()}});
        EXPECT_EQ(end.status, 0) << file << ": " << readFile(err);
        EXPECT_EQ(readFile(err), "") << file;
    };
    exportTo(empty, (work / "plain.png").string());
    const std::string plainPng = readFile(work / "plain.png");
    ASSERT_FALSE(plainPng.empty());

    const std::vector<Fake> everyFace = {
        {"DejaVuSerif.ttf", "DejaVu Sans", 0, "fake-sans.ttf"},
        {"DejaVuSerif-Bold.ttf", "DejaVu Sans", 0, "fake-sans-bold.ttf"},
        {"DejaVuSerif.ttf", "DejaVu Sans Mono", 0, "fake-mono.ttf"},
        {"DejaVuSerif-Bold.ttf", "DejaVu Sans Mono", 0, "fake-mono-bold.ttf"},
    };
    const struct {
        const char* folder;
        std::vector<Fake> fakes;
    } cases[] = {
        {"0-fonts", everyFace},
        {"~-fonts", everyFace},
        {"semibold", {{"DejaVuSerif-Bold.ttf", "DejaVu Sans", 600, "fake-sans-semibold.ttf"}}},
    };
    for (const auto& c : cases) {
        const char* folder = c.folder;
        SCOPED_TRACE(folder);
        const fs::path fakes = work / folder;
        writeFakes(fakes, c.fakes);
        const fs::path config = work / (std::string(folder) + ".conf");
        writeFileAtomically(config, "<fontconfig><dir>" + fakes.string() + "</dir><cachedir>" +
                                        (fakes / "cache").string() + "</cachedir></fontconfig>\n");
        const fs::path png = work / (std::string(folder) + ".png");
        const fs::path pdf = work / (std::string(folder) + ".pdf");
        exportTo(config, png.string());
        exportTo(config, pdf.string());
        EXPECT_TRUE(readFile(png) == plainPng) << "the picture differs from the one without the fakes";
        const std::set<std::string> embedded = pdfFonts(pdf.string(), work.string());
        EXPECT_TRUE(embedded.contains("DejaVuSans"));
        EXPECT_TRUE(embedded.contains("DejaVuSansMono-Bold"));
        for (const auto& font : embedded) EXPECT_TRUE(font.starts_with("DejaVuSans")) << font;
    }
    fs::remove_all(work);
}

}  // namespace
