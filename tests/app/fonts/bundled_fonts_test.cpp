// The bundled faces where fontconfig knows no font (no_system_fonts_main.cpp): they load, the
// painters get exactly those files, a caption is drawn as wide as the core measured it, and an
// exported PDF carries them and its texts.

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/fonts/pdf_fonts.hpp"
#include "fonts/bundled_fonts.hpp"
#include "model/geo.hpp"
#include "paint/paint_style.hpp"
#include "support/bare_program.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gatterbau;
using paint::Face;

// Registered once per process, as the program does at its start.
class NoSystemFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered = fonts::registerBundledFonts(); }
    static inline bool registered = false;
};

QByteArray resource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 'head' table holds the file's checksum and dates: equal tables, the same file.
QByteArray headOf(const QRawFont& raw) { return raw.fontTable("head"); }

TEST_F(NoSystemFonts, PaintersGetTheBundledFiles) {
    ASSERT_TRUE(registered);
    // Nothing else to fall back on: whatever family is asked for, a bundled face answers.
    for (const QString& family : QFontDatabase::families()) {
        const QString found = QFontInfo(QFont(family)).family();
        EXPECT_TRUE(found == fonts::sansFamily() || found == fonts::monoFamily()) << family.toStdString();
    }

    const struct {
        QFont font;
        const char* file;
    } cases[] = {
        {paint::font(Face::sans, 9), "DejaVuSans.ttf"},
        {paint::font(Face::sans, 12, QFont::Bold), "DejaVuSans-Bold.ttf"},
        {paint::font(Face::mono, 9), "DejaVuSansMono.ttf"},
        {paint::font(Face::mono, 15, QFont::Bold), "DejaVuSansMono-Bold.ttf"},
        // Widgets ask for the desktop's face, which fontconfig no longer finds.
        {QGuiApplication::font(), "DejaVuSans.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QRawFont drawn = QRawFont::fromFont(c.font);
        const QRawFont bundled(resource(QStringLiteral(":/fonts/") + QLatin1String(c.file)), 12);
        ASSERT_TRUE(drawn.isValid());
        ASSERT_TRUE(bundled.isValid());
        EXPECT_EQ(headOf(drawn), headOf(bundled));
    }
}

// The core measures captions with its table, kerning left out; the canvas, PNG and PDF draw them
// at 9 pixels, kerned. The table's widths are the drawn face's advances, and a drawn caption
// fits the rectangle the core measured.
TEST_F(NoSystemFonts, CaptionIsDrawnAsWideAsTheCoreMeasuresIt) {
    ASSERT_TRUE(registered);
    QFont unkerned = paint::font(Face::sans, 9);
    unkerned.setKerning(false);
    const QFontMetricsF advances(unkerned);
    const QFontMetricsF& drawn = paint::metrics(Face::sans, 9);
    for (const char* caption : {"Taster EG", "Treppenlicht", "Lüftung Küche", "Zähler 0123456789", "°C ± 5 %",
                                "Straße (Süd)"}) {
        SCOPED_TRACE(caption);
        const QString text = QString::fromUtf8(caption);
        // Geo::textWidth widens the table's width by 4 % and one point.
        const double table = (Geo::textWidth(caption) - 1) / 1.04;
        // Qt keeps advances in 64ths of a pixel.
        EXPECT_NEAR(advances.horizontalAdvance(text), table, static_cast<double>(text.size()) / 64);
        EXPECT_LE(drawn.horizontalAdvance(text), Geo::textWidth(caption));
    }
}

// The export mode as the tool server starts it, but with the empty font configuration.
TEST(ExportWithoutSystemFonts, PdfEmbedsDejaVuAndCarriesTheCaptions) {
    char name[] = "/tmp/gatterbau-fonts-export-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path folder(name);
    const std::string pdf = (folder / "plan.pdf").string();
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    const char* config = std::getenv("FONTCONFIG_FILE");
    ASSERT_NE(config, nullptr);
    const std::vector<std::string> environment{std::string("FONTCONFIG_FILE=") + config};

    const auto run = [&](const std::vector<std::string>& args) {
        const gatterbau::testing::BareEnd end =
            gatterbau::testing::runBare(args, {{}, folder.string(), out, err, environment});
        EXPECT_EQ(end.status, 0) << args.front() << ": " << readFile(err);
        return readFile(out);
    };
    run({GATTERBAU_PROGRAM, "--export", "beispiel:1", pdf});
    EXPECT_EQ(readFile(err), "");
    const std::set<std::string> embedded = gatterbau::testing::fontsIn(run({"/usr/bin/pdffonts", pdf}));
    EXPECT_TRUE(embedded.contains("DejaVuSans"));
    EXPECT_TRUE(embedded.contains("DejaVuSansMono"));
    for (const auto& font : embedded) EXPECT_TRUE(font.starts_with("DejaVuSans")) << font;
    const std::string text = run({"/usr/bin/pdftotext", pdf, "-"});
    for (const char* caption : {"Treppenhauslicht", "Taster EG", "Treppenlicht"})
        EXPECT_NE(text.find(caption), std::string::npos) << caption << " in\n" << text;
    fs::remove_all(folder);
}

// A face that does not load, or holds another family, is named, and the caller ends.
TEST(BundledFonts, FaceThatFailsIsNamed) {
    const struct {
        fonts::Face face;
        const char* file;
    } cases[] = {
        {{QStringLiteral(":/fonts/missing.ttf"), QStringLiteral("DejaVu Sans"), QFont::Normal}, "missing.ttf"},
        {{QString::fromLatin1(fonts::kLicenceResource), QStringLiteral("DejaVu Sans"), QFont::Normal}, "copyright"},
        {{QStringLiteral(":/fonts/DejaVuSansMono.ttf"), QStringLiteral("DejaVu Sans"), QFont::Normal},
         "DejaVuSansMono.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(fonts::addFaces({&c.face, 1}), std::string("Die mitgelieferte Schrift ") + c.file +
                                                       " kann nicht geladen werden; ohne sie zeichnet "
                                                       "Gatterbau keine Texte");
    }
}

TEST(BundledFonts, LicenceTravelsWithTheFonts) {
    const QByteArray licence = resource(QString::fromLatin1(fonts::kLicenceResource));
    EXPECT_TRUE(licence.contains("Bitstream Vera")) << licence.left(200).toStdString();
    EXPECT_TRUE(licence.contains("DejaVu"));
}

}  // namespace
