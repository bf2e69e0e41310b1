/*
 * Drives the LogoSheet dialog through clicks, setters and saves, and compares what it shows and
 * writes with the guide that LogoEingabe makes from the same plan. Widgets are found by object
 * name ("schritt", "nummer", "text", "fortschritt") or by their visible text, so a renamed object
 * or a reworded button breaks the lookups. Steps are addressed by a zero-based index that runs on
 * across all sections. Saving goes through the fixture's FakeDialogs: a test queues a path as the
 * answer, then reads the recorded saves and errors.
 */
#include "panels/logo_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "support/diagram_builder.hpp"
#include "support/fake_dialogs.hpp"
#include "support/qstring_print.hpp"

namespace gatterbau {
namespace {

using K = BlockKind;
using Weg = LogoSheet::Weg;

// Q1 = I1 AND I2, Q2 = I3: two sections, one function block. With `doppelt`, a second Q2 fed
// by I4, which the guide warns about.
Diagram zweiAusgaenge(bool doppelt = false) {
    testing::DiagramBuilder b;
    const Uuid i1 = b.add(K::input, 1);
    const Uuid i2 = b.add(K::input, 2);
    const Uuid gate = b.add(K::and_, 1);
    // `wire` takes the source block and its pin, then the target block and its pin; here both
    // inputs go to separate pins of the gate.
    b.wire(i1, 0, gate, 0).wire(i2, 0, gate, 1).wire(gate, 0, b.add(K::output, 1), 0);
    // The two `add` calls are arguments of one call, so C++ leaves open which block is added
    // first. Tests must not depend on that order.
    b.wire(b.add(K::input, 3), 0, b.add(K::output, 2), 0);
    if (doppelt) b.wire(b.add(K::input, 4), 0, b.add(K::output, 2), 0);
    return b.diagram();
}

// The label must exist: findChild gives null for an unknown name, and the result is used
// unchecked.
QString text(const QWidget& parent, const char* name) { return parent.findChild<QLabel*>(QString::fromLatin1(name))->text(); }

// The tests index this list by step, so the rows must be found in the order of the steps. They
// call it again after setDiagram instead of keeping row pointers over a change of plan.
QList<QAbstractButton*> zeilen(const LogoSheet& sheet) {
    return sheet.findChildren<QAbstractButton*>(QStringLiteral("schritt"));
}

// The label whose struck-out font marks a ticked step.
QLabel* schrittText(QAbstractButton* zeile) { return zeile->findChild<QLabel*>(QStringLiteral("text")); }

class LogoSheetTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so recorded saves and errors start empty
    // there. All sheets within one test share it, and their records add up.
    FakeDialogs dialogs;
};

TEST_F(LogoSheetTest, RowsNumberStepsAcrossSectionsAsTheSavedText) {
    const Diagram plan = zweiAusgaenge();
    const LogoEingabe::Anleitung anleitung = LogoEingabe::erstellen(plan);
    // With a single section the test could not tell numbering that goes on from numbering that
    // starts again.
    ASSERT_GE(anleitung.abschnitte.size(), 2u);
    const std::string markdown = LogoEingabe::markdown(anleitung, "x");
    LogoSheet sheet(plan, "Plan", dialogs);
    const QList<QAbstractButton*> rows = zeilen(sheet);
    ASSERT_EQ(rows.size(), sheet.total());

    // Numbers go on across sections, as the Markdown list counts.
    qsizetype i = 0;
    for (const LogoEingabe::Abschnitt& abschnitt : anleitung.abschnitte)
        for (const LogoEingabe::Schritt& schritt : abschnitt.schritte) {
            // Checked before rows[i] is read, because the guide could hold more steps than the
            // sheet has rows.
            ASSERT_LT(i, rows.size());
            const std::string nummer = std::to_string(i + 1);
            EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("nummer"))->text(), QString::fromStdString(nummer + "."));
            EXPECT_EQ(schrittText(rows[i])->text(), QString::fromStdString(LogoEingabe::text(schritt)));
            // The newline in front ties the number to the start of a line. For step 1 the search
            // is for "\n1. " and the text, which the line "11. ..." cannot satisfy.
            EXPECT_NE(markdown.find("\n" + nummer + ". " + LogoEingabe::text(schritt)), std::string::npos) << nummer;
            ++i;
        }
    EXPECT_EQ(i, rows.size());
}

TEST_F(LogoSheetTest, ClickingARowTicksAndUnticksItAndTheBarCounts) {
    LogoSheet sheet(zweiAusgaenge(), "Plan", dialogs);
    // Needed for the isVisible checks below: children of a window that was not shown count as
    // invisible. Showing also lays out the row, which gives the click positions their real
    // geometry.
    sheet.show();
    const QString total = QString::number(sheet.total());
    EXPECT_EQ(sheet.weg(), Weg::display);
    // Looks at every tool button in the sheet, so one added for another purpose must be unchecked
    // at the start or this loop fails.
    for (const QToolButton* segment : sheet.findChildren<QToolButton*>())
        EXPECT_EQ(segment->isChecked(), segment->text() == "Am Display") << segment->text().toStdString();
    EXPECT_EQ(text(sheet, "fortschritt"), "0 von " + total + " Schritten erledigt");

    // Index 1 is the row numbered "2."; the set of ticks below therefore holds 1.
    QAbstractButton* zeile = zeilen(sheet)[1];
    const QLabel* nummer = zeile->findChild<QLabel*>(QStringLiteral("nummer"));
    // The gap between number and text toggles too.
    const QPoint luecke(nummer->geometry().right() + 5, nummer->geometry().center().y());
    QTest::mouseClick(zeile, Qt::LeftButton, {}, luecke);
    EXPECT_EQ(sheet.erledigt(), (std::set<std::int64_t>{1}));
    EXPECT_EQ(text(sheet, "fortschritt"), "1 von " + total + " Schritten erledigt");
    EXPECT_TRUE(schrittText(zeile)->font().strikeOut());
    EXPECT_FALSE(schrittText(zeilen(sheet)[0])->font().strikeOut());

    // Other ways keep the ticks; only the LAN page hides the count.
    const QWidget* fortschritt = sheet.findChild<QLabel*>(QStringLiteral("fortschritt"));
    // `zeile` and `fortschritt` are used again after each switch, so setWeg must hide and show the
    // page and not rebuild its rows.
    sheet.setWeg(Weg::karte);
    EXPECT_TRUE(fortschritt->isVisible());
    sheet.setWeg(Weg::lan);
    EXPECT_FALSE(fortschritt->isVisible());
    EXPECT_FALSE(zeile->isVisible());
    sheet.setWeg(Weg::display);
    EXPECT_TRUE(schrittText(zeile)->font().strikeOut());

    // The second click lands on the text label instead of the gap, so both places must reach the
    // row's toggle.
    QTest::mouseClick(zeile, Qt::LeftButton, {}, schrittText(zeile)->geometry().center());
    EXPECT_TRUE(sheet.erledigt().empty());
    EXPECT_FALSE(schrittText(zeile)->font().strikeOut());
    EXPECT_EQ(text(sheet, "fortschritt"), "0 von " + total + " Schritten erledigt");
}

TEST_F(LogoSheetTest, HeaderAndFileNameFollowTheDocumentName) {
    Diagram plan = zweiAusgaenge();
    // A title that differs from the name shows that subtitle and file name come from the name
    // passed in, not from the plan.
    plan.title = "Andere Überschrift";
    LogoSheet sheet(plan, "Lauflicht", dialogs);
    EXPECT_EQ(sheet.windowTitle(), "Auf LOGO! übertragen");
    EXPECT_EQ(text(sheet, "titel"), "Auf LOGO! übertragen");
    // The plan has three inputs, two outputs and one AND gate; only the gate counts as a function
    // block.
    EXPECT_EQ(text(sheet, "untertitel"), "Lauflicht · 1 Funktionsblöcke");
    EXPECT_EQ(sheet.dateiName(), "Lauflicht – LOGO!-Eingabe.txt");

    sheet.setName("Unbenannt");
    EXPECT_EQ(text(sheet, "untertitel"), "Unbenannt · 1 Funktionsblöcke");
    // No answer is queued, but the request is recorded all the same, and that is all this check
    // needs.
    sheet.sichern();
    ASSERT_EQ(dialogs.saves.size(), 1u);
    EXPECT_EQ(dialogs.saves[0].suggested, "Unbenannt – LOGO!-Eingabe.txt");

    // A new plan changes the count and leaves the name alone. Its input and output add nothing,
    // hence 0.
    sheet.setDiagram(testing::inputToOutput());
    EXPECT_EQ(text(sheet, "untertitel"), "Unbenannt · 0 Funktionsblöcke");
}

TEST_F(LogoSheetTest, SavesTheWholeGuideAsMarkdownTitledByPlanOrName) {
    struct Fall {
        std::string titel;
        std::string erwartet;
    };
    // Only an empty title falls back to the name. Two spaces are a title like any other and are
    // written unchanged.
    const Fall faelle[] = {{"", "Lauflicht"}, {"Ampel", "Ampel"}, {"  ", "  "}};
    QTemporaryDir dir;
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.titel);
        Diagram plan = zweiAusgaenge(true);
        plan.title = fall.titel;
        LogoSheet sheet(plan, "Lauflicht", dialogs);
        QTest::mouseClick(zeilen(sheet)[0], Qt::LeftButton);  // ticks are not saved
        // The path is the same in each pass, so a save has to replace the previous guide
        // completely for the byte comparison to hold.
        const std::filesystem::path ziel = std::filesystem::path(dir.path().toStdString()) / "guide.txt";
        dialogs.saveAnswers.push_back(ziel);
        // Clicking the button also tests its connection to the save. If no button carried this
        // text, the comparison would fail: in the first pass there is no file, later the old title
        // is still in it.
        for (QPushButton* knopf : sheet.findChildren<QPushButton*>())
            if (knopf->text() == "Als Text sichern …") knopf->click();
        // Binary mode keeps line ends as they were written, so the comparison is exact.
        std::ifstream in(ziel, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, LogoEingabe::markdown(LogoEingabe::erstellen(plan), fall.erwartet));
    }
    // Also makes sure that the single error counted further down comes from the failed write
    // alone.
    EXPECT_TRUE(dialogs.errors.empty());
    // A cancelled save writes nothing and says nothing; a failed write says so and keeps the ticks.
    LogoSheet sheet(testing::inputToOutput(), "Lauflicht", dialogs);
    sheet.sichern();
    EXPECT_TRUE(dialogs.errors.empty());
    QTest::mouseClick(zeilen(sheet)[0], Qt::LeftButton);
    // The folder "fehlt" does not exist, which makes the write fail. A save that created missing
    // folders would break this case.
    dialogs.saveAnswers.push_back(std::filesystem::path(dir.path().toStdString()) / "fehlt" / "guide.txt");
    sheet.sichern();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(sheet.erledigt(), (std::set<std::int64_t>{0}));
}

TEST_F(LogoSheetTest, EachWayShowsItsTexts) {
    struct Fall {
        Weg weg;
        std::vector<QString> texte;
    };
    // Each string must equal the whole text of one visible label. Joining two paragraphs into one
    // label, or splitting one, fails the test even if the wording stays.
    const Fall faelle[] = {
        {Weg::display,
         {"Q2 ist mehrfach belegt – die LOGO! hat jede Klemme nur einmal; nur die erste Belegung wird eingegeben."}},
        {Weg::karte,
         {"Die LOGO! schreibt Programme selbst auf die microSD-Karte (FAT32) – das Dateiformat ist von Siemens nicht "
          "offengelegt, darum kann Gatterbau die Karte nicht direkt beschreiben.",
          "So kommt dein Plan per Karte auf beliebig viele LOGO!:",
          "1. Plan einmal am Display eingeben (Reiter „Am Display“).",
          "2. Karte einstecken, Programmiermodus: Hauptmenü „Card“ ▸ „Save Prog -> Card“ ▸ OK.",
          "3. Karte in die nächste LOGO! stecken: „Card“ ▸ „Load Prog <- Card“ ▸ OK.",
          "4. Optional „Copy Protect“: Programm läuft nur mit gesteckter Karte.",
          "Alternativ: LOGO!Soft Comfort öffnet keine Gatterbau-Dateien – dort müsste der Plan neu gezeichnet werden."}},
        {Weg::lan,
         {"Der Programm-Download über LAN/WLAN läuft bei der LOGO! 8 über ein verschlüsseltes Siemens-Protokoll (Port "
          "10005), das nicht offengelegt ist. Gatterbau kann es deshalb nicht sprechen.",
          "Was geht:",
          "• Am Display eingeben (Reiter „Am Display“) – dauert je Block etwa eine halbe Minute.",
          "• LOGO!Soft Comfort (Siemens, auch für den Mac) lädt Programme per LAN; dort den Plan nachzeichnen und "
          "„Übertragen ▸ PC → LOGO!“.",
          "• WLAN: die LOGO! hat nur Ethernet – über einen WLAN-Client-Adapter oder Router ins gleiche Netz bringen, "
          "dann wie LAN.",
          "• Online beobachten und Merker setzen: Datei › LOGO! online (Strg+Alt+O) – über Modbus TCP (ab LOGO! 8.FS4, "
          "Modbus in LOGO!Soft freigegeben). Ohne Gerät: „Simulierte LOGO!“."}},
    };
    // The second Q2 is what brings up the warning expected on the display page.
    LogoSheet sheet(zweiAusgaenge(true), "Plan", dialogs);
    sheet.show();
    for (const Fall& fall : faelle) {
        sheet.setWeg(fall.weg);
        QStringList sichtbar;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            if (label->isVisible()) sichtbar << label->text();
        for (const QString& erwartet : fall.texte) EXPECT_TRUE(sichtbar.contains(erwartet)) << erwartet.toStdString();
    }
    // Without warnings no warning line stands above the sections.
    LogoSheet ohne(zweiAusgaenge(), "Plan", dialogs);
    // This sheet is not shown, so isVisible would be false for all its labels. The texts are
    // searched regardless of visibility.
    for (const QLabel* label : ohne.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("mehrfach belegt"));
}

TEST_F(LogoSheetTest, PlanChangeKeepsTickedIndexes) {
    LogoSheet sheet(zweiAusgaenge(), "Plan", dialogs);
    const std::int64_t lang = sheet.total();
    QTest::mouseClick(zeilen(sheet)[0], Qt::LeftButton);
    // `lang - 1` is the last step of the longer plan, an index the shorter plan does not have.
    QTest::mouseClick(zeilen(sheet)[lang - 1], Qt::LeftButton);

    sheet.setDiagram(testing::inputToOutput());
    ASSERT_LT(sheet.total(), lang);
    // Ticks are kept by index and not trimmed to the new plan, so erledigt() may hold indexes at
    // or beyond total(). Code that uses them as row numbers has to allow for that.
    EXPECT_EQ(sheet.erledigt(), (std::set<std::int64_t>{0, lang - 1}));
    EXPECT_TRUE(schrittText(zeilen(sheet)[0])->font().strikeOut());
    EXPECT_EQ(zeilen(sheet).size(), sheet.total());

    // Back to the longer plan: the last step is ticked again.
    sheet.setDiagram(zweiAusgaenge());
    EXPECT_TRUE(schrittText(zeilen(sheet)[lang - 1])->font().strikeOut());
    EXPECT_FALSE(schrittText(zeilen(sheet)[1])->font().strikeOut());
}

TEST_F(LogoSheetTest, TextsOfMegabytesAreShownCutAndSavedWhole) {
    // A message text lands in a step, an output's comment in its section's title.
    const bool inMeldung[] = {true, false};
    for (const bool meldungstext : inMeldung) {
        SCOPED_TRACE(meldungstext ? "message text" : "output comment");
        testing::DiagramBuilder b;
        const Uuid meldung = b.add(K::messageText, 1);
        // last() is the block added most recently, so the text must be set before the output is
        // added.
        if (meldungstext) b.last().text = std::string(3'000'000, 'x');
        const Uuid q = b.add(K::output, 1);
        if (!meldungstext) b.last().comment = std::string(3'000'000, 'x');
        b.wire(b.add(K::input, 1), 0, meldung, 0).wire(meldung, 0, q, 0);
        LogoSheet sheet(b.diagram(), "Plan", dialogs);
        sheet.show();
        // Lets the pending layout and paint events run, so the long text really passes through the
        // shown labels.
        QCoreApplication::processEvents();
        qsizetype laengste = 0;
        for (const QLabel* label : sheet.findChildren<QLabel*>()) laengste = std::max(laengste, label->text().size());
        // The lower bound proves that the long text is shown at all, the upper one that it was
        // cut: 3,000,000 characters must come down to fewer than 10,000.
        EXPECT_GT(laengste, 1000);
        EXPECT_LT(laengste, 10'000);

        QTemporaryDir dir;
        const std::filesystem::path ziel = std::filesystem::path(dir.path().toStdString()) / "guide.txt";
        dialogs.saveAnswers.push_back(ziel);
        sheet.sichern();
        // The x's alone take 3,000,000 bytes and the rest of the guide adds more, so a cut text
        // cannot reach this size.
        EXPECT_GT(std::filesystem::file_size(ziel), 3'000'000u);
    }
}

TEST_F(LogoSheetTest, FertigIsTheDefaultAndEndsTheSheet) {
    LogoSheet sheet(testing::inputToOutput(), "Plan", dialogs);
    // open() shows the dialog and returns at once, where exec() would block the test in its own
    // event loop.
    sheet.open();
    QSignalSpy finished(&sheet, &QDialog::finished);
    QPushButton* fertig = nullptr;
    for (QPushButton* knopf : sheet.findChildren<QPushButton*>())
        if (knopf->text() == "Fertig") fertig = knopf;
    ASSERT_NE(fertig, nullptr);
    EXPECT_TRUE(fertig->isDefault());
    // The key goes to the sheet, not to the button. QDialog answers Return by clicking its visible
    // default button, so this depends on the sheet being open.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace gatterbau
