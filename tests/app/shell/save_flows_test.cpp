// The export save flows and printing with answered dialogs: suggested names, replacing and
// keeping files, the .lsc warnings alert, and the printed pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "app/shell/shell_fixture.hpp"
#include "examples/examples.hpp"
#include "export/pdf.hpp"
#include "shell/save_flows.hpp"
#include "support/diagram_builder.hpp"
#include "support/unprivileged.hpp"
#include "util/file_io.hpp"

namespace gatterbau {
namespace {

namespace fs = std::filesystem;

using testing::Folder;

using Flow = std::function<void(const Diagram&, const std::string&, Dialogs&, QWidget*)>;

// Input, AND, output, wired: nothing the .lsc export has to warn about.
Diagram plainPlan() {
    testing::DiagramBuilder plan;
    const Uuid in = plan.add(BlockKind::input, 1, 40, 40);
    const Uuid gate = plan.add(BlockKind::and_, 1, 160, 40);
    const Uuid out = plan.add(BlockKind::output, 1, 280, 40);
    plan.wire(in, 0, gate, 0).wire(gate, 0, out, 0);
    return plan.diagram();
}

// Every block without a position the project can hold brings one warning.
Diagram planWithWarnings(int count) {
    testing::DiagramBuilder plan;
    for (int i = 1; i <= count; ++i) plan.add(BlockKind::and_, i, std::nan(""), 0);
    return plan.diagram();
}

TEST(SaveFlows, LscWarningTextListsTwelveThenCounts) {
    const std::string head = "Bitte in LOGO!Soft prüfen:\n\n";
    const std::string twelve = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl";
    const struct {
        std::vector<std::string> warnungen;
        std::string text;
    } cases[] = {
        {{"B001: eins"}, head + "B001: eins"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, head + twelve},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}, head + twelve + "\n… und 1 weitere"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"},
         head + twelve + "\n… und 3 weitere"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exporter::lscWarningText(c.warnungen).toStdString(), c.text) << c.warnungen.size();
}

// No warnings: straight to the save panel. Warnings: the alert first, and "Abbrechen" ends the
// export with nothing saved and no panel.
TEST(SaveFlows, LscWarningsAlertBeforeSaving) {
    const struct {
        Diagram diagram;
        bool save;
        std::size_t alerts;
        bool written;
    } cases[] = {
        {plainPlan(), true, 0, true},
        {planWithWarnings(15), false, 1, false},
        {planWithWarnings(15), true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diagram.blocks.size());
        Folder folder;
        const fs::path target = folder.file("Plan.lsc");
        FakeDialogs dialogs;
        dialogs.confirmAnswers = {c.save};
        dialogs.saveAnswers = {target};
        Exporter::exportLSC(c.diagram, "Plan", dialogs, nullptr);
        ASSERT_EQ(dialogs.confirms.size(), c.alerts);
        if (c.alerts > 0) {
            const FakeDialogs::ConfirmCall& alert = dialogs.confirms.front();
            EXPECT_EQ(alert.message, "Export für LOGO!Soft Comfort");
            EXPECT_TRUE(alert.informative.startsWith("Bitte in LOGO!Soft prüfen:\n\nB001: Position nicht übertragbar"));
            EXPECT_TRUE(alert.informative.endsWith("\n… und 3 weitere"));
            EXPECT_EQ(alert.accept, "Sichern …");
            EXPECT_EQ(alert.cancel, "Abbrechen");
        }
        EXPECT_EQ(dialogs.saves.size(), c.written ? 1u : 0u);
        EXPECT_EQ(fs::exists(target), c.written);
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

// Each save flow suggests the document's name, writes nothing when cancelled, replaces an
// existing file, and on a failed write shows why and leaves what is on disk alone.
TEST(SaveFlows, SuggestCancelReplaceAndFail) {
    const struct {
        Flow flow;
        const char* suggested;
        const char* filter;
        std::string start;
    } cases[] = {
        {Exporter::exportPDF, "Unbenannt.pdf", "PDF-Dokument (*.pdf)", "%PDF-"},
        {Exporter::exportCSV, "Unbenannt Parameterliste.csv", "CSV-Datei (*.csv)", "\xEF\xBB\xBF" "Block;"},
        {Exporter::exportLSC, "Unbenannt.lsc", "LOGO!Soft-Comfort-Projekt (*.lsc)", "\xAC\xED"},
        {Exporter::exportPNG, "Unbenannt.png", "PNG-Bild (*.png)", "\x89PNG\r\n\x1A\n"},
    };
    const Diagram plan = plainPlan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        Folder folder;
        const fs::path existing = folder.file(c.suggested);
        writeFileAtomically(existing, "earlier");
        FakeDialogs dialogs;
        dialogs.saveAnswers = {std::nullopt, existing, existing / "x"};

        c.flow(plan, "Unbenannt", dialogs, nullptr);
        ASSERT_EQ(dialogs.saves.size(), 1u);
        EXPECT_EQ(dialogs.saves[0].suggested, c.suggested);
        EXPECT_EQ(dialogs.saves[0].filter, c.filter);
        EXPECT_EQ(readFile(existing), "earlier");

        c.flow(plan, "Unbenannt", dialogs, nullptr);
        const std::string written = readFile(existing);
        EXPECT_TRUE(written.starts_with(c.start)) << written.substr(0, 16);
        EXPECT_TRUE(dialogs.errors.empty());

        c.flow(plan, "Unbenannt", dialogs, nullptr);
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_EQ(dialogs.errors[0].first, "Die Datei konnte nicht gesichert werden.");
        EXPECT_TRUE(dialogs.errors[0].second.contains(QString::fromStdString((existing / "x").string())))
            << dialogs.errors[0].second.toStdString();
        EXPECT_EQ(readFile(existing), written);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.file("")), fs::directory_iterator()), 1)
            << "temporary file left";
    }
}

// Where the folder refuses a replacement, an export dialog writes into the file itself, as a
// plain write would: here a file mounted into place on its own, in a mount namespace of a child.
TEST(SaveFlows, ExportsGoInPlaceWhereTheFolderRefusesAReplacement) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    Folder folder;
    const fs::path source = folder.file("quelle.csv");
    const fs::path mounted = folder.file("Unbenannt Parameterliste.csv");
    writeFileAtomically(source, "earlier");
    writeFileAtomically(mounted, "");
    const std::string outcome = gatterbau::testing::inChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0;
        },
        [&] {
            FakeDialogs dialogs;
            dialogs.saveAnswers = {mounted};
            Exporter::exportCSV(plainPlan(), "Unbenannt", dialogs, nullptr);
            return dialogs.errors.empty() ? readFile(source) : dialogs.errors[0].second.toStdString();
        });
    if (outcome == "(nicht gelaufen)") GTEST_SKIP() << "no mount namespace here";
    EXPECT_TRUE(outcome.starts_with("\xEF\xBB\xBF" "Block;")) << outcome;
}

TEST(SaveFlows, UnrenderablePictureBeepsWithoutPanel) {
    Diagram farAway = plainPlan();
    farAway.blocks.front().x = 1e308;
    FakeDialogs dialogs;
    Exporter::exportPNG(farAway, "Unbenannt", dialogs, nullptr);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.saves.empty());
}

// pdfinfo's "Pages" and "Page size" lines.
struct PdfInfo {
    int pages = 0;
    double width = 0;
    double height = 0;
};

PdfInfo pdfInfo(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    PdfInfo info;
    info.pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(text).captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(text);
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    return info;
}

// The print dialog set up to print into a PDF file: one A4 landscape sheet per page of the
// PDF document; a cancelled dialog prints nothing.
TEST(SaveFlows, PrintsEveryPageOnA4Landscape) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo missing";
    Folder folder;
    const QString file = QString::fromStdString(folder.file("printed.pdf").string());
    const Diagram plan = Examples::runningLight();

    FakeDialogs cancelled;
    Exporter::print(plan, "Lauflicht", cancelled, nullptr);
    EXPECT_EQ(cancelled.printDialogs, 1);
    EXPECT_FALSE(QFile::exists(file));

    FakeDialogs dialogs;
    dialogs.printToFile = file;
    Exporter::print(plan, "Lauflicht", dialogs, nullptr);
    const PdfInfo info = pdfInfo(file);
    EXPECT_EQ(info.pages, static_cast<int>(Exporter::pages(plan, "Lauflicht").size()));
    // A4 landscape, 841.89 × 595.28 points, as the PDF writer rounds it.
    EXPECT_NEAR(info.width, 841.89, 0.5);
    EXPECT_NEAR(info.height, 595.28, 0.5);
}

}  // namespace
}  // namespace gatterbau
