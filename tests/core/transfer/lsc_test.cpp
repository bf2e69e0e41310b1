/*
 * Builds small Java object graphs by hand and checks that project files load, save and reject bad
 * input as expected, and that the graph helpers read and change them correctly. Classes creates
 * the class descriptions in one graph, and its makeVector and makeBlock produce the instances the
 * tests link together. The Project fixture wires these into a minimal drawing for the load, save
 * and resource tests, while GraphTools offers a bare graph for copying, visiting, moving and
 * vector or hash table access. Objects linked to each other come from the same graph, so a fixture
 * sets up its graph before the Classes that refer to it.
 */
#include <gtest/gtest.h>

#include "core/transfer/stream_fixtures.hpp"
#include "transfer/java_stream.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_graph.hpp"

namespace gatterbau::lsc {
namespace {

using java_serial::Block;
using java_serial::Bytes;
using java_serial::ClassDesc;
using java_serial::Content;
using java_serial::JArray;
using testing::FieldSpec;
using testing::makeClass;
using testing::makeInstance;
using testing::StreamBytes;

// The Java classes a project is built from, made in one graph.
struct Classes {
    // Must stay the first member: the initializers below run in declaration order and all use g.
    Graph& g;
    ClassDesc* objects = makeClass(g, "[Ljava.lang.Object;");
    ClassDesc* intArray = makeClass(g, "[I");
    ClassDesc* byteArray = makeClass(g, "[B");
    ClassDesc* vector = makeClass(g, "java.util.Vector",
                                  {{'I', "capacityIncrement"}, {'I', "elementCount"},
                                   {'[', "elementData", "[Ljava/lang/Object;"}},
                                  nullptr, 0x03);
    ClassDesc* rectangle = makeClass(g, "java.awt.Rectangle", {{'I', "height"}, {'I', "width"}, {'I', "x"}, {'I', "y"}});
    ClassDesc* connector = makeClass(g, "pkg.Connector",
                                     {{'L', "fNextConnectors", "Ljava/util/Vector;"},
                                      {'L', "fPreviousConnector", "Lpkg/Connector;"}, {'L', "other", "Ljava/lang/Object;"}});
    ClassDesc* block = makeClass(g, "pkg.model.block.Block",
                                 {{'I', "fBlockNumber"}, {'L', "fBlockNumberPrefix", "Ljava/lang/String;"}});
    ClassDesc* wiring = makeClass(g, "pkg.WiringDiagram",
                                  {{'L', "fBlockVector", "Ljava/util/Vector;"}, {'L', "fBlockResource", "Ljava/util/Vector;"},
                                   {'L', "fHardware", "Ljava/lang/Object;"}});
    ClassDesc* drawing = makeClass(g, "pkg.LogoDrawing",
                                   {{'L', "fFigures", "Ljava/util/Vector;"}, {'L', "fWiringDiagram", "Lpkg/WiringDiagram;"}});
    ClassDesc* figure = makeClass(g, "pkg.Figure", {{'I', "fOriginX"}, {'J', "fOriginX100"}, {'L', "box", "Ljava/lang/Object;"}});

    // Builds a vector the way Java keeps it, with a backing array that may be longer than the used
    // part. Three items with the default length give ten slots, the last seven null, and an
    // elementCount of 3; twelve items give twelve slots, since the array never gets shorter than
    // the items.
    Instance* makeVector(std::vector<Value> items, std::size_t length = 10) {
        Instance* v = makeInstance(g, vector);
        JArray* data = g.array(objects);
        // Taken before the move below, because items no longer has a dependable size afterwards.
        const std::size_t count = items.size();
        data->elements = std::move(items);
        data->elements.resize(std::max(length, count));
        v->set("elementData", Value(data));
        v->set("elementCount", Value::ofInt(static_cast<std::int32_t>(count)));
        return v;
    }
    // A null prefix leaves fBlockNumberPrefix unset, which gives a block that belongs to no
    // prefix.
    Instance* makeBlock(const char* prefix, std::int32_t number) {
        Instance* b = makeInstance(g, block);
        b->set("fBlockNumber", Value::ofInt(number));
        if (prefix) b->set("fBlockNumberPrefix", Value(g.string(prefix)));
        return b;
    }
};

std::vector<Value> ints(std::initializer_list<int> values) {
    std::vector<Value> out;
    for (int v : values) out.push_back(Value::ofInt(v));
    return out;
}

// A value without an integer turns into -999, so a wrong kind shows up as a mismatch in the
// comparison instead of throwing.
std::vector<std::int64_t> asInts(const std::vector<Value>& values) {
    std::vector<std::int64_t> out;
    for (const auto& v : values) out.push_back(v.asInt().value_or(-999));
    return out;
}

// Turns the outcome of loading into text, so that one table can cover both exception types. The
// prefix keeps errors of the stream parser apart from those of the project format; an exception of
// another type escapes and fails the test.
std::string loadError(const Bytes& bytes) {
    try {
        laden(bytes);
    } catch (const FormatFehler& e) {
        return e.description;
    } catch (const java_serial::ParseError& e) {
        return "ParseError: " + e.description;
    }
    return "ok";
}

// A block data record: tag 0x77, length 0x10, then four big-endian 32-bit numbers, which make up
// the 16 bytes. They are the two version parts 8 and 3, the zoom and the number of figures.
Bytes headerBlock(std::uint32_t zoom = 100, std::uint32_t figures = 0) {
    return StreamBytes().raw({0x77, 0x10}).be(8, 4).be(3, 4).be(zoom, 4).be(figures, 4);
}

TEST(LscDatei, RefusesWhatIsNoPlainProject) {
    // A string record whose length 0x1000 puts 0x10 in the sixth byte of the stream, the same
    // value a plain header block has there. The input thus gets past the first look at the bytes
    // and fails later, for want of a header block.
    Bytes longString = StreamBytes().raw({0x74, 0x10, 0x00});
    longString.resize(longString.size() + 4096, 'x');
    // The drawing is followed by another object here. This is refused like a file without a
    // drawing, so the drawing has to be the last object.
    const StreamBytes drawingFirst = StreamBytes(headerBlock())
                                         .raw({0x73}).desc("pkg.LogoDrawing").raw({0x70})
                                         .raw({0x73}).desc("pkg.Figure").raw({0x70});
    // The first case has the right six bytes but ends there, which is too short to be accepted.
    // The second has a wrong stream magic, and the third differs from a plain file in the block
    // length 0x20. In the sixth, the reset tag 0x79 is read first, so the parser stumbles over the
    // 0x10 at offset 5.
    const struct {
        Bytes bytes;
        std::string error;
    } cases[] = {
        {{0xAC, 0xED, 0x00, 0x05, 0x77, 0x10}, "Keine LOGO!Soft-Datei"},
        {{0xCA, 0xFE, 0x00, 0x05, 0x77, 0x10, 0x00}, "Keine LOGO!Soft-Datei"},
        {{0xAC, 0xED, 0x00, 0x05, 0x77, 0x20, 0x00}, "Verschlüsselte LOGO!Soft-Datei (ab V8.3) – nicht lesbar"},
        {headerBlock(), "Zeichnung fehlt"},
        {longString, "Dateikopf fehlt"},
        {{0xAC, 0xED, 0x00, 0x05, 0x79, 0x10, 0x00}, "ParseError: Unbekannter Typcode 0x10 bei 5"},
        {drawingFirst, "Zeichnung fehlt"},
    };
    for (const auto& c : cases) EXPECT_EQ(loadError(c.bytes), c.error);
}

// A small project: two figures, a drawing with its figure vector and wiring diagram.
struct Project : ::testing::Test {
    // Has to come before c and wiring, whose initializers use its graph.
    Datei datei;
    Classes c{*datei.graph};
    Instance* wiring = makeInstance(*datei.graph, c.wiring);

    Project() {
        datei.zeichnung = makeInstance(*datei.graph, c.drawing);
        datei.zeichnung->set("fFigures", Value(c.makeVector({})));
        datei.zeichnung->set("fWiringDiagram", Value(wiring));
        wiring->set("fBlockVector", Value(c.makeVector({})));
        datei.version = {8, 3};
        // The largest unsigned 32-bit number, which would come back changed if the zoom were
        // treated as signed on the way.
        datei.zoom = 0xFFFFFFFF;
    }
};

TEST_F(Project, SavesAndLoadsBack) {
    datei.figuren = {makeInstance(*datei.graph, c.figure), makeInstance(*datei.graph, c.figure)};
    const Bytes bytes = speichern(datei);
    // Skips the four bytes of stream magic and version, then compares the whole 18-byte header
    // record: tag, length, version 8 and 3, zoom, and the figure count 2 taken from the list.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 22),
              (Bytes{0x77, 0x10, 0, 0, 0, 8, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}));
    const Datei again = laden(bytes);
    EXPECT_EQ(again.version, (std::pair<std::uint32_t, std::uint32_t>{8, 3}));
    EXPECT_EQ(again.zoom, 4294967295u);
    ASSERT_EQ(again.figuren.size(), 2u);
    EXPECT_EQ(again.zeichnung->className(), "pkg.LogoDrawing");
    // The figure vector refers back to the top-level figures.
    const auto inVector = elements(again.zeichnung->get("fFigures"));
    // The fixture left fFigures empty, so these two entries come from the top-level list and not
    // from the vector set up before.
    ASSERT_EQ(inVector.size(), 2u);
    EXPECT_EQ(inVector[1].instance(), again.figuren[1]);
    EXPECT_EQ(again.schaltprogramm()->className(), "pkg.WiringDiagram");
    EXPECT_EQ(again.hardware(), nullptr);
}

TEST_F(Project, DropsTopLevelItemsThatAreNoObjects) {
    Instance* figure = makeInstance(*datei.graph, c.figure);
    // The zero-filled header announces no figures, yet one is loaded below: the objects found
    // decide, not the count. The string, the null and the extra block between the figure and the
    // drawing are skipped.
    const std::vector<Content> items = {Block{Bytes(16)}, Value(figure), Value(datei.graph->string("s")), Value(),
                                        Block{Bytes{1}}, Value(datei.zeichnung)};
    Datei loaded = laden(java_serial::write(items));
    EXPECT_EQ(loaded.figuren.size(), 1u);
    loaded.figuren.clear();
    const Datei empty = laden(speichern(loaded));
    EXPECT_TRUE(empty.figuren.empty());
    // Clearing the list must also empty the vector inside the drawing, or the removed figure would
    // stay in the saved file through that reference.
    const auto vector = empty.zeichnung->get("fFigures")->instance();
    EXPECT_EQ(vector->get("elementCount")->asInt(), 0);
}

TEST_F(Project, MarksUsedBlockNumbersPerPrefix) {
    // Slot 0 holds null and slot 1 an empty int array. One array has to be present for missing
    // ones to be created; ResourcesWithoutAnyArrayStayUnchanged shows the case with none.
    const Value resources(c.makeVector({Value(), Value(datei.graph->array(c.intArray))}));
    wiring->set("fBlockResource", resources);
    // Block number n is marked with a 2 at index n - 1, in the array of its prefix. Of the B
    // blocks, 1 and 3 count, while 0, -2 and 401 lie outside the 400 places. The unknown prefix Z
    // and the missing prefix are ignored.
    setElements(wiring->get("fBlockVector"),
                {Value(c.makeBlock("B", 1)), Value(c.makeBlock("B", 3)), Value(c.makeBlock("B", 0)),
                 Value(c.makeBlock("B", -2)), Value(c.makeBlock("B", 401)), Value(c.makeBlock("Q", 2)),
                 Value(c.makeBlock("Z", 5)), Value(c.makeBlock(nullptr, 7))});
    updateResources(datei);
    const auto list = elements(resources);
    // The two-entry list has been extended to 24 slots.
    ASSERT_EQ(list.size(), 24u);
    const auto b = asInts(list[0].array()->elements);
    ASSERT_EQ(b.size(), 400u);
    EXPECT_EQ(std::count(b.begin(), b.end(), 2), 2);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(list[1].array()->elements.size(), 0u);  // an unlisted slot stays as it was
    // Slot 7 belongs to Q and gets 20 places; Q 2 sets index 1.
    EXPECT_EQ(asInts(list[7].array()->elements), asInts(ints({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(list[6].isNull());  // no array and nothing used
}

TEST_F(Project, ResourceArraysKeepTheirLengthAndElementType) {
    JArray* blocks = datei.graph->array(c.intArray);
    // Longer than the 400 places a new array gets, so B 450 fits here at index 449. The old marks
    // must be cleared first, which leaves exactly one 2.
    blocks->elements = std::vector<Value>(500, Value::ofInt(2));  // stale marks
    JArray* inputs = datei.graph->array(c.byteArray);
    // Shorter than the 24 places needed for I, so this array is extended. Its new contents must
    // remain bytes, as the stream writes array elements in the type the array class declares.
    inputs->elements = {Value::ofByte(2), Value::ofByte(2)};
    JArray* strange = datei.graph->array(c.objects);  // cannot hold ints: left alone
    strange->elements = {Value(datei.graph->string("x"))};
    std::vector<Value> list(24);
    list[0] = Value(blocks);
    list[6] = Value(inputs);
    list[7] = Value(strange);
    const Value resources(c.makeVector(list));
    wiring->set("fBlockResource", resources);
    setElements(wiring->get("fBlockVector"), {Value(c.makeBlock("B", 450)), Value(c.makeBlock("I", 2)),
                                              Value(c.makeBlock("Q", 1))});
    updateResources(datei);

    const auto after = elements(resources);
    ASSERT_EQ(after[0].array(), blocks);  // changed in place
    const auto b = asInts(blocks->elements);
    ASSERT_EQ(b.size(), 500u);
    EXPECT_EQ(std::count(b.begin(), b.end(), 2), 1);
    EXPECT_EQ(b[449], 2);
    ASSERT_EQ(inputs->elements.size(), 24u);
    EXPECT_EQ(inputs->elements[1].kind(), Value::Kind::byte_);
    EXPECT_EQ(asInts(inputs->elements)[1], 2);
    EXPECT_EQ(asInts(inputs->elements)[0], 0);
    EXPECT_EQ(strange->elements.size(), 1u);
    // The project still saves in a form that reads back.
    datei.figuren = {};
    EXPECT_NO_THROW(laden(speichern(datei)));
}

TEST_F(Project, ResourcesWithoutAnyArrayStayUnchanged) {
    // A single slot holding null, so there is no array whose class could serve for a new one. The
    // list then stays at one slot instead of being extended to 24.
    const Value resources(c.makeVector({Value()}, 1));
    wiring->set("fBlockResource", resources);
    setElements(wiring->get("fBlockVector"), {Value(c.makeBlock("B", 1))});
    updateResources(datei);
    EXPECT_EQ(resources.instance()->get("elementData")->array()->elements.size(), 1u);
}

struct GraphTools : ::testing::Test {
    // Declared before c, which keeps a reference to it.
    Graph g;
    Classes c{g};
};

TEST_F(GraphTools, CopyKeepsSharingAndCutsWiring) {
    ClassDesc* node = makeClass(g, "pkg.Node",
                                {{'L', "self", "Ljava/lang/Object;"}, {'L', "a", "Ljava/lang/Object;"},
                                 {'L', "b", "Ljava/lang/Object;"}, {'L', "kept", "Ljava/lang/Object;"},
                                 {'L', "name", "Ljava/lang/String;"}, {'L', "conn", "Ljava/lang/Object;"}});
    Instance* source = makeInstance(g, node);
    Instance* shared = makeInstance(g, c.figure);
    Instance* global = makeInstance(g, c.figure);
    Instance* conn = makeInstance(g, c.connector);
    // Three entries, so that the emptied copy can be told from this vector, which must still hold
    // all three at the end.
    Instance* next = c.makeVector({Value(global), Value(global), Value(global)});
    conn->set("fNextConnectors", Value(next));
    conn->set("fPreviousConnector", Value(conn));
    conn->set("other", Value(shared));
    // A reference to itself: copying has to record the new object before following its fields, or
    // it would never finish.
    source->set("self", Value(source));
    source->set("a", Value(shared));
    source->set("b", Value(shared));
    source->set("kept", Value(global));
    source->set("name", Value(g.string("Name")));
    source->set("conn", Value(conn));

    // The callback decides per object: a non-null result is used in place of a copy, and null asks
    // for a copy. Here global stays shared between the source and its copy.
    const Value made = copy(g, Value(source), [&](Instance* o) { return o == global ? o : nullptr; });
    Instance* copied = made.instance();
    ASSERT_NE(copied, source);
    EXPECT_EQ(copied->desc, source->desc);
    EXPECT_EQ(copied->get("self")->instance(), copied);
    EXPECT_NE(copied->get("a")->instance(), shared);
    EXPECT_EQ(copied->get("a")->instance(), copied->get("b")->instance());
    EXPECT_EQ(copied->get("kept")->instance(), global);
    EXPECT_EQ(copied->get("name")->jstring(), source->get("name")->jstring());
    Instance* conn2 = copied->get("conn")->instance();
    EXPECT_TRUE(conn2->get("fPreviousConnector")->isNull());
    // The connector's ordinary fields are still followed, and shared maps to the same single copy
    // as in fields a and b.
    EXPECT_EQ(conn2->get("other")->instance(), copied->get("a")->instance());
    Instance* next2 = conn2->get("fNextConnectors")->instance();
    ASSERT_NE(next2, next);
    // The copy gets a vector of its own with count 0 and ten null slots, so connecting the copy
    // later does not touch the connections of the source.
    EXPECT_EQ(next2->get("elementCount")->asInt(), 0);
    const JArray* nulls = next2->get("elementData")->array();
    EXPECT_EQ(nulls->elements.size(), 10u);
    EXPECT_TRUE(std::all_of(nulls->elements.begin(), nulls->elements.end(), [](const Value& v) { return v.isNull(); }));
    EXPECT_EQ(elements(Value(next)).size(), 3u);
}

TEST_F(GraphTools, VisitSeesEachObjectOnceAndStopsAtWiringAndSharedObjects) {
    Instance* conn = makeInstance(g, c.connector);
    Instance* behindWiring = makeInstance(g, c.figure);
    Instance* twice = makeInstance(g, c.figure);
    Instance* shared = makeInstance(g, c.figure);
    conn->set("fPreviousConnector", Value(behindWiring));
    conn->set("fNextConnectors", Value(c.makeVector({Value(behindWiring)})));
    JArray* both = g.array(c.objects);
    // The array is walked through but not reported itself, since the callback takes instances. The
    // repeated entry is reported once and the shared one not at all.
    both->elements = {Value(twice), Value(twice), Value(shared)};
    conn->set("other", Value(both));
    std::vector<Instance*> seen;
    const auto isShared = [&](Instance* o) { return o == shared; };
    visit(conn, isShared, [&](Instance* o) { seen.push_back(o); });
    EXPECT_EQ(seen, (std::vector<Instance*>{conn, twice}));
    seen.clear();
    // The check for shared objects also applies to the starting object, so nothing is reported.
    visit(shared, isShared, [&](Instance* o) { seen.push_back(o); });
    EXPECT_TRUE(seen.empty());
}

TEST_F(GraphTools, MoveShiftsCoordinatesInTheirDeclaredType) {
    Instance* figure = makeInstance(g, c.figure);
    Instance* box = makeInstance(g, c.rectangle);
    figure->set("box", Value(box));
    figure->set("fOriginX", Value::ofInt(100));
    figure->set("fOriginX100", Value::ofLong(10000));
    box->set("x", Value::ofInt(10));
    box->set("y", Value::ofInt(20));
    // The rectangle is reached through the figure's box field and moves along: 10 + 5 = 15 and 20
    // - 3 = 17. The field fOriginX100 gets the same plain offset, not one multiplied by 100: 10000
    // + 5 = 10005.
    move(figure, 5, -3, nullptr);
    EXPECT_EQ(figure->get("fOriginX")->asInt(), 105);
    EXPECT_EQ(figure->get("fOriginX100")->kind(), Value::Kind::long_);
    EXPECT_EQ(figure->get("fOriginX100")->asInt(), 10005);
    EXPECT_EQ(box->get("x")->asInt(), 15);
    EXPECT_EQ(box->get("y")->asInt(), 17);
    // Beyond the 32-bit range of an int field nothing is stored.
    move(figure, std::int64_t{1} << 40, 0, nullptr);
    EXPECT_EQ(box->get("x")->asInt(), 15);
    // The range is checked per field, so the long field takes the large offset in the same call
    // that leaves the int field at 15.
    EXPECT_EQ(figure->get("fOriginX100")->asInt(), 10005 + (std::int64_t{1} << 40));
}

TEST_F(GraphTools, VectorElementsFollowTheCount) {
    EXPECT_EQ(asInts(elements(Value(c.makeVector(ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))))).size(), 10u);
    Instance* two = c.makeVector(ints({1, 2, 3}));
    // The array still holds three values, but the count limits what is read. A negative count, a
    // value that is no vector and an absent value all give an empty list.
    two->set("elementCount", Value::ofInt(2));
    EXPECT_EQ(asInts(elements(Value(two))), (std::vector<std::int64_t>{1, 2}));
    two->set("elementCount", Value::ofInt(-1));
    EXPECT_TRUE(elements(Value(two)).empty());
    EXPECT_TRUE(elements(Value::ofInt(3)).empty());
    EXPECT_TRUE(elements(std::nullopt).empty());

    // The resulting array length is the largest of the old length, the number of items and 10. The
    // last case shows the minimum: no items in an array without slots still give ten.
    const struct {
        std::size_t items, length, expectedLength;
    } cases[] = {{3, 10, 10}, {12, 10, 12}, {3, 20, 20}, {0, 0, 10}};
    for (const auto& k : cases) {
        Instance* v = c.makeVector({}, k.length);
        setElements(Value(v), std::vector<Value>(k.items, Value::ofInt(1)));
        const auto& stored = v->get("elementData")->array()->elements;
        EXPECT_EQ(stored.size(), k.expectedLength);
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const Value& e) { return e.isNull(); }),
                  static_cast<std::ptrdiff_t>(k.expectedLength - k.items));
        EXPECT_EQ(v->get("elementCount")->asInt(), static_cast<std::int64_t>(k.items));
    }
}

struct Hashtable : GraphTools {
    ClassDesc* tableClass = makeClass(g, "java.util.Hashtable", {{'F', "loadFactor"}, {'I', "threshold"}}, nullptr, 0x03);
    Instance* table = makeInstance(g, tableClass);

    // Replaces what follows the fields in the last class data of the table: a block of raw bytes,
    // then keys and values in turn.
    void annotate(std::vector<Content> items) { table->data.back().annotation = std::move(items); }
    Bytes block() const { return std::get<Block>(table->data.back().annotation->front()).bytes; }
};

TEST_F(Hashtable, EntriesComeInPairs) {
    // The leading block and the reset between the pairs are skipped without upsetting the pairing.
    // The final key 3 has no value and is dropped.
    annotate({Block{Bytes(8)}, Value::ofInt(1), Value::ofInt(10), java_serial::Reset{}, Value::ofInt(2),
              Value::ofInt(20), Value::ofInt(3)});
    const auto entries = hashEntries(*table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].first.asInt(), 2);
    EXPECT_EQ(entries[1].second.asInt(), 20);
}

TEST_F(Hashtable, GrowsCapacityBeyondTheLoad) {
    // The block starts with the capacity and the entry count, four bytes each; the trailing 0xAB
    // must survive. Nine entries exceed the load of capacity 11 (11 * 0.75, cut to 8), so it grows
    // to 2 * 11 + 1 = 23, or 0x17, with threshold 17 from 17.25. Without entries the capacity
    // stays 11 and the threshold is 8.
    const struct {
        std::size_t entries;
        Bytes block;
        std::int64_t threshold;
    } cases[] = {
        {9, {0, 0, 0, 0x17, 0, 0, 0, 9, 0xAB}, 17},
        {0, {0, 0, 0, 0x0B, 0, 0, 0, 0, 0xAB}, 8},
    };
    for (const auto& k : cases) {
        annotate({Block{{0, 0, 0, 11, 0, 0, 0, 1, 0xAB}}, Value::ofInt(5)});
        std::vector<std::pair<Value, Value>> entries;
        for (std::size_t i = 0; i < k.entries; ++i) entries.emplace_back(Value::ofInt(int(i)), Value::ofInt(int(i)));
        setHashEntries(*table, entries);
        EXPECT_EQ(block(), k.block);
        // The old lone value 5 is gone: one block plus a key and a value per entry, so 19 items
        // for nine entries.
        EXPECT_EQ(table->data.back().annotation->size(), 1 + 2 * k.entries);
        EXPECT_EQ(table->get("threshold")->asInt(), k.threshold);
    }
    // Seven bytes cannot hold the two four-byte numbers.
    annotate({Block{Bytes(7)}});
    setHashEntries(*table, {});
    EXPECT_EQ(block().size(), 7u);  // too short a block changes nothing
}

TEST(Simple, IsTheLastPieceOfTheClassName) {
    Graph g;
    // Trailing dots do not count as an empty last piece, so "a.b." gives "b", and a name of
    // nothing but dots gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"java.awt.Rectangle", "Rectangle"}, {"Plain", "Plain"}, {"a.b.", "b"}, {"", ""}, {"...", ""}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(simple(*makeInstance(g, makeClass(g, name))), expected);
}

}  // namespace
}  // namespace gatterbau::lsc
