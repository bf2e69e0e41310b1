/*
 * Tests the window that computes a plan's truth table in the background, shows it instant by
 * instant, filters its rows and saves it as CSV. Opening a sheet starts a job on worker threads;
 * progress and the result come back as queued calls, so a test sees them only after running the
 * event loop through waitFor. Until then the sheet is in its computing state, and afterwards it
 * holds either a table or an error. The job tests work without a sheet and check that a dropped
 * job goes silent and that Qt's global pool stays usable.
 */
#include "panels/truth_table_sheet.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QCoreApplication>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include "panels/truth_table_job.hpp"
#include "panels/truth_table_view.hpp"
#include "support/diagram_builder.hpp"
#include "support/fake_dialogs.hpp"
#include "support/qstring_print.hpp"

namespace gatterbau {
namespace {

using K = BlockKind;
using Filter = WahrheitstabelleSheet::Filter;

// `inputs` inputs I1...; with `output`, Q1 the AND of the first two (or the first alone).
Diagram gates(std::int64_t inputs, bool output = true) {
    testing::DiagramBuilder b;
    std::vector<Uuid> in;
    for (std::int64_t n = 1; n <= inputs; ++n) in.push_back(b.add(K::input, n));
    if (output) {
        const Uuid gate = b.add(K::and_, 1);
        // Wires at most two inputs to the gate. Further ones stay unconnected but still count as
        // inputs, which gates(11) uses to go over the limit.
        for (std::size_t i = 0; i < std::min<std::size_t>(in.size(), 2); ++i) b.wire(in[i], 0, gate, static_cast<std::int64_t>(i));
        b.wire(gate, 0, b.add(K::output, 1), 0);
    }
    return b.diagram();
}

// I1 switches Q1 on after 1.5 s: instants "sofort" and one later.
Diagram delayed() {
    testing::DiagramBuilder b;
    const Uuid i1 = b.add(K::input, 1);
    const Uuid timer = b.add(K::onDelay, 1);
    // last() is the block added most recently, so the parameter has to be set before the output is
    // added.
    b.last().params["T"] = 1.5;
    b.wire(i1, 0, timer, 0).wire(timer, 0, b.add(K::output, 1), 0);
    return b.diagram();
}

// Ten inputs beside a pulse of an hour that never lets a row settle: minutes on one thread.
Diagram slow() {
    testing::DiagramBuilder b;
    for (std::int64_t n = 1; n <= 10; ++n) b.add(K::input, n);
    const Uuid high = b.add(K::high);
    const Uuid pulse = b.add(K::asyncPulse, 1);
    // High and low phases of 1800 s each make the hour. Ten inputs give 1024 rows, enough for a
    // test to act while the job still runs.
    b.last().params["TH"] = 1800;
    b.last().params["TL"] = 1800;
    b.wire(high, 0, pulse, 0).wire(pulse, 0, b.add(K::output, 1), 0);
    return b.diagram();
}

// Runs the event loop while it waits, which delivers the queued calls, and gives up after 60
// seconds.
bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// True for a table and for an error alike, so callers check afterwards which of the two they got.
bool computed(WahrheitstabelleSheet& sheet) {
    return waitFor([&] { return sheet.tabelle() != nullptr || sheet.fehler().has_value(); });
}

// The texts of the bottom bar's buttons that show, left to right.
QStringList bottomBar(const WahrheitstabelleSheet& sheet) {
    QStringList texts;
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&sheet) && button->toolTip().isEmpty()) texts << button->text();
    return texts;
}

// The instant bar's buttons back and forth.
std::pair<QToolButton*, QToolButton*> arrows(const WahrheitstabelleSheet& sheet) {
    // Both pointers start as null and stay so if no tooltip matches, so callers check them before
    // use.
    std::pair<QToolButton*, QToolButton*> found{};
    for (QToolButton* button : sheet.findChildren<QToolButton*>()) {
        if (button->toolTip() == "Vorheriger Zeitpunkt (←)") found.first = button;
        if (button->toolTip() == "Nächster Zeitpunkt (→)") found.second = button;
    }
    return found;
}

class SheetTest : public ::testing::Test {
protected:
    // Outlives the sheets that refer to it, as those are locals of the test bodies or deleted
    // there.
    FakeDialogs dialogs;
};

TEST_F(SheetTest, ErrorsInCheckOrder) {
    testing::DiagramBuilder noInputs;
    noInputs.add(K::output, 1);
    // The checks run in the order inputs, outputs, number of inputs. gates(11, false) breaks the
    // last two rules and reports the missing outputs. Eleven inputs would give 2 to the power of
    // 11, or 2048, rows.
    struct Case {
        Diagram diagram;
        const char* description;
    } cases[] = {
        {noInputs.diagram(), "Der Plan hat keine digitalen Eingänge (I, NI, C, F)."},
        {gates(2, false), "Der Plan hat keine digitalen Ausgänge oder Merker (Q, NQ, M)."},
        {gates(11, false), "Der Plan hat keine digitalen Ausgänge oder Merker (Q, NQ, M)."},
        {gates(11), "11 Eingänge ergäben 2048 Zeilen – höchstens 10 Eingänge."},
    };
    for (Case& c : cases) {
        WahrheitstabelleSheet sheet(c.diagram, "Plan", dialogs);
        sheet.open();
        // Computing until the result's queued call is delivered.
        EXPECT_EQ(bottomBar(sheet), QStringList{"Fertig"});
        EXPECT_EQ(sheet.untertitel(), "Plan");
        EXPECT_EQ(sheet.fortschritt(), 0);
        ASSERT_TRUE(computed(sheet));
        ASSERT_TRUE(sheet.fehler()) << c.description;
        EXPECT_EQ(sheet.fehler()->description, c.description);
        // The sheet may own several empty views, one per state, so the visible one is picked.
        LeerAnsicht* view = nullptr;
        for (LeerAnsicht* candidate : sheet.findChildren<LeerAnsicht*>())
            if (candidate->isVisibleTo(&sheet)) view = candidate;
        ASSERT_TRUE(view);
        EXPECT_EQ(view->title(), "Keine Wahrheitstabelle");
        EXPECT_EQ(view->description(), QString::fromUtf8(c.description));
        EXPECT_EQ(bottomBar(sheet), QStringList{"Fertig"});
        EXPECT_EQ(sheet.untertitel(), "Plan");
    }
}

TEST_F(SheetTest, TableWithOneInstant) {
    WahrheitstabelleSheet sheet(gates(2), "Plan", dialogs);
    // Reports of several workers may arrive in any order and the last one stays; with one
    // worker the last is the whole.
    sheet.setWorkerThreads(1);
    sheet.open();
    ASSERT_TRUE(computed(sheet));
    ASSERT_TRUE(sheet.tabelle());
    EXPECT_EQ(bottomBar(sheet), (QStringList{"Alle", "Ausgang an", "Geändert", "Als CSV sichern …", "Fertig"}));
    // Return must press only the closing button, so no other push button may be the default.
    for (const QPushButton* button : sheet.findChildren<QPushButton*>())
        EXPECT_EQ(button->isDefault(), button->text() == "Fertig") << button->text().toStdString();
    EXPECT_EQ(sheet.untertitel(), "Plan · 2 Eingänge · 4 Kombinationen · jede ab Netz-Ein gehalten");
    EXPECT_EQ(sheet.fortschritt(), 1);

    bool noteShown = false;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        if (label->text() == "Keine Zeiten oder Speicher – die Tabelle gilt immer.") noteShown = label->isVisibleTo(&sheet);
    EXPECT_TRUE(noteShown);
    // A plan without timers or memory has a single instant, so there is nowhere to step and both
    // arrows are off.
    const auto [back, next] = arrows(sheet);
    ASSERT_TRUE(back && next);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(SheetTest, InstantsStepWithinTheTable) {
    WahrheitstabelleSheet sheet(delayed(), "Plan", dialogs);
    sheet.open();
    ASSERT_TRUE(computed(sheet));
    ASSERT_TRUE(sheet.tabelle());
    ASSERT_EQ(sheet.tabelle()->zeitpunkte.size(), 2u);
    EXPECT_EQ(WahrheitstabelleSheet::momentText(*sheet.tabelle(), 0), "sofort");
    EXPECT_EQ(WahrheitstabelleSheet::momentText(*sheet.tabelle(), 1), "nach 1,50 s");

    const auto [back, next] = arrows(sheet);
    ASSERT_TRUE(back && next);
    TabellenAnsicht* view = sheet.findChild<TabellenAnsicht*>();
    // Reads position and arrows together, as every step has to update all three.
    const auto state = [&] { return std::tuple(sheet.moment(), back->isEnabled(), next->isEnabled()); };
    EXPECT_EQ(state(), std::tuple(0, false, true));
    // Keys handled as shortcuts reach a window only while it is active, so the test waits for that
    // before it types.
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Left);  // disabled: stays
    EXPECT_EQ(sheet.moment(), 0);
    QTest::keyClick(&sheet, Qt::Key_Right);
    EXPECT_EQ(state(), std::tuple(1, true, false));
    QTest::keyClick(&sheet, Qt::Key_Right);
    EXPECT_EQ(sheet.moment(), 1);
    back->click();
    EXPECT_EQ(sheet.moment(), 0);
    next->click();
    EXPECT_EQ(state(), std::tuple(1, true, false));
    // Positions outside the table are moved to the nearest end: 5 becomes 1, the last instant, and
    // -3 further down becomes 0.
    sheet.setMoment(5);
    EXPECT_EQ(state(), std::tuple(1, true, false));
    sheet.setFilter(Filter::geaendert);
    // The value is the row's index in the table. Q1 switches on after 1.5 s only in row 1, where
    // I1 is set; row 0 stays off throughout.
    EXPECT_EQ(view->zeilen(), (std::vector<std::int64_t>{1}));
    back->click();
    EXPECT_EQ(state(), std::tuple(0, false, true));
    // The first instant has no earlier one to compare with, so the filter leaves no rows and the
    // view shows a note.
    EXPECT_EQ(view->hinweis(), "Nichts geändert");
    sheet.setMoment(-3);
    EXPECT_EQ(sheet.moment(), 0);
}

TEST(SheetFilter, RawValuesInOrder) {
    std::vector<std::string_view> raw;
    // Each text must lead back to its own filter. The lookup is exact in upper and lower case, so
    // "alle" finds nothing.
    for (Filter filter : WahrheitstabelleSheet::filterFaelle) {
        raw.push_back(WahrheitstabelleSheet::rawValue(filter));
        EXPECT_EQ(WahrheitstabelleSheet::filterAus(raw.back()), filter);
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"Alle", "Ausgang an", "Geändert"}));
    EXPECT_EQ(WahrheitstabelleSheet::filterAus("alle"), std::nullopt);
}

TEST(SheetWidth, SixtyFourPerDistinctAddressWithinLimits) {
    const auto plan = [](std::int64_t distinct, std::vector<K> extra = {}) {
        testing::DiagramBuilder b;
        const K kinds[] = {K::input, K::output, K::flag, K::netInput, K::netOutput};
        // Cycles through five kinds and raises the number after each round: n = 0 to 4 give I1,
        // Q1, M1, NI1 and NQ1, and n = 5 gives I2.
        for (std::int64_t n = 0; n < distinct; ++n) b.add(kinds[n % 5], n / 5 + 1);
        for (K kind : extra) b.add(kind, 1);
        return b.diagram();
    };
    // The expected widths follow 109 plus 64 per address: 11 addresses give 813 and 20 give 1389.
    // Ten would give 749 and are raised to 760, 21 would give 1453 and are cut to 1400. In the
    // last row a cursor key and a function key bring ten addresses to twelve, hence 877.
    struct Case {
        Diagram diagram;
        int width;
    } cases[] = {
        {plan(0), 760},
        {plan(10), 760},
        {plan(11), 813},
        {plan(20), 1389},
        {plan(21), 1400},
        // a second I1 and Q1 count once; analog terminals and gates not at all
        {plan(11, {K::input, K::output, K::analogInput, K::analogOutput, K::and_}), 813},
        {plan(10, {K::cursorKey, K::functionKey}), 877},
    };
    for (const Case& c : cases) EXPECT_EQ(WahrheitstabelleSheet::breite(c.diagram), c.width);

    FakeDialogs dialogs;
    WahrheitstabelleSheet sheet(plan(11), "Plan", dialogs);
    EXPECT_EQ(sheet.size(), QSize(813, 720));
    // A new plan resizes a sheet that already exists; only the width changes.
    sheet.setDiagram(plan(20));
    EXPECT_EQ(sheet.size(), QSize(1389, 720));
}

TEST_F(SheetTest, SavesTheWholeTableAsCsv) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "tabelle.csv";
    WahrheitstabelleSheet sheet(delayed(), "Temperaturregelung", dialogs);
    sheet.open();
    ASSERT_TRUE(computed(sheet));
    // Hides a row in the view, so the comparison below shows that the file ignores the filter.
    sheet.setFilter(Filter::geaendert);
    // One answer for two saves: the first call uses it up, and the second finds none and counts as
    // cancelled.
    dialogs.saveAnswers.push_back(file);
    sheet.sichern();
    sheet.setName("Unbenannt");
    sheet.sichern();  // cancelled

    ASSERT_EQ(dialogs.saves.size(), 2u);
    EXPECT_EQ(dialogs.saves[0].title, "Als CSV sichern");
    EXPECT_EQ(dialogs.saves[0].suggested, "Temperaturregelung – Wahrheitstabelle.csv");
    EXPECT_EQ(dialogs.saves[0].filter, "CSV-Datei (*.csv)");
    EXPECT_EQ(dialogs.saves[1].suggested, "Unbenannt – Wahrheitstabelle.csv");
    // Binary mode keeps line ends as written, so the comparison is byte for byte.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sheet.tabelle()->csv());
    EXPECT_TRUE(dialogs.errors.empty());
}

// A dropped job calls nothing more, and its workers stop after their rows instead of running
// the whole table.
TEST(TruthTableJob, DroppedJobReachesNothing) {
    QObject receiver;
    int reports = 0;
    int results = 0;
    auto job = std::make_unique<TruthTableJob>(
        slow(), 1, &receiver, [&](double) { ++reports; }, [&](TruthTableJob::Ergebnis) { ++results; });
    // Waits for a first report, so the job is known to be working when it is dropped.
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    job.reset();
    // Taken after the drop and before any further events run, so a report still in the queue would
    // show up as a difference.
    const int before = reports;
    // Workers have to finish first; only then do the next two calls flush everything they could
    // have posted.
    ASSERT_TRUE(TruthTableJob::warten(60000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, before);
    EXPECT_EQ(results, 0);
}

// Jobs leave Qt's global pool alone: painting hands large fills to it and waits, so tables that
// held all its threads would freeze every window until one finished.
TEST(TruthTableJob, LeavesQtsGlobalPoolFree) {
    QObject receiver;
    std::vector<std::unique_ptr<TruthTableJob>> jobs;
    // One job per thread of the global pool: if jobs ran there, they would hold all its threads
    // and the task below would not start in time.
    for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
        jobs.push_back(std::make_unique<TruthTableJob>(slow(), 1, &receiver, [](double) {}, [](TruthTableJob::Ergebnis) {}));
    std::atomic<bool> ran{false};
    QThreadPool::globalInstance()->start([&ran] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 20000));
    // Dropping the jobs first lets their workers stop early; waiting for whole tables would exceed
    // the timeout.
    jobs.clear();
    ASSERT_TRUE(TruthTableJob::warten(60000));
    // The task refers to a local variable, so the pool has to be done with it before the test
    // returns.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
}

TEST_F(SheetTest, ClosingMidComputationDropsItAndANewSheetStartsAtZero) {
    QPointer<WahrheitstabelleSheet> sheet = new WahrheitstabelleSheet(slow(), "Plan", dialogs);
    sheet->setWorkerThreads(1);
    sheet->open();
    ASSERT_TRUE(waitFor([&] { return sheet->fortschritt() > 0; }));
    // Progress without a table proves that the sheet is deleted in the middle of its computation.
    EXPECT_FALSE(sheet->tabelle());
    delete sheet;
    ASSERT_TRUE(TruthTableJob::warten(60000));
    QCoreApplication::sendPostedEvents();

    WahrheitstabelleSheet again(slow(), "Plan", dialogs);
    again.setWorkerThreads(1);
    again.open();
    // Read before the event loop runs again, so the new sheet's own job cannot have reported yet,
    // and nothing of the deleted sheet's progress may appear.
    EXPECT_EQ(again.fortschritt(), 0);
    EXPECT_EQ(bottomBar(again), QStringList{"Fertig"});
}

}  // namespace
}  // namespace gatterbau
