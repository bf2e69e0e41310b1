/*
 * Exports small plans and checks the result at three depths: whole PDFs saved to a temporary file
 * and read back through pdfinfo and pdftotext, list rows and usage texts taken straight from the
 * exporter, and the diagram page painted into an image whose pixels are probed. In the fixture
 * tests write() has to run before pages are counted or read, because those helpers work on the one
 * file at path(), which a later write() replaces. The expected page counts add up one diagram
 * page, at least one parameter page, and terminal pages only where the plan has terminals, with 26
 * rows to a page.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

#include "export/pdf.hpp"
#include "export/picture.hpp"
#include "support/diagram_builder.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"

namespace {

using gatterbau::BlockKind;
using gatterbau::Diagram;
using gatterbau::testing::DiagramBuilder;

// Writes the PDF to a file and reads it back with poppler's tools.
class PdfTest : public ::testing::Test {
protected:
    // The assertions in here return from this helper alone; the calling test runs on with whatever
    // path() holds.
    void write(const Diagram& diagram, const std::string& name = "Anlage") {
        const QByteArray bytes = Exporter::pdf(diagram, name);
        ASSERT_FALSE(bytes.isEmpty());
        // The local QFile closes when the function returns, which flushes the bytes before another
        // process opens the file.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path() const { return dir_.filePath("plan.pdf"); }

    // The output of a poppler tool, run without a shell; a complaint about the file fails.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        // Waits up to 30 seconds. A program that cannot be started also gives false here, so a
        // missing tool shows up as a failure.
        const bool finished = process.waitForFinished(30000);
        const QByteArray errors = process.readAllStandardError();
        // Output on stderr counts even with exit code 0, since a tool can complain about a file
        // and still succeed. The empty result then makes pageCount() return -1 and pageTexts() an
        // empty list.
        if (!finished || process.exitCode() != 0 || !errors.isEmpty()) {
            ADD_FAILURE() << program.toStdString() << " failed: " << errors.toStdString();
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    int pageCount() const {
        const auto match = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {path()}));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // The text of each page, in reading order.
    QStringList pageTexts() const {
        // pdftotext ends each page with a form feed, so two pages "a\fb\f" split into "a", "b" and
        // an empty rest. Dropping that rest keeps the list as long as the document.
        QStringList pages = run("pdftotext", {"-layout", path(), "-"}).split(u'\f');
        if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }

private:
    // Googletest builds a new fixture for each test, so no test sees another's file; the folder
    // goes away with the fixture.
    QTemporaryDir dir_;
};

Diagram functionBlocks(int count) {
    DiagramBuilder b;
    for (int i = 1; i <= count; ++i) b.add(BlockKind::and_, i, 0, 56.0 * i);
    return b.diagram();
}

TEST_F(PdfTest, PageCountsAndSize) {
    const struct {
        const char* name;
        Diagram diagram;
        // Diagram page plus parameter pages plus terminal pages: 27 gates give 1 + 2 + 0 = 3, and
        // 53 flags give 1 + 1 + 3 = 5.
        int pages;
    } cases[] = {
        {"empty: diagram page and one header-only parameter page", {}, 2},
        {"27 function blocks: two parameter pages", functionBlocks(27), 3},
        {"only the fixed levels: no terminal list", [] {
             // High and low get no row in either list, which leaves the diagram page and the empty
             // parameter page.
             DiagramBuilder b;
             b.add(BlockKind::high, 0, 0, 0);
             b.add(BlockKind::low, 0, 0, 64);
             return b.diagram();
         }(), 2},
        {"26 inputs, one twice: one terminal page", [] {
             DiagramBuilder b;
             for (int i = 1; i <= 26; ++i) b.add(BlockKind::input, i, 0, 40.0 * i);
             // Number 26 a second time at another place: 27 placements, but 26 rows. Listed twice,
             // it would need a second terminal page and the total would be 4.
             b.add(BlockKind::input, 26, 80, 0);
             b.add(BlockKind::or_, 1, 200, 0);
             return b.diagram();
         }(), 3},
        {"53 terminals: three terminal pages", [] {
             DiagramBuilder b;
             for (int i = 1; i <= 53; ++i) b.add(BlockKind::flag, i, 0, 40.0 * i);
             return b.diagram();
         }(), 5},
        {"blocks at 1e300 and NaN still make a readable document", [] {
             DiagramBuilder b;
             b.add(BlockKind::and_, 1, 1e300, 0);
             b.add(BlockKind::or_, 2, std::nan(""), 0);
             b.add(BlockKind::or_, 3, 0, 0);
             return b.diagram();
         }(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.diagram);
        EXPECT_EQ(pageCount(), c.pages);
        EXPECT_EQ(pageTexts().size(), c.pages);
        // Given a page range, pdfinfo prints a numbered size line for each page instead of a
        // single one. Counting the matches checks that all pages are A4 landscape, not just the
        // first.
        const QString info = run("pdfinfo", {"-f", "1", "-l", QString::number(c.pages), path()});
        EXPECT_EQ(info.count(QRegularExpression(R"(Page\s+\d+ size:\s+842 x 595 pts)")), c.pages) << info.toStdString();
    }
}

TEST_F(PdfTest, EmptyPlanShowsTitleBlockHeaderAndFooters) {
    write(Diagram{}, "Garage");
    const QStringList pages = pageTexts();
    ASSERT_EQ(pages.size(), 2);
    const QDate today = QDate::currentDate();
    const auto date = [](QDate d) {
        return QString::fromStdString(gatterbau::paddedText(d.day(), 2) + "." + gatterbau::paddedText(d.month(), 2) +
                                      "." + gatterbau::paddedText(d.year(), 4));
    };
    for (const char* text :
         {"PROGRAMM", "TITEL", "ERSTELLER", "DATUM", "SOFTWARE", "Garage", "—", "Gatterbau · LOGO! 8 FUP", "Seite 1 / 2"})
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(text))) << text;
    // The loop above is content with one dash; this pins the number, so a further field left blank
    // or one wrongly filled is noticed.
    EXPECT_EQ(pages[0].count(u'—'), 2);
    EXPECT_TRUE(pages[0].contains(date(today)) || pages[0].contains(date(QDate::currentDate())));
    for (const char* text : {"Parameterliste", "Garage", "Block", "Funktion", "Parameter", "Kommentar", "Seite 2 / 2"})
        EXPECT_TRUE(pages[1].contains(QString::fromUtf8(text))) << text;
}

TEST_F(PdfTest, ListsSplitAfter26RowsWithTitlesAndFooters) {
    DiagramBuilder b;
    for (int i = 1; i <= 27; ++i) {
        const auto id = b.add(BlockKind::and_, i, 0, 56.0 * i);
        // last() means the gate only until the next add(), so the comment has to be set before the
        // flag joins the plan.
        b.last().comment = "Kommentar " + gatterbau::numberText(std::int64_t{i});
        const auto flag = b.add(BlockKind::flag, i, 120, 56.0 * i);
        b.wire(id, 0, flag, 0);
    }
    write(b.diagram());
    const QStringList pages = pageTexts();
    ASSERT_EQ(pages.size(), 5);
    // Anchored to the start of a line, so that a block label further along a row, such as the
    // source in a usage column, is not counted as a row. MultilineOption lets ^ match at each line
    // instead of only at the start of the page.
    const QRegularExpression functionRow(R"(^ *B0\d\d )", QRegularExpression::MultilineOption);
    const QRegularExpression terminalRow(R"(^ *M\d+ )", QRegularExpression::MultilineOption);
    EXPECT_EQ(pages[1].count(functionRow), 26);
    EXPECT_EQ(pages[2].count(functionRow), 1);
    EXPECT_TRUE(pages[2].contains("B027") && pages[2].contains("Kommentar 27"));
    EXPECT_TRUE(pages[3].contains("Klemmenliste") && pages[3].contains("Verwendung"));
    EXPECT_EQ(pages[3].count(terminalRow), 26);
    EXPECT_EQ(pages[4].count(terminalRow), 1);
    EXPECT_TRUE(pages[4].contains(QRegularExpression(R"(M27\s+Merker\s+← B027)")));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pages[i].contains(QString("Seite %1 / 5").arg(i + 1))) << i;
}

TEST_F(PdfTest, RowsOfTwoLinesStayOnThePage) {
    DiagramBuilder b;
    for (int i = 1; i <= 26; ++i) b.add(BlockKind::piController, i, 0, 120.0 * i);
    write(b.diagram());
    // Every label of page 2 with its box, in points from the page's top.
    const QString boxes = run("pdftotext", {"-bbox", "-f", "2", "-l", "2", path(), "-"});
    // Captures yMax alone, the lower edge of each label.
    const QRegularExpression word(R"re(<word xMin="[\d.]+" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">B0\d\d</word>)re");
    int labels = 0;
    // The lower edge may lie at most 595 - 32 = 563 points down. The iterator advances inside the
    // check, and the loop header counts the labels.
    for (auto it = word.globalMatch(boxes); it.hasNext(); ++labels)
        EXPECT_LE(it.next().captured(1).toDouble(), 595 - 32);
    // Without this count, a pattern that matched nothing would let the loop pass with no label
    // checked.
    EXPECT_EQ(labels, 26);
}

// Needs no file or fixture: the rows are examined before they become a PDF.
TEST(PdfLists, ParameterListKeepsPlanOrderForEqualNumbersAndSkipsFixedLevelsInTerminals) {
    DiagramBuilder b;
    b.add(BlockKind::or_, 7);
    b.last().comment = "zweiter";
    b.add(BlockKind::and_, 3);
    b.add(BlockKind::high);
    b.add(BlockKind::and_, 7);
    b.last().comment = "dritter";
    b.add(BlockKind::or_, 7);
    b.last().comment = "vierter";
    const auto pages = Exporter::listPages(b.diagram(), "Plan");
    ASSERT_EQ(pages.size(), 1U);
    std::vector<std::string> comments;
    for (const auto& row : pages[0].rows) comments.push_back(row[3]);
    // B003 comes first, then the three blocks numbered 7 as they were added. Their kinds are or,
    // and, or, so a sort that broke ties by kind would move "dritter" out of the middle.
    EXPECT_EQ(comments, (std::vector<std::string>{"", "zweiter", "dritter", "vierter"}));
    EXPECT_EQ(pages[0].rows[0][0], "B003");
}

TEST(PdfLists, UsageListsWiresOfEveryPlacement) {
    DiagramBuilder b;
    const auto i1 = b.add(BlockKind::input, 1);
    const auto i1again = b.add(BlockKind::input, 1, 0, 80);
    b.add(BlockKind::input, 2);  // unwired: no usage
    const auto gate = b.add(BlockKind::and_, 1);
    const auto q1 = b.add(BlockKind::output, 1);
    const auto gate2 = b.add(BlockKind::or_, 2);
    // Input 1 is placed twice and both placements feed the gate, on different pins, so B001 is
    // named twice. Each placement reports the wires of both, in the order they are drawn here.
    b.wire(i1, 0, gate, 0).wire(i1again, 0, gate, 1).wire(gate, 0, q1, 0).wire(i1, 0, gate2, 0);
    // Its source id is random and belongs to no block, so the output's usage still names B001
    // alone.
    b.wire(gatterbau::Uuid::random(), 0, q1, 0);  // from a block the plan does not hold
    const Diagram& d = b.diagram();
    const struct {
        // Position in the order of the add() calls above: 0 and 1 are the two placements of input
        // 1, 2 is the unwired input, 4 is the output.
        std::size_t block;
        const char* usage;
    } cases[] = {
        {0, "→ B001, → B001, → B002"},
        {1, "→ B001, → B001, → B002"},
        {2, ""},
        {4, "← B001"},
    };
    for (const auto& c : cases) EXPECT_EQ(Exporter::usage(d.blocks[c.block], d), c.usage) << c.block;
}

// The diagram page painted into an image at 2 pixels per point: where the block lands and how
// large it is drawn.
TEST(PdfPage, DiagramIsEnlargedAtMost1Point4AndShrunkToFit) {
    const struct {
        const char* name;
        double secondX;  // a second terminal that widens the plan; 0 for none
        double scale;
        // In page points. The block's centre lies 72 × 60 into the extent, 48 of margin plus half
        // of 48 × 24. That gives (421, 275.5) for the small plan and (46, 275.5) for the wide one.
        QPointF blockCentre;
    } cases[] = {
        // Extent 144 × 120, enlarged 1.4 times to 201.6 × 168 and centred in 786 × 495 at (28, 28).
        {"small plan", 0, 1.4, QPointF(28 + (786 - 201.6) / 2 + 72 * 1.4, 28 + (495 - 168) / 2 + 60 * 1.4)},
        // Extent 3144 × 120, shrunk to the area's width: 786 / 3144 = 0.25.
        {"wide plan", 3000, 0.25, QPointF(28 + 72 * 0.25, 28 + (495 - 30) / 2 + 60 * 0.25)},
    };
    for (const auto& c : cases) {
        DiagramBuilder b;
        b.add(BlockKind::input, 1, 0, 0);
        if (c.secondX > 0) b.add(BlockKind::input, 2, c.secondX, 0);
        const auto routes = gatterbau::Router::route(b.diagram(), {}, {});
        QImage image(842 * 2, 595 * 2, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            // paintPage() works in points, so the painter has to carry the factor 2 between points
            // and pixels.
            painter.scale(2, 2);
            Exporter::paintPage(painter, Exporter::DiagramPage{"Plan"},
                                Exporter::PageContext{b.diagram(), routes, QDate(2024, 5, 16), 1, 2});
        }
        // Takes an offset from the block's centre in plan units. In the wide plan (-20, -8)
        // becomes (-5, -2) points on the page, which is pixel (82, 547).
        const auto pixel = [&](double dx, double dy) {
            return image.pixelColor(((c.blockCentre + QPointF(dx, dy) * c.scale) * 2).toPoint());
        };
        // The block is 48 × 24 points with its pin stub 8 points to the right.
        EXPECT_NE(pixel(-20, -8), QColor(Qt::white)) << c.name;
        // Half the block is 24 × 12 and the stub ends at 32, so 36 and 18 fall just outside. A
        // block drawn at half as much again would reach them.
        for (const QPointF outside : {QPointF(-36, 0), QPointF(36, 0), QPointF(0, -18), QPointF(0, 18)})
            EXPECT_EQ(pixel(outside.x(), outside.y()), QColor(Qt::white)) << c.name << " " << outside.x() << "," << outside.y();
    }
}

}  // namespace
