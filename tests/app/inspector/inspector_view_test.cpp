// The inspector column: which content it shows for a selection, the program inspector's resource
// rows, the block inspector's terminal picker, name field and simulation state, and that showing
// a plan — however hostile — never writes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/held_diagram.hpp"
#include "model/geo.hpp"
#include "inspector/block_inspector.hpp"
#include "inspector/inspector_view.hpp"
#include "inspector/live_section.hpp"
#include "inspector/param_sections.hpp"
#include "inspector/program_inspector.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;
// Not a number and infinity serve as parameter values in the hostile plan below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The base class gives the tests the view, the plan `diagram`, the editor model and the count
// `writes`. Tests that change `diagram` directly must call diagramChanged() afterwards, and such
// changes do not raise `writes`; the count goes up when the view stores a plan.
class InspectorTest : public testing::HeldView<InspectorView> {
protected:
    void open(Diagram plan) { show(std::move(plan), QSize(310, 900)); }
    void select(std::set<Uuid> ids) { editor.setSelection(std::move(ids)); }
    // Lets contents replaced by the last change go.
    static void dropReplaced() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // ASSERT_ macros need a function that returns void, so this one records the failure and still
    // dereferences. Call it with exactly one existing block selected.
    BlockInspector& blockInspector() {
        EXPECT_NE(view->blockInspector(), nullptr);
        return *view->blockInspector();
    }
    static QString text(const QWidget* root, const char* name) {
        const auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

// Walks one view through its contents in turn: nothing selected gives the program inspector, two
// blocks the placeholder, one block its inspector, and an id the plan does not know the program
// inspector again. Later steps rely on the plan the earlier ones left behind.
TEST_F(InspectorTest, ContentFollowsSelectionAndDiagram) {
    DiagramBuilder plan;
    const Uuid input = plan.add(BlockKind::input, 1);
    const Uuid gate = plan.add(BlockKind::and_, 1);
    open(plan.diagram());
    EXPECT_NE(view->programInspector(), nullptr);
    EXPECT_GE(view->minimumWidth(), 260);

    select({input, gate});
    ASSERT_NE(view->selectionPlaceholder(), nullptr);
    EXPECT_NE(view->selectionPlaceholder()->findChild<QLabel*>(), nullptr);
    bool counted = false;
    // The placeholder may hold several labels, so it is enough that one of them carries the count.
    for (const QLabel* label : view->selectionPlaceholder()->findChildren<QLabel*>())
        counted |= label->text() == QStringLiteral("2 Blöcke ausgewählt");
    EXPECT_TRUE(counted);

    select({input});
    // A QPointer turns null when its object is destroyed, which lets the test tell an inspector
    // updated in place from one that was replaced.
    QPointer<BlockInspector> first = view->blockInspector();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first, "blockLabel"), QStringLiteral("I1"));
    // Another change of the same block's plan updates in place.
    diagram.blocks[0].comment = "Taster";
    view->diagramChanged();
    EXPECT_EQ(view->blockInspector(), first);
    EXPECT_EQ(first->nameField()->text(), QStringLiteral("Taster"));

    select({gate});
    // Without delivering the deferred deletes here, the replaced inspector could still exist and
    // the null check below would fail.
    dropReplaced();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(view->blockInspector(), nullptr);
    EXPECT_EQ(view->blockInspector()->kind(), BlockKind::and_);

    // A random id belongs to no block in the plan, so there is nothing to inspect.
    select({Uuid::random()});
    EXPECT_NE(view->programInspector(), nullptr);

    // The selected block changes its kind under the inspector (a reload from disk): the
    // inspector is made anew for the new kind.
    select({input});
    // Block 0 is the input, the first one added. Its id stays the same, so the selection still
    // holds and the kind alone tells that the old inspector no longer suits.
    diagram.blocks[0].kind = BlockKind::messageText;
    view->diagramChanged();
    ASSERT_NE(view->blockInspector(), nullptr);
    EXPECT_EQ(view->blockInspector()->kind(), BlockKind::messageText);
    EXPECT_EQ(view->blockInspector()->terminalPicker(), nullptr);
    EXPECT_NE(view->blockInspector()->messageSection(), nullptr);

    // The selected block vanishes under the inspector (a reload from disk).
    select({gate});
    // The gate was added last, so this removes the selected block while its id is still in the
    // selection.
    diagram.blocks.pop_back();
    view->diagramChanged();
    EXPECT_NE(view->programInspector(), nullptr);
    EXPECT_EQ(writes, 0);
}

// Each key press must reach the plan at once, without waiting for Return or for the field to lose
// the focus.
TEST_F(InspectorTest, TitleAndAuthorWriteOnEveryKeystroke) {
    open(DiagramBuilder().title("Alt").diagram());
    auto* title = view->findChild<QLineEdit*>(QStringLiteral("title"));
    auto* author = view->findChild<QLineEdit*>(QStringLiteral("author"));
    ASSERT_TRUE(title && author);
    EXPECT_EQ(title->text(), QStringLiteral("Alt"));
    EXPECT_EQ(writes, 0);
    QTest::keyClicks(title, "!");
    QTest::keyClicks(author, "J");
    // QTest's key clicks map ASCII characters to keys, so "ö" is sent as the text of an event with
    // an unknown key.
    QTest::sendKeyEvent(QTest::Click, author, Qt::Key_unknown, QStringLiteral("ö"), Qt::NoModifier);
    EXPECT_EQ(diagram.title, "Alt!");
    EXPECT_EQ(diagram.author, "Jö");
    // One write for "!", one for "J" and one for "ö".
    EXPECT_EQ(writes, 3);
}

// Calls the static counting functions directly, so no view is needed. Entries are compared as
// whole lists, which checks names, counts, limits and order together.
TEST(ProgramInspectorUsage, CountsAgainstTheDeviceLimitsInTableOrder) {
    const auto plan = [](std::vector<std::pair<BlockKind, int>> counts) {
        DiagramBuilder builder;
        for (const auto& [kind, count] : counts)
            for (int i = 0; i < count; ++i) builder.add(kind, i + 1);
        return builder.diagram();
    };
    using Entries = std::vector<UsageEntry>;
    // A count above the limit is reported as it is, 51 of 50, and not cut to the limit.
    EXPECT_EQ(ProgramInspector::usage(plan({{BlockKind::messageText, 51}})), (Entries{{"Meldetexte", 51, 50}}));
    // AND gates have no limit of their own, so they give no entry.
    EXPECT_EQ(ProgramInspector::usage(plan({{BlockKind::and_, 3}})), Entries{});
    // The shift register comes first in the plan but second in the result: the order does not
    // depend on the plan.
    EXPECT_EQ(ProgramInspector::usage(plan({{BlockKind::shiftRegister, 1}, {BlockKind::analogFilter, 1}})),
              (Entries{{"Analogfilter", 1, 8}, {"Schieberegister", 1, 4}}));

    std::vector<std::pair<BlockKind, int>> terminals;
    // One block of each connector kind. The count of 16 is fixed below, so adding a connector kind
    // means changing this test too.
    for (BlockKind kind : allBlockKinds())
        if (info(kind).isConnector()) terminals.push_back({kind, 1});
    EXPECT_EQ(terminals.size(), 16u);
    EXPECT_EQ(ProgramInspector::functionBlockCount(plan(terminals)), 0);
    // Of the five blocks only the two on-delays count; the three inputs are connectors.
    EXPECT_EQ(ProgramInspector::functionBlockCount(plan({{BlockKind::onDelay, 2}, {BlockKind::input, 3}})), 2);
}

// Opens a new plan for each case and reads the rows by object name, so those names are part of
// what the test relies on.
TEST_F(InspectorTest, ResourceRowsShowCountsBarAndRedOverLimit) {
    struct Case {
        int messages;
        int gates;
        const char* blocks;
        int bar;
        const char* messageRow;  // null: no row
        bool red;
    };
    // The cases sit at and just past the limits. 50 messages fill their row without turning it
    // red, and 51 turn it red. With 450 gates the text shows the true count while the bar stops at
    // its end, 400.
    const Case cases[] = {
        {0, 0, "0 / 400", 0, nullptr, false},
        {50, 0, "50 / 400", 50, "50 / 50", false},
        {51, 0, "51 / 400", 51, "51 / 50", true},
        {0, 450, "450 / 400", 400, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        DiagramBuilder plan;
        for (int i = 0; i < c.messages; ++i) plan.add(BlockKind::messageText, i + 1);
        // Gates are numbered on from the messages, so a case with both would use no number twice.
        for (int i = 0; i < c.gates; ++i) plan.add(BlockKind::and_, c.messages + i + 1);
        open(plan.diagram());
        const ProgramInspector* program = view->programInspector();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(text(program, "functionBlocks"), QString::fromUtf8(c.blocks));
        EXPECT_EQ(program->findChild<QProgressBar*>(QStringLiteral("functionBar"))->value(), c.bar);
        EXPECT_EQ(text(program, "wires"), QStringLiteral("0"));
        const auto* row = program->findChild<QLabel*>(QStringLiteral("usage:Meldetexte"));
        ASSERT_NE(row, nullptr);
        // The row's label exists in every case and is hidden when the plan has no message.
        // isVisibleTo() asks about the row within the inspector, whether or not the window itself
        // is on screen.
        EXPECT_EQ(row->isVisibleTo(program), c.messageRow != nullptr);
        if (!c.messageRow) continue;
        EXPECT_EQ(row->text(), QString::fromUtf8(c.messageRow));
        const QColor colour = row->palette().color(QPalette::WindowText);
        // Tests for a clearly red text by its channels, so the exact shade may change without
        // breaking the test.
        EXPECT_EQ(colour.red() > 200 && colour.green() < 100 && colour.blue() < 100, c.red) << colour.name().toStdString();
    }
}

// The lists are compared whole, so their order counts as well: the picker's index stands for a
// position in them.
TEST(BlockInspectorPicker, OffersEveryNumberOfTerminalKindsOnly) {
    std::vector<std::string> inputs;
    for (int n = 1; n <= 24; ++n) inputs.push_back("I" + std::to_string(n));
    EXPECT_EQ(BlockInspector::terminalEntries(BlockKind::input), inputs);
    EXPECT_EQ(BlockInspector::terminalEntries(BlockKind::cursorKey),
              (std::vector<std::string>{"C▲", "C►", "C▼", "C◄"}));
    EXPECT_EQ(BlockInspector::terminalEntries(BlockKind::output).size(), 20u);
    // Some of these kinds are terminals by nature and some are function blocks; for each of them
    // the list must be empty, which is what leaves the picker out.
    for (BlockKind kind : {BlockKind::shiftBit, BlockKind::open, BlockKind::high, BlockKind::low, BlockKind::and_,
                           BlockKind::onDelay, BlockKind::messageText})
        EXPECT_TRUE(BlockInspector::terminalEntries(kind).empty()) << rawValue(kind);
}

TEST_F(InspectorTest, PickerShowsStoredNumberAndTakesAnyChoice) {
    DiagramBuilder plan;
    const Uuid other = plan.add(BlockKind::input, 3);
    const Uuid input = plan.add(BlockKind::input, 999);
    const Uuid gate = plan.add(BlockKind::and_, 1);
    open(plan.diagram());
    select({input});
    QComboBox* picker = blockInspector().terminalPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentIndex(), -1);  // 999 lies outside I1 … I24
    picker->setCurrentIndex(2);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test emits it by hand.
    emit picker->activated(2);
    // The entries start at I1, so index 2 is I3.
    EXPECT_EQ(diagram.block(input)->number, 3);
    // The other input already has number 3. The choice is taken all the same, and neither block is
    // renumbered to make room.
    EXPECT_EQ(diagram.block(other)->number, 3);
    EXPECT_EQ(text(view->blockInspector(), "blockLabel"), QStringLiteral("I3"));
    EXPECT_EQ(writes, 1);

    select({gate});
    EXPECT_EQ(blockInspector().terminalPicker(), nullptr);
    EXPECT_NE(blockInspector().nameField(), nullptr);
    EXPECT_EQ(blockInspector().paramSections(), nullptr);  // an AND gate has no parameters
}

TEST_F(InspectorTest, PreviewDrawsTallBlocksAt64PointsInAFittingFrame) {
    // Heights: terminal 24, on-delay 40, four-input AND 72, analog multiplexer 120.
    struct Case {
        // The frame is the drawn height plus 8: 24 gives 32 and 40 gives 48. The AND gate's 72 and
        // the multiplexer's 120 are both drawn at 64, which gives 72.
        BlockKind kind;
        int frameHeight;
        double drawnHeight;
    } cases[] = {{BlockKind::input, 32, 24},
                 {BlockKind::onDelay, 48, 40},
                 {BlockKind::and_, 72, 64},
                 {BlockKind::analogMux, 72, 64}};
    DiagramBuilder plan;
    std::vector<Uuid> ids;
    for (const Case& c : cases) ids.push_back(plan.add(c.kind, 1));
    open(plan.diagram());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        select({ids[i]});
        auto* preview = blockInspector().findChild<QWidget*>(QStringLiteral("preview"));
        ASSERT_NE(preview, nullptr);
        // The width is the same for every kind; the height alone follows the block.
        EXPECT_EQ(preview->size(), QSize(76, c.frameHeight));
        // The block's body is centred: the rows it covers in the middle column, against the
        // background at the frame's corner.
        const QImage image = preview->grab().toImage();
        // The block is drawn in the centre of the frame, so the corner pixel shows bare
        // background.
        const QColor background = image.pixelColor(0, 0);
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(image.width() / 2, y) != background) {
                // The first row that differs from the background is the top, and the last one
                // found is the bottom. Gaps between them do not matter. Image rows match points
                // one to one at a device pixel ratio of 1.
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0);
        // The shadow adds a few rows below the body.
        EXPECT_NEAR(top, (c.frameHeight - c.drawnHeight) / 2, 1);
        EXPECT_GE(bottom - top + 1, c.drawnHeight);
        // For a block drawn at 64 the covered rows may number 64 to 68, the extra ones being
        // shadow.
        EXPECT_LE(bottom - top + 1, c.drawnHeight + 4);
    }
}

TEST_F(InspectorTest, NameAndMessageWriteOnEveryKeystroke) {
    DiagramBuilder plan;
    const Uuid input = plan.add(BlockKind::input, 1);
    const Uuid message = plan.add(BlockKind::messageText, 1);
    open(plan.diagram());
    select({input});
    QLineEdit* name = blockInspector().nameField();
    EXPECT_EQ(name->placeholderText(), QStringLiteral("z. B. Taster Flur"));
    EXPECT_EQ(blockInspector().messageSection(), nullptr);
    // The plan is compared after each key, with "F", "Fl", "Flu" and "Flur", so a field that
    // stored its text just once at the end would fail.
    std::string seen;
    for (const char* key : {"F", "l", "u", "r"}) {
        QTest::keyClicks(name, key);
        seen += key;
        EXPECT_EQ(diagram.block(input)->comment, seen);
    }
    EXPECT_EQ(writes, 4);

    select({message});
    ASSERT_NE(blockInspector().messageSection(), nullptr);
    EXPECT_EQ(blockInspector().messageTitle()->text(), QStringLiteral("Meldetext (max. 6 Zeilen × 16 Zeichen)"));
    // This `editor` is the text widget; it hides the fixture's editor model of the same name for
    // the rest of the test.
    QPlainTextEdit* editor = blockInspector().messageEditor();
    EXPECT_EQ(editor->toPlainText().toStdString(), kDefaultMessageText);
    // Still the four writes from the name field: selecting the message and showing its default
    // text adds none.
    EXPECT_EQ(writes, 4);
    // Typed text goes in at the cursor, so it is moved behind the default text first.
    editor->moveCursor(QTextCursor::End);
    // A no-break space stays one.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(QChar(0xA0)), Qt::NoModifier);
    QTest::keyClicks(editor, "!");
    // QPlainTextEdit's toPlainText() turns a no-break space into an ordinary one, so the stored
    // text cannot simply come from that call.
    EXPECT_EQ(diagram.block(message)->text, std::string(kDefaultMessageText) + "\u00a0!");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(diagram.block(message)->text, std::string(kDefaultMessageText) + "\u00a0!\n");
    // Four writes from the name and three here: the no-break space, "!" and Return.
    EXPECT_EQ(writes, 7);
}

TEST_F(InspectorTest, TextBeingTypedCommitsWhenAnotherBlockIsSelected) {
    DiagramBuilder plan;
    const Uuid timer = plan.add(BlockKind::onDelay, 1);
    const Uuid gate = plan.add(BlockKind::and_, 2);
    open(plan.diagram());
    select({timer});
    ASSERT_NE(blockInspector().paramSections(), nullptr);
    auto* field = blockInspector().paramSections()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // A copy, because the block in the plan is about to change.
    const Block before = *diagram.block(timer);
    // Editors commit typed text when they lose the focus.
    QApplication::setActiveWindow(view.get());
    // A widget gets the keyboard focus only while its window is the active one, hence the call
    // before this.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // With everything selected, the digit replaces the old value and is not added to it.
    field->selectAll();
    QTest::keyClicks(field, "7");
    select({gate});
    dropReplaced();  // the timer's inspector goes, its editor commits
    // Asks just that the parameters changed, which leaves open how the field reads a 7.
    EXPECT_NE(diagram.block(timer)->params, before.params);
    // Tearing the column down writes nothing: the owner's plan may be gone by then.
    select({timer});
    // The field has to be looked up again: the earlier one went with the inspector that was
    // replaced.
    field = blockInspector().paramSections()->findChild<QLineEdit*>();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "9");
    // Counted after the typing and right before the teardown, so whatever is written from here on
    // comes from destroying the view.
    const int writesBefore = writes;
    view.reset();
    EXPECT_EQ(writes, writesBefore);
}

// Gives the view values no editor can show properly and goes through every block, first at rest
// and then in simulation. A view that tidied up such values on display would change the user's
// plan without being asked.
TEST_F(InspectorTest, ShowingAHostilePlanNeverWritesIt) {
    DiagramBuilder plan;
    std::vector<Uuid> ids;
    for (BlockKind kind : {BlockKind::onDelay, BlockKind::piController, BlockKind::weeklyTimer,
                           BlockKind::analogAmplifier, BlockKind::upDownCounter}) {
        ids.push_back(plan.add(kind, static_cast<std::int64_t>(ids.size()) + 1));
        double poison[] = {nan, 1e300, -inf};
        std::size_t i = 0;
        // The three values take turns over the kind's parameters: the first gets not a number, the
        // second 1e300, the third minus infinity, the fourth not a number again.
        for (const ParamSpec& spec : info(kind).params) plan.last().params[spec.key] = poison[i++ % 3];
        // Set for each of these kinds without asking whether it has a parameter of that key.
        plan.last().refs["T"] = 999;
    }
    ids.push_back(plan.add(BlockKind::input, 999));
    // Looks like markup, and must come back from the name field character for character.
    plan.last().comment = "<img src=x>";
    ids.push_back(plan.add(BlockKind::messageText, 9));
    // One line of 4 << 20, that is 4,194,304, characters, then a second line after it.
    plan.last().text = std::string(4 << 20, 'x') + "\n{B999}";
    open(plan.diagram());
    for (const Uuid& id : ids) {
        select({id});
        // The second call goes through the update of an inspector already in place, after select()
        // has built it.
        view->diagramChanged();
        ASSERT_NE(view->blockInspector(), nullptr);
    }
    // Five function blocks were added first, so index 5 is the input and index 6 the message.
    select({ids[5]});
    EXPECT_EQ(blockInspector().nameField()->text(), QStringLiteral("<img src=x>"));
    EXPECT_EQ(text(view->blockInspector(), "blockLabel"), QStringLiteral("I999"));
    select({ids[6]});
    // Shown read-only, only its start: Qt would lay the long line out for minutes.
    EXPECT_TRUE(blockInspector().messageEditor()->isReadOnly());
    // Qt counts the closing paragraph separator as a character, so 8193 allows 8192 characters of
    // text.
    EXPECT_LE(blockInspector().messageEditor()->document()->characterCount(), 8193);
    editor.startSimulation(diagram);
    // Starting the simulation clears the selection, so each block is selected anew, and the ticks
    // then refresh its live values.
    for (const Uuid& id : ids) {
        select({id});
        for (int i = 0; i < 3; ++i) editor.tick(0.016);
    }
    editor.stopSimulation();
    EXPECT_EQ(writes, 0);
}

TEST_F(InspectorTest, SimulationDisablesEditingAndShowsLiveValues) {
    DiagramBuilder plan;
    const Uuid message = plan.add(BlockKind::messageText, 1);
    open(plan.diagram());
    select({message});
    EXPECT_EQ(blockInspector().liveSection(), nullptr);
    editor.startSimulation(diagram);
    EXPECT_NE(view->programInspector(), nullptr);  // starting clears the selection
    select({message});
    // The reference is kept across the end of the simulation. That works because the same
    // inspector stays in place, which is checked below.
    BlockInspector& inspector = blockInspector();
    EXPECT_FALSE(inspector.generalSection()->isEnabled());
    EXPECT_FALSE(inspector.messageSection()->isEnabled());
    ASSERT_NE(inspector.paramSections(), nullptr);
    EXPECT_FALSE(inspector.paramSections()->isEnabled());
    EXPECT_NE(inspector.liveSection(), nullptr);
    // isEnabled() is false as soon as a parent is disabled. The label being enabled therefore
    // shows that single sections are switched off and not the whole inspector.
    EXPECT_TRUE(inspector.findChild<QLabel*>(QStringLiteral("blockLabel"))->isEnabled());

    editor.stopSimulation();
    EXPECT_EQ(view->blockInspector(), &inspector);
    EXPECT_TRUE(inspector.generalSection()->isEnabled());
    EXPECT_TRUE(inspector.messageSection()->isEnabled());
    EXPECT_TRUE(inspector.paramSections()->isEnabled());
    EXPECT_EQ(inspector.liveSection(), nullptr);
    EXPECT_EQ(writes, 0);
}

// Ticks come many times a second, so an object made on each would pile up or cost time. The count
// of all objects under the view must stay the same.
TEST_F(InspectorTest, SimulationTicksMakeNoObjects) {
    DiagramBuilder plan;
    const Uuid pi = plan.add(BlockKind::piController, 1);
    open(plan.diagram());
    editor.startSimulation(diagram);
    select({pi});
    const BlockInspector* inspector = view->blockInspector();
    for (int i = 0; i < 30; ++i) editor.tick(0.016);  // the trend has samples, the chart is shown
    QCoreApplication::processEvents();
    dropReplaced();
    // Counted after the warm-up ticks and the deferred deletes, so neither the chart's first
    // appearance nor leftovers of the selection change disturb the comparison.
    const auto before = view->findChildren<QObject*>().size();
    for (int i = 0; i < 600; ++i) editor.tick(0.016);
    QCoreApplication::processEvents();
    dropReplaced();
    EXPECT_EQ(view->findChildren<QObject*>().size(), before);
    EXPECT_EQ(view->blockInspector(), inspector);
    EXPECT_NE(inspector->liveSection(), nullptr);
}

// A window's own fields go before its widgets: its plan and editor model are gone by the time
// the inspector column is torn down. Closing a window that is still shown takes the focus from
// an editor with typed text, which must then neither read nor write the plan.
TEST(InspectorWindow, ClosingTouchesNeitherPlanNorModel) {
    // The plan lives on outside the window here, so that a late access is counted, not undefined.
    struct Window : QWidget {
        // Marks the moment the plan goes. C++ destroys members in reverse order and the QWidget
        // base after them, and it is the base that deletes child widgets, so the inspector is torn
        // down when this flag is already set.
        struct Plan {
            // Shared with the test and the binding, since it is read after the window is gone.
            std::shared_ptr<bool> gone;
            ~Plan() { *gone = true; }
        } plan;  // first, so it goes last, as the window's plan does
        EditorModel editor;
        // Not owned through this pointer: the window is the inspector's parent and deletes it.
        InspectorView* inspector = nullptr;
        explicit Window(std::shared_ptr<bool> gone) : plan{std::move(gone)} {}
    };
    // The two ways a teardown could reach back: live values being shown, and typed text waiting to
    // be committed.
    for (const bool simulating : {true, false}) {
        SCOPED_TRACE(simulating ? "simulating" : "typing");
        DiagramBuilder builder;
        const Uuid pi = builder.add(BlockKind::piController, 1);
        auto diagram = std::make_shared<Diagram>(builder.diagram());
        auto gone = std::make_shared<bool>(false);
        int late = 0;
        auto window = std::make_unique<Window>(gone);
        // The callbacks hold their own shares of the plan and the flag, and count each read or
        // write that comes after the window's plan has gone.
        const DiagramBinding binding{[=, &late]() -> const Diagram& {
                                         late += *gone ? 1 : 0;
                                         return *diagram;
                                     },
                                     [=, &late](Diagram d) {
                                         late += *gone ? 1 : 0;
                                         *diagram = std::move(d);
                                     }};
        window->inspector = new InspectorView(binding, window->editor, window.get());
        window->resize(310, 900);
        window->show();
        if (simulating) {
            window->editor.startSimulation(*diagram);
            window->editor.setSelection({pi});
            for (int i = 0; i < 30; ++i) window->editor.tick(0.05);
            ASSERT_NE(window->inspector->blockInspector(), nullptr);
            ASSERT_NE(window->inspector->blockInspector()->liveSection(), nullptr);
        } else {
            window->editor.setSelection({pi});
            QApplication::setActiveWindow(window.get());
            auto* field = window->inspector->blockInspector()->paramSections()->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            field->setFocus();
            ASSERT_TRUE(field->hasFocus());
            field->selectAll();
            QTest::keyClicks(field, "7");
        }
        window.reset();
        // Makes sure the flag was really set; without that, zero late accesses would prove
        // nothing.
        EXPECT_TRUE(*gone);
        EXPECT_EQ(late, 0);
    }
}

}  // namespace
}  // namespace gatterbau
