// Copying and pasting blocks with their wires through the clipboard text.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include "editor/editor_model.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

// B001 -> B002, I1 -> B001, and an unselected Q1 fed by B002.
struct ClipboardTest : ::testing::Test {
    // Members are initialised in the order of their declaration, so the builder has to stay above
    // the ids that its add calls return. That order also fixes the indices the tests use:
    // source.blocks holds I1, B001, B002 and Q1 at 0 to 3.
    DiagramBuilder b;
    Uuid i1 = b.add(BlockKind::input, 1, 0, 0);
    Uuid b1 = b.add(BlockKind::and_, 1, 80, 0);
    Uuid b2 = b.add(BlockKind::onDelay, 2, 160, 0);
    Uuid q1 = b.add(BlockKind::output, 1, 260, 0);
    ClipboardTest() {
        // The wires get the indices 0 to 2 in this order; only the last one touches Q1.
        b.wire(i1, 0, b1, 0).wire(b1, 0, b2, 0).wire(b2, 0, q1, 0);
        source = b.diagram();
        source.blocks[2].comment = "Lampe";
    }
    Diagram source;

    // Copies through a model of its own and picks the result up from the static lastClip, which
    // outlives that model. The clip is returned by value, so a test can alter it or copy again
    // without disturbing it.
    EditorModel::Clip copied(std::set<Uuid> selection) {
        EditorModel model;
        model.setSelection(std::move(selection));
        EXPECT_TRUE(model.copy(source));
        return *EditorModel::lastClip;
    }
};

std::string textOf(const QMimeData& data) { return data.text().toStdString(); }

TEST_F(ClipboardTest, CopyTakesSelectedBlocksAndTheWiresBetweenThem) {
    EditorModel model;
    // The selection is a set sorted by id, yet the clip must list the blocks in document order.
    // The wire from B002 to Q1 stays out because Q1 is not selected.
    model.setSelection({b1, b2, i1});
    const auto data = model.copy(source);
    ASSERT_TRUE(data);
    ASSERT_TRUE(EditorModel::lastClip);
    const EditorModel::Clip& clip = *EditorModel::lastClip;
    EXPECT_EQ(clip.blocks, (std::vector<Block>{source.blocks[0], source.blocks[1], source.blocks[2]}));
    EXPECT_EQ(clip.wires, (std::vector<Wire>{source.wires[0], source.wires[1]}));

    const std::string text = textOf(*data);
    // The clipboard text is a fixed prefix followed by JSON, all on one line; decoding it must
    // give back equal blocks and wires.
    EXPECT_TRUE(text.starts_with("gatterbau-clip:{\"blocks\":[{"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto decoded = EditorModel::decodeClip(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->blocks, clip.blocks);
    EXPECT_EQ(decoded->wires, clip.wires);
}

TEST_F(ClipboardTest, CopyWithoutSelectionOrWithAnUnwritableNumberLeavesTheLastClip) {
    // Puts a known clip with Q1 in place first, so that the check at the end can tell whether one
    // of the three refused copies replaced it.
    copied({q1});
    EditorModel model;
    EXPECT_FALSE(model.copy(source));
    // An id that no block of the diagram has counts like an empty selection.
    model.setSelection({Uuid::random()});
    EXPECT_FALSE(model.copy(source));
    Diagram broken = source;
    // JSON has no notation for NaN, so the copy is refused as a whole instead of producing text
    // that could not be read back.
    broken.blocks[0].x = std::numeric_limits<double>::quiet_NaN();
    model.setSelection({i1});
    EXPECT_FALSE(model.copy(broken));
    ASSERT_TRUE(EditorModel::lastClip);
    EXPECT_EQ(EditorModel::lastClip->blocks.at(0).id, q1);
}

TEST_F(ClipboardTest, PasteRenumbersFunctionBlocksOffsetsAndSelectsTheCopies) {
    const EditorModel::Clip clip = copied({i1, b1, b2});
    DiagramBuilder target;
    // The target already uses I1 and B005, so the paste meets a taken terminal number and a
    // highest function block number of 5.
    target.add(BlockKind::input, 1);
    target.add(BlockKind::or_, 5, 400, 400);
    const Uuid existingWireEnd = target.add(BlockKind::output, 1);
    target.wire(target.diagram().blocks[1].id, 0, existingWireEnd, 0);
    Diagram diagram = target.diagram();

    EditorModel model;
    model.paste(clip, diagram, 32);
    ASSERT_EQ(diagram.blocks.size(), 6u);
    // Existing blocks keep their place and content; the copies are appended in clip order, which
    // is why they are looked up at 3 to 5.
    EXPECT_EQ(std::vector<Block>(diagram.blocks.begin(), diagram.blocks.begin() + 3), target.diagram().blocks);
    const Block& pastedI1 = diagram.blocks[3];
    const Block& pastedB1 = diagram.blocks[4];
    const Block& pastedB2 = diagram.blocks[5];
    EXPECT_EQ(pastedI1.label(), "I1");  // terminals keep their number, even a taken one
    // Numbering goes on after the highest number in use, 5, and does not fill the free numbers 1
    // to 4: B001 and B002 become B006 and B007.
    EXPECT_EQ(pastedB1.label(), "B006");
    EXPECT_EQ(pastedB2.label(), "B007");
    // The offset of 32 is added to both coordinates, taking B001 from (80, 0) to (112, 32).
    EXPECT_EQ(pastedB1.x, 112);
    EXPECT_EQ(pastedB1.y, 32);
    EXPECT_EQ(pastedB2.comment, "Lampe");
    EXPECT_EQ(pastedB2.params, clip.blocks[2].params);
    // Six distinct ids for six blocks rule out a clash between old and new ones; the loop after it
    // checks that the ids from the clip were not reused.
    std::set<Uuid> ids;
    for (const Block& block : diagram.blocks) ids.insert(block.id);
    EXPECT_EQ(ids.size(), 6u);
    for (const Uuid& old : {i1, b1, b2}) EXPECT_FALSE(ids.contains(old));
    EXPECT_EQ(model.selection(), (std::set<Uuid>{pastedI1.id, pastedB1.id, pastedB2.id}));

    ASSERT_EQ(diagram.wires.size(), 3u);
    EXPECT_EQ(diagram.wires[0], target.diagram().wires[0]);
    // The wire ends must point at the new block ids with their pins unchanged. Wires left on the
    // clip's ids would lead to blocks this diagram does not have.
    EXPECT_EQ(diagram.wires[1].from, PinRef(pastedI1.id, 0));
    EXPECT_EQ(diagram.wires[1].to, PinRef(pastedB1.id, 0));
    EXPECT_EQ(diagram.wires[2].from, PinRef(pastedB1.id, 0));
    EXPECT_EQ(diagram.wires[2].to, PinRef(pastedB2.id, 0));
    EXPECT_NE(diagram.wires[1].id, clip.wires[0].id);

    // A second paste is another copy with further numbers; it moves the blocks, so the first
    // copy's id is kept by value.
    const Uuid firstB1 = pastedB1.id;
    model.paste(clip, diagram, 32);
    // The second paste adds three blocks and two wires. Its copy of I1 sits at index 6, so the
    // function blocks are at 7 and 8 and count on from B007.
    ASSERT_EQ(diagram.blocks.size(), 9u);
    EXPECT_EQ(diagram.blocks[7].label(), "B008");
    EXPECT_EQ(diagram.blocks[8].label(), "B009");
    EXPECT_NE(diagram.blocks[7].id, firstB1);
    EXPECT_EQ(diagram.wires.size(), 5u);
}

// A clip is whatever text some program put on the clipboard: what the document cannot hold is
// left out, the rest is pasted.
TEST_F(ClipboardTest, PasteLeavesOutWhatTheDocumentCannotHold) {
    EditorModel::Clip clip = copied({i1, b1, b2});
    const Uuid outside = Uuid::random();
    clip.wires = {
        Wire(PinRef(outside, 0), PinRef(b1, 1)),  // from a block not in the clip
        Wire(PinRef(i1, 1), PinRef(b1, 1)),       // a terminal has one output
        Wire(PinRef(i1, 0), PinRef(b1, 4)),       // an AND has four inputs
        Wire(PinRef(i1, 0), PinRef(b1, -1)),
        Wire(PinRef(i1, 0), PinRef(b1, 2)),
        Wire(PinRef(b2, 0), PinRef(b1, 2)),       // that input is wired already
        Wire(PinRef(i1, 0), PinRef(b2, 0)),
    };
    clip.blocks[1].x = std::numeric_limits<double>::infinity();  // B001 goes, and its wires
    Diagram diagram;
    EditorModel model;
    model.paste(clip, diagram, 32);
    // I1 and the former B002 remain. The diagram was empty, so the latter is numbered from 1 and
    // the block left out uses up no number.
    ASSERT_EQ(diagram.blocks.size(), 2u);
    EXPECT_EQ(diagram.blocks[1].label(), "B001");
    // Six of the seven wires have an end on B001, which is gone; only the one from I1 to B002 has
    // both ends pasted.
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].from, PinRef(diagram.blocks[0].id, 0));
    EXPECT_EQ(diagram.wires[0].to, PinRef(diagram.blocks[1].id, 0));

    clip.blocks[0].x = 1e308;  // moved by the offset it still is finite
    // The position is judged after the offset is added: 1e308 + 1e300 still fits a double, but the
    // largest double plus 1e300 overflows to infinity, so B002 is dropped and I1 alone is pasted.
    clip.blocks[2].y = std::numeric_limits<double>::max();
    Diagram second;
    model.paste(clip, second, 1e300);
    ASSERT_EQ(second.blocks.size(), 1u);
    EXPECT_EQ(second.blocks[0].kind, BlockKind::input);

    // The model still holds the selection from the paste before, so this also shows that pasting
    // an empty clip clears the selection while the diagram stays as it was.
    Diagram empty;
    model.paste(EditorModel::Clip{}, empty, 32);
    EXPECT_EQ(empty, Diagram());
    EXPECT_TRUE(model.selection().empty());
}

// Pasted wires follow the same rules as drawn ones: a crafted clip, or a copy out of a
// hand-edited document, brings no wire that no gesture could draw.
TEST_F(ClipboardTest, PasteDropsWiresTheWiringRulesForbid) {
    DiagramBuilder edited;
    const Uuid ai = edited.add(BlockKind::analogInput, 1);
    const Uuid gate = edited.add(BlockKind::and_, 1);
    const Uuid aq = edited.add(BlockKind::analogOutput, 1);
    edited.wire(ai, 0, gate, 0)    // analog into digital
        .wire(gate, 0, gate, 1)    // a block into itself
        .wire(ai, 0, aq, 0);       // allowed
    // copied() reads from source, so the fixture's diagram is replaced before the call.
    source = edited.diagram();
    const EditorModel::Clip clip = copied({ai, gate, aq});
    // Copying takes over all three wires unchecked; the wiring rules are applied by paste.
    ASSERT_EQ(clip.wires.size(), 3u);
    Diagram diagram;
    EditorModel model;
    model.paste(clip, diagram, 0);
    ASSERT_EQ(diagram.blocks.size(), 3u);
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].from, PinRef(diagram.blocks[0].id, 0));
    EXPECT_EQ(diagram.wires[0].to, PinRef(diagram.blocks[2].id, 0));

    // Two blocks sharing an id: a wire between them would land on one pasted block.
    EditorModel::Clip twins = copied({ai, gate});
    // Index 1 is the gate, so the clip now holds the analog input and the gate twice.
    twins.blocks.push_back(twins.blocks[1]);
    twins.wires = {Wire(PinRef(gate, 0), PinRef(gate, 0))};
    Diagram second;
    model.paste(twins, second, 0);
    EXPECT_TRUE(second.wires.empty());
}

// A document may repeat an id; every block is pasted anyway, and its wires go to the last copy.
TEST_F(ClipboardTest, PasteKeepsBlocksThatShareAnId) {
    EditorModel::Clip clip = copied({i1, b1});
    clip.blocks.push_back(clip.blocks[1]);
    // The differing x makes the twin a block of its own at another place, and being last it is the
    // one the wire from I1 must reach.
    clip.blocks.back().x = 500;
    Diagram diagram;
    EditorModel model;
    model.paste(clip, diagram, 0);
    ASSERT_EQ(diagram.blocks.size(), 3u);
    EXPECT_NE(diagram.blocks[1].id, diagram.blocks[2].id);
    ASSERT_EQ(diagram.wires.size(), 1u);
    EXPECT_EQ(diagram.wires[0].to.block, diagram.blocks[2].id);
}

TEST(ClipboardText, WhatIsNotAWholeClipGivesNone) {
    // The prefix must match exactly from the first character, the JSON must be complete with
    // nothing after it, and both keys must hold arrays whose entries can be read. One bad entry
    // rejects the whole text, and so does a number too large for a double, even under a key that
    // is otherwise ignored.
    const char* const texts[] = {
        "",
        "hello",
        "gatterbau-clip:",
        " gatterbau-clip:{\"blocks\":[],\"wires\":[]}",
        "Gatterbau-clip:{\"blocks\":[],\"wires\":[]}",
        "gatterbau-clip:{\"blocks\":[],\"wires\":[]",
        "gatterbau-clip:[]",
        "gatterbau-clip:{\"blocks\":[]}",
        "gatterbau-clip:{\"wires\":[]}",
        "gatterbau-clip:{\"blocks\":{},\"wires\":[]}",
        "gatterbau-clip:{\"blocks\":[],\"wires\":null}",
        "gatterbau-clip:{\"blocks\":[{\"kind\":\"input\"}],\"wires\":[]}",
        "gatterbau-clip:{\"blocks\":[],\"wires\":[{}]}",
        "gatterbau-clip:{\"blocks\":[],\"wires\":[]} trailing",
        "gatterbau-clip:{\"blocks\":[],\"wires\":[],\"x\":1e999}",
    };
    for (const char* text : texts) EXPECT_FALSE(EditorModel::decodeClip(text)) << text;

    // The counterpart to the refusals above: the order of the keys does not matter, unknown keys
    // are skipped, and two empty arrays are a valid clip.
    const auto empty = EditorModel::decodeClip("gatterbau-clip:{\"wires\":[],\"blocks\":[],\"other\":1}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->blocks.empty() && empty->wires.empty());
}

TEST_F(ClipboardTest, ReadingHandsTheDecodedClipOverLaterOnTheMainThread) {
    const EditorModel::Clip clip = copied({b1, b2});
    // called tells whether the callback runs at all, hasClip whether it receives a clip. Foreign
    // text or an image still brings a call, with an empty optional; data without any format, or a
    // null pointer, brings none.
    struct Case {
        std::unique_ptr<QMimeData> data;
        bool called;
        bool hasClip;
    };
    auto withText = [](const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    };
    auto withoutText = std::make_unique<QMimeData>();
    withoutText->setData("image/png", QByteArray("\x89PNG", 4));
    Case cases[] = {
        {withText(QString::fromStdString(*EditorModel::clipText(clip))), true, true},
        {withText("B001"), true, false},
        {std::move(withoutText), true, false},
        {std::make_unique<QMimeData>(), false, false},
        {nullptr, false, false},
    };
    // By reference, because the unique_ptr in each case cannot be copied.
    for (Case& c : cases) {
        QObject context;
        int calls = 0;
        std::optional<EditorModel::Clip> got;
        // The callback's parameter hides the outer clip only inside the lambda; the comparison
        // further down uses the copied one.
        EditorModel::readClipboard(c.data.get(), &context, [&](std::optional<EditorModel::Clip> clip) {
            ++calls;
            got = std::move(clip);
        });
        // The callback must not run inside readClipboard itself; it arrives once the event loop
        // turns. The lambda refers to locals of this iteration, so the events are processed before
        // they go out of scope.
        EXPECT_EQ(calls, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.called ? 1 : 0);
        EXPECT_EQ(got.has_value(), c.hasClip);
        if (got) {
            EXPECT_EQ(got->blocks, clip.blocks);
        }
    }

    // A window closed before the clip arrives gets nothing.
    int calls = 0;
    {
        // The text is a valid clip and would bring a call, but the context is destroyed at the
        // closing brace, before any event is processed, and the pending call goes with it.
        QObject context;
        const auto data = withText("gatterbau-clip:{\"blocks\":[],\"wires\":[]}");
        EditorModel::readClipboard(data.get(), &context, [&](auto) { ++calls; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(ClipboardTest, TheSystemClipboardCarriesACopyIntoAnotherModel) {
    EditorModel copier;
    copier.setSelection({b1, b2});
    // The clipboard takes ownership of the mime data, hence the release().
    QGuiApplication::clipboard()->setMimeData(copier.copy(source).release());

    EditorModel target;
    Diagram pasted;
    QObject context;
    // This overload takes no mime data and reads the system clipboard.
    EditorModel::readClipboard(&context, [&](std::optional<EditorModel::Clip> clip) {
        if (clip) target.paste(*clip, pasted, 32);
    });
    // qWaitFor keeps the event loop running until the blocks appear, for at most 1000 ms; a plain
    // check here would come before the callback.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pasted.blocks.empty(); }, 1000));
    ASSERT_EQ(pasted.blocks.size(), 2u);
    EXPECT_EQ(pasted.wires.size(), 1u);
    EXPECT_EQ(target.selection().size(), 2u);
}

}  // namespace
}  // namespace gatterbau
