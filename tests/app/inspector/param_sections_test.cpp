/*
 * Checks the inspector's parameter sections against a small in-memory diagram, without the real
 * application window. Each widget test builds blocks, wraps one in HeldBlock and hands its binding
 * and diagram to ParamSections. It then works the child widgets or changes the diagram directly.
 * Edits made through widgets come back through the binding and raise a write count, while direct
 * changes bypass it and need refresh() to be seen. Comparing stored values with that count shows
 * both what was saved and that merely showing a block saves nothing.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <string>

#include "inspector/param_sections.hpp"
#include "support/diagram_builder.hpp"
#include "support/qstring_print.hpp"
#include "widgets/field_editors.hpp"

namespace gatterbau {
namespace {

// The window's document as the sections see it: one inspected block, every write counted.
struct HeldBlock {
    Diagram diagram;
    Uuid id;
    int writes = 0;

    // Looks the block up on each call, so changes to the diagram's block list leave no stale
    // pointer here. The id must still be in the diagram, because the result is dereferenced at
    // once.
    const Block& block() const { return *diagram.block(id); }
    Block& block() { return *diagram.block(id); }
    // Both closures capture this, so the HeldBlock must stay in place and outlive the sections
    // using them. The read side passes on a null lookup for a removed block. The write side
    // replaces the whole block and dereferences the lookup, so it may only be called while the
    // block exists.
    BlockBinding binding() {
        return {[this]() -> const Block* { return diagram.block(id); },
                [this](Block changed) {
                    *diagram.block(id) = std::move(changed);
                    ++writes;
                }};
    }
};

HeldBlock held(const testing::DiagramBuilder& builder, const Uuid& id) { return {builder.diagram(), id}; }

QStringList sectionTitles(const ParamSections& sections) {
    QStringList titles;
    for (const QGroupBox* box : sections.findChildren<QGroupBox*>()) titles << box->title();
    return titles;
}

// The row titles of a section, in order; rows without one give "".
QStringList rowTitles(const QGroupBox* box) {
    QStringList titles;
    const auto* form = qobject_cast<const QFormLayout*>(box->layout());
    // The box must be laid out by a QFormLayout, since the cast result is used without a null
    // check.
    for (int row = 0; row < form->rowCount(); ++row) {
        const QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
        const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
        titles << (label ? label->text() : QString());
    }
    return titles;
}

QStringList entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent by
// hand to imitate a pick.
void choose(QComboBox* box, int entry) {
    box->setCurrentIndex(entry);
    emit box->activated(entry);
}

// The text must match the entry exactly, dash included. Callers trigger the result directly, so a
// missing entry ends the test run instead of failing an expectation.
QAction* menuEntry(QToolButton* button, const QString& text) {
    for (QAction* action : button->menu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

TEST(ParamSectionsTest, AWeeklyTimerShowsThreeCamsAndThePulseSwitch) {
    testing::DiagramBuilder builder;
    const Uuid timer = builder.add(BlockKind::weeklyTimer, 1);
    HeldBlock doc = held(builder, timer);
    ParamSections sections(doc.binding(), doc.diagram);
    EXPECT_EQ(sectionTitles(sections), QStringList({"Nocken 1", "Nocken 2", "Nocken 3", ""}));
    const auto boxes = sections.findChildren<QGroupBox*>();
    // Box 1 is the second cam. Its first row has no label, hence the empty title before the two
    // times.
    EXPECT_EQ(rowTitles(boxes.at(1)), QStringList({"", "Ein", "Aus"}));
    EXPECT_EQ(rowTitles(boxes.at(3)), QStringList({"Impulsausgabe"}));
    for (const char* key : {"d1", "d2", "d3"}) EXPECT_TRUE(qobject_cast<DaysPicker*>(sections.field(key))) << key;
    EXPECT_TRUE(sections.field("off3")->findChild<ClockField*>());

    // The chip at index 6 stands for bit 6, and 1 << 6 = 64. Getting exactly 64 also shows that no
    // other day was set before the click.
    sections.field("d2")->findChildren<DayChip*>().at(6)->click();
    sections.field("pulse")->findChild<QCheckBox*>()->click();
    EXPECT_EQ(doc.block().param("d2"), 64);
    EXPECT_EQ(doc.block().params.at("pulse"), 1);
    EXPECT_EQ(doc.writes, 2);
}

TEST(ParamSectionsTest, OtherKindsListOneRowPerParameterInCatalogueOrder) {
    testing::DiagramBuilder builder;
    const Uuid pi = builder.add(BlockKind::piController, 1);
    HeldBlock doc = held(builder, pi);
    ParamSections sections(doc.binding(), doc.diagram);
    ASSERT_EQ(sectionTitles(sections), QStringList({"Parameter"}));
    QStringList expected;
    // The expected titles come from the catalogue itself, so a new or reordered parameter needs no
    // change here.
    for (const ParamSpec& spec : info(BlockKind::piController).params) expected << QString::fromStdString(spec.label);
    EXPECT_EQ(rowTitles(sections.findChild<QGroupBox*>()), expected);
    EXPECT_TRUE(sections.field("KC")->findChild<NumberField*>());
    EXPECT_TRUE(sections.field("TI")->findChild<TimeField*>());

    // A choice drops its fraction toward zero; a number no entry stands for selects none.
    auto* direction = sections.field("Dir")->findChild<QComboBox*>();
    // -0.5 becomes 0 and 1.7 becomes 1, while 2.0 and -1.0 lie just outside the two entries.
    // Converting 1e300 straight to an integer would be undefined behaviour. 1.7 comes last so that
    // the later choice of entry 0 is a real change.
    for (const auto& [stored, entry] : {std::pair{-0.5, 0}, std::pair{2.0, -1}, std::pair{-1.0, -1},
                                        std::pair{1e300, -1}, std::pair{1.7, 1}}) {
        doc.block().params["Dir"] = stored;
        sections.refresh(doc.diagram);
        EXPECT_EQ(direction->currentIndex(), entry) << stored;
    }
    EXPECT_EQ(doc.writes, 0);
    choose(direction, 0);
    EXPECT_EQ(doc.block().params.at("Dir"), 0.0);
}

TEST(ParamSectionsTest, TheRetentiveSwitchStoresOneAndZero) {
    testing::DiagramBuilder builder;
    const Uuid delay = builder.add(BlockKind::onDelay, 1);
    HeldBlock doc = held(builder, delay);
    // Without a stored value the switch must start off, so that the first click gives 1. The
    // second must store an explicit 0, because at() throws if the key is missing.
    doc.block().params.erase("rem");
    ParamSections sections(doc.binding(), doc.diagram);
    auto* rem = sections.field("rem")->findChild<QCheckBox*>();
    rem->click();
    EXPECT_EQ(doc.block().params.at("rem"), 1);
    rem->click();
    EXPECT_EQ(doc.block().params.at("rem"), 0);
}

TEST(ParamSectionsTest, TheBlockPickerListsArithmeticBlocksAndStoresTheirNumbers) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::analogMath, 2);
    builder.add(BlockKind::onDelay, 3);
    builder.add(BlockKind::analogMath, 4);
    const Uuid error = builder.add(BlockKind::mathError, 5);
    HeldBlock doc = held(builder, error);
    doc.block().params["ref"] = 4;
    ParamSections sections(doc.binding(), doc.diagram);
    auto* picker = sections.field("ref")->findChild<QComboBox*>();
    EXPECT_EQ(entries(picker), QStringList({"—", "B002", "B004"}));
    // The stored 4 is a block number, not a list position: the dash is entry 0, B002 entry 1 and
    // B004 entry 2. B003 is left out as an on-delay.
    EXPECT_EQ(picker->currentIndex(), 2);
    choose(picker, 0);
    EXPECT_EQ(doc.block().params.at("ref"), 0.0);

    // A number no entry stands for selects nothing; a new arithmetic block joins the list.
    doc.block().params["ref"] = 7;
    doc.diagram.add(BlockKind::analogMath, 0, 0);
    sections.refresh(doc.diagram);
    EXPECT_EQ(entries(picker), QStringList({"—", "B002", "B004", "B006"}));
    EXPECT_EQ(picker->currentIndex(), -1);
    // The one write is the choice of the dash. Losing the selection on refresh must not store
    // anything over the 7.
    EXPECT_EQ(doc.writes, 1);
}

TEST(ParamSectionsTest, ReferenceCandidatesAreOtherFunctionBlocksButGates) {
    testing::DiagramBuilder builder;
    builder.add(BlockKind::input, 1);
    builder.add(BlockKind::and_, 1);
    const Uuid self = builder.add(BlockKind::onDelay, 2);
    builder.add(BlockKind::analogAmplifier, 3);
    // Shares number 3 with the amplifier, so a flag let through would show up as a second 3 in the
    // result.
    builder.add(BlockKind::flag, 3);
    builder.add(BlockKind::upDownCounter, 4);
    std::vector<std::int64_t> numbers;
    for (const Block* block : ParamSections::candidates(builder.diagram(), self)) numbers.push_back(block->number);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 4}));

    // Only terminals and gates besides it: no link menu.
    testing::DiagramBuilder plain;
    plain.add(BlockKind::input, 1);
    plain.add(BlockKind::or_, 1);
    const Uuid lone = plain.add(BlockKind::onDelay, 2);
    HeldBlock doc = held(plain, lone);
    ParamSections sections(doc.binding(), doc.diagram);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false
    // regardless, as the sections are never shown on screen.
    EXPECT_TRUE(sections.referenceButton("T")->isHidden());
}

TEST(ParamSectionsTest, AReferenceReplacesTheEditorUntilReleased) {
    testing::DiagramBuilder builder;
    const Uuid self = builder.add(BlockKind::onDelay, 2);
    builder.add(BlockKind::analogAmplifier, 3);
    HeldBlock doc = held(builder, self);
    doc.block().params["T"] = 12;
    ParamSections sections(doc.binding(), doc.diagram);
    auto* editor = sections.field("T")->findChild<TimeField*>();
    // Moves the unit off 0, so the check after the release would notice an editor that merely kept
    // its old unit.
    emit editor->unitBox()->activated(1);  // shown in minutes for now
    QToolButton* link = sections.referenceButton("T");
    ASSERT_FALSE(link->isHidden());
    EXPECT_EQ(link->toolTip(), "Parameter auf den Istwert eines anderen Blocks referenzieren");
    EXPECT_FALSE(link->property("linked").toBool());

    menuEntry(link, "B003 – Analogverstärker")->trigger();
    EXPECT_EQ(doc.block().refs.at("T"), 3);
    // Linking leaves the fixed value stored beside the reference, which is what lets the release
    // bring 12 back.
    EXPECT_EQ(doc.block().params.at("T"), 12);
    EXPECT_TRUE(sections.field("T")->findChild<TimeField*>()->isHidden());
    EXPECT_FALSE(sections.referenceLabel("T")->isHidden());
    EXPECT_EQ(sections.referenceLabel("T")->text(), "→ B003 (Istwert)");
    EXPECT_TRUE(link->property("linked").toBool());

    menuEntry(link, "Fester Wert")->trigger();
    EXPECT_TRUE(doc.block().refs.empty());
    EXPECT_FALSE(editor->isHidden());
    // Shown anew, the editor chooses its unit from the value again.
    EXPECT_EQ(editor->unit(), 0);
    EXPECT_EQ(editor->lineEdit()->text(), fields::durationText(12, 0, QLocale()));
    // One write for linking and one for releasing; switching the unit is display only and adds
    // none.
    EXPECT_EQ(doc.writes, 2);

    // A reference set from outside to a block that no longer exists still shows, and with no
    // candidate left there is no menu.
    doc.block().refs["T"] = 9;
    // Removes the amplifier, the block added last, and leaves the inspected one in place.
    doc.diagram.blocks.pop_back();
    sections.refresh(doc.diagram);
    EXPECT_EQ(sections.referenceLabel("T")->text(), "→ B009 (Istwert)");
    EXPECT_TRUE(link->isHidden());
    EXPECT_EQ(doc.writes, 2);
}

TEST(ParamSectionsTest, ReferenceTextsOfOddNumbersStayDefined) {
    EXPECT_EQ(ParamSections::referenceText(3), "→ B003 (Istwert)");
    EXPECT_EQ(ParamSections::referenceText(1234), "→ B1234 (Istwert)");
    // The sign counts towards the three-character width, so -7 is padded to -07. The smallest
    // 64-bit value below has no positive counterpart, so negating it to format the digits would
    // overflow.
    EXPECT_EQ(ParamSections::referenceText(-7), "→ B-07 (Istwert)");
    EXPECT_EQ(ParamSections::referenceText(std::numeric_limits<std::int64_t>::min()),
              "→ B-9223372036854775808 (Istwert)");
}

TEST(ParamSectionsTest, AKindWithoutParametersShowsNothing) {
    testing::DiagramBuilder builder;
    const Uuid gate = builder.add(BlockKind::and_, 1);
    HeldBlock doc = held(builder, gate);
    ParamSections sections(doc.binding(), doc.diagram);
    EXPECT_TRUE(sections.findChildren<QGroupBox*>().isEmpty());
}

TEST(ParamSectionsTest, ShowingAHostileBlockWritesNothing) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (BlockKind kind : allBlockKinds()) {
        testing::DiagramBuilder builder;
        builder.add(BlockKind::analogMath, 1);
        const Uuid id = builder.add(kind, 2);
        HeldBlock doc = held(builder, id);
        const double values[] = {nan, 1e300, -inf, inf, -1e300};
        std::size_t next = 0;
        for (const ParamSpec& spec : info(kind).params) {
            // The five values are dealt out in turn, and a sixth parameter starts again at nan.
            doc.block().params[spec.key] = values[next++ % std::size(values)];
            doc.block().refs[spec.key] = -5;
        }
        doc.block().params["Dir"] = 1e300;
        ParamSections sections(doc.binding(), doc.diagram);
        sections.refresh(doc.diagram);
        // With references set, the labels stand in for the editors. Clearing them makes the
        // editors show the extreme numbers, and one that stored back a clamped value would raise
        // the count.
        doc.block().refs.clear();
        sections.refresh(doc.diagram);
        EXPECT_EQ(doc.writes, 0) << rawValue(kind);
    }
}

TEST(ParamSectionsTest, AGoneBlockIsNeitherShownNorWritten) {
    testing::DiagramBuilder builder;
    const Uuid delay = builder.add(BlockKind::onDelay, 1);
    HeldBlock doc = held(builder, delay);
    ParamSections sections(doc.binding(), doc.diagram);
    doc.diagram.blocks.clear();
    sections.refresh(doc.diagram);
    // The binding and the switch are used after the block has gone. A write must stop before it
    // reaches HeldBlock's setter, which would dereference null, and a read falls back to 0.
    sections.binding("T").set(5);
    sections.toggle("rem").set(true);
    EXPECT_EQ(doc.writes, 0);
    EXPECT_EQ(sections.binding("T").get(), 0);
}

TEST(ParamSectionsTest, ClosingWhileTypingCommitsTheTextFirst) {
    testing::DiagramBuilder builder;
    const Uuid delay = builder.add(BlockKind::onDelay, 1);
    // Declared before the window, so it is destroyed after it and the binding stays valid
    // throughout.
    HeldBlock doc = held(builder, delay);
    QWidget window;
    new QVBoxLayout(&window);
    auto* sections = new ParamSections(doc.binding(), doc.diagram, &window);
    window.layout()->addWidget(sections);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus takes effect only in an active window, and the case depends on the field
    // having it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* edit = sections->field("T")->findChild<TimeField*>()->lineEdit();
    edit->setFocus();
    // Makes the typed 7 replace the shown text instead of being inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, "7");
    // An outside change elsewhere keeps the text being typed.
    sections->refresh(doc.diagram);
    EXPECT_EQ(edit->text(), "7");
    // The pending text must be stored during destruction, and exactly once. Deleting the child
    // also detaches it from the window, which therefore does not delete it again.
    delete sections;
    EXPECT_EQ(doc.block().params.at("T"), 7);
    EXPECT_EQ(doc.writes, 1);
}

}  // namespace
}  // namespace gatterbau
