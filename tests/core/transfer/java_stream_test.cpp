/*
 * Checks the reader and writer of Java's serialization stream against hand-built bytes and
 * hand-built graphs. One table pairs broken or odd streams with the exact error text, another
 * pairs graphs with the exact bytes written. Object identity matters throughout: objects get
 * handle numbers in the order they appear, later mentions refer to these numbers, and a reset
 * starts the numbering anew. The last tests go to the limits, with deep nesting, long class chains
 * and calls moved to a thread with a big stack.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/transfer/stream_fixtures.hpp"
#include "transfer/big_stack.hpp"
#include "transfer/java_stream.hpp"
#include "transfer/lsc_graph.hpp"
#include "util/number_text.hpp"

namespace gatterbau::java_serial {
namespace {

using testing::FieldSpec;
using testing::makeClass;
using testing::makeInstance;
using testing::sameGraph;
using testing::StreamBytes;

// Turns the outcome of a read into one comparable string. Only ParseError is caught, so another
// exception fails the test instead of passing as a text.
std::string readError(const Bytes& bytes) {
    try {
        read(bytes);
    } catch (const ParseError& e) {
        return e.description;
    }
    return "ok";
}

// The magic 0xACED and version 5. These four bytes are why the first content of a stream sits at
// offset 4 in the expected messages.
Bytes header() { return {0xAC, 0xED, 0x00, 0x05}; }

// A stream's bytes and what reading it gives: an error text, or "ok".
struct ReadCase {
    const char* name;
    Bytes bytes;
    std::string expected;
};

class ReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTable, ReadsOrRefusesWithGermanText) {
    EXPECT_EQ(readError(GetParam().bytes), GetParam().expected);
}

// An object field needs its type as a string in the descriptor, and that string takes a handle of
// its own, which shifts the numbers used with ref.
const FieldSpec kSelf{'L', "self", "LNode;"};

// The offset in a message is where the failed read began, not where the data ended: BlockCut has
// its data at 6, wants three bytes, finds two, and reports 6. In HugeArrayCount the header,
// descriptor, null superclass and count fill bytes 0 to 26, so the first element fails at 27.
// References count from 0x7E0000, so 0x7DFFFF is -1. OwnSuperclass and ObjectOfUnfinishedClass
// refer to a descriptor that is still being read and must not serve as a class yet.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderTable,
    ::testing::Values(
        ReadCase{"Empty", {}, "Unerwartetes Dateiende bei 0"},
        ReadCase{"CutMagic", {0xAC, 0xED, 0x00}, "Unerwartetes Dateiende bei 2"},
        ReadCase{"WrongVersion", {0xAC, 0xED, 0x00, 0x06}, "Keine Java-Serialisierung (Magic fehlt)"},
        ReadCase{"WrongMagic", {0xCA, 0xFE, 0x00, 0x05}, "Keine Java-Serialisierung (Magic fehlt)"},
        ReadCase{"HeaderOnly", header(), "ok"},
        ReadCase{"EndMarkerAtTop", StreamBytes().raw({0x78}), "Unbekannter Typcode 0x78 bei 4"},
        ReadCase{"Exception", StreamBytes().raw({0x70, 0x7B}), "Unbekannter Typcode 0x7B bei 5"},
        ReadCase{"BlockLengthMissing", StreamBytes().raw({0x77}), "Unerwartetes Dateiende bei 5"},
        ReadCase{"BlockCut", StreamBytes().raw({0x77, 0x03, 1, 2}), "Unerwartetes Dateiende bei 6"},
        ReadCase{"LongBlockCut", StreamBytes().raw({0x7A, 0, 0, 1, 0}), "Unerwartetes Dateiende bei 9"},
        ReadCase{"LongStringBeyondInt64", StreamBytes().raw({0x7C}).be(~0ull, 8), "Unerwartetes Dateiende bei 13"},
        ReadCase{"ReferenceBelowBase", StreamBytes().raw({0x71, 0x00, 0x7D, 0xFF, 0xFF}), "Ungültiger Verweis -1"},
        ReadCase{"ReferenceAcrossReset", StreamBytes().string("a").raw({0x79}).ref(0), "Ungültiger Verweis 0"},
        ReadCase{"ObjectWithoutClass", StreamBytes().raw({0x73, 0x70}), "Objekt ohne Klasse"},
        ReadCase{"ArrayWithoutClass", StreamBytes().raw({0x75, 0x70}), "Array ohne Klasse"},
        ReadCase{"EnumWithoutClass", StreamBytes().raw({0x7E, 0x70}), "Enum ohne Klasse"},
        ReadCase{"EnumNameNull", StreamBytes().raw({0x7E}).desc("E", {}, 0x12).raw({0x70, 0x70}), "Enum-Name fehlt"},
        ReadCase{"EnumNameByReference",
                 StreamBytes().string("ROT").raw({0x7E}).desc("E", {}, 0x12).raw({0x70}).ref(0), "ok"},
        ReadCase{"FieldTypeNotString", StreamBytes().raw({0x72}).utf("C").be(1, 8).raw({2, 0, 1, 'L'}).utf("f").raw({0x70}),
                 "Feldtyp fehlt"},
        ReadCase{"ProxyDescriptor", StreamBytes().raw({0x73, 0x7D}), "Proxy-/unbekannte Klassenbeschreibung 0x7D"},
        ReadCase{"ProxyInObjectPosition", StreamBytes().raw({0x7D}), "Proxy-/unbekannte Klassenbeschreibung 0x7D"},
        ReadCase{"ClassReferenceToString", StreamBytes().string("a").raw({0x73}).ref(0), "Ungültiger Klassenverweis"},
        ReadCase{"OwnSuperclass", StreamBytes().raw({0x73}).desc("Loop").ref(0), "Ungültiger Klassenverweis"},
        ReadCase{"ObjectOfUnfinishedClass",
                 StreamBytes().raw({0x73, 0x72}).utf("D").be(1, 8).raw({0x02, 0x00, 0x00, 0x73}).ref(0),
                 "Ungültiger Klassenverweis"},
        ReadCase{"AnnotationWithoutEnd", StreamBytes().raw({0x73}).desc("W", {}, 0x03).raw({0x70, 0x77, 0x01, 0x00}),
                 "Annotation ohne Ende"},
        ReadCase{"HugeArrayCount", StreamBytes().raw({0x75}).desc("[I").raw({0x70}).be(0xFFFFFFFF, 4),
                 "Unerwartetes Dateiende bei 27"},
        ReadCase{"EmptyBlock", StreamBytes().raw({0x77, 0x00}), "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, BackReferencesGiveTheSameObject) {
    // The reset is an item too, and it empties the handle table, so the equal text after it is a
    // new string object.
    const Stream s = readOnThisThread(StreamBytes().string("x").ref(0).raw({0x79}).string("x"));
    ASSERT_EQ(s.items.size(), 4u);
    const auto at = [&](std::size_t i) { return std::get<Value>(s.items[i]).jstring(); };
    EXPECT_EQ(at(0), at(1));
    EXPECT_TRUE(std::holds_alternative<Reset>(s.items[2]));
    EXPECT_NE(at(0), at(3));
}

TEST(Reader, ObjectReferringToItselfHoldsItself) {
    // Handles: 0 descriptor, 1 class name string, 2 the object.
    const Stream s = readOnThisThread(StreamBytes().raw({0x73}).desc("Node", {kSelf}).raw({0x70}).ref(2));
    Instance* node = std::get<Value>(s.items.at(0)).instance();
    ASSERT_NE(node, nullptr);
    // This works only if the object gets its handle before its fields are read; otherwise handle 2
    // would not exist yet.
    EXPECT_EQ(node->get("self")->instance(), node);
}

TEST(Reader, ArrayElementsFollowTheClassName) {
    const Stream s = readOnThisThread(StreamBytes()
                                          .raw({0x75}).desc("[I").raw({0x70}).be(2, 4).be(7, 4).be(0xFFFFFFFF, 4)
                                          .raw({0x75}).desc("X").raw({0x70}).be(1, 4).string("e"));
    const JArray* ints = std::get<Value>(s.items.at(0)).array();
    ASSERT_EQ(ints->elements.size(), 2u);
    EXPECT_EQ(ints->elements[1].kind(), Value::Kind::int_);
    EXPECT_EQ(ints->elements[1].asInt(), -1);
    EXPECT_EQ(std::get<Value>(s.items.at(1)).array()->elements.at(0).string(), "e");
}

// Items built in memory and the exact bytes the writer gives for them.
struct WriteCase {
    const char* name;
    // A function rather than a ready list, because the items point to objects made in the graph
    // that each test run creates.
    std::function<std::vector<Content>(Graph&)> items;
    Bytes expected;
    bool sameShapeAgain = true;  // false where a reset makes the reader see two objects
};
// gtest finds this overload by argument lookup and prints the name; without it a failure would
// dump the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class WriterTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriterTable, WritesCanonicalBytes) {
    Graph graph;
    const auto items = GetParam().items(graph);
    const Bytes bytes = writeOnThisThread(items);
    EXPECT_EQ(bytes, GetParam().expected);
    // The reader rebuilds the same graph from them.
    if (GetParam().sameShapeAgain) {
        EXPECT_TRUE(sameGraph(readOnThisThread(bytes).items, items));
    }
}

Bytes with(StreamBytes prefix, std::size_t count, std::uint8_t fill) {
    Bytes b = prefix.bytes();
    b.insert(b.end(), count, fill);
    return b;
}

std::vector<Content> pointTwice(Graph& g, bool reset) {
    auto* point = makeInstance(g, makeClass(g, "P", {{'I', "x"}, {'Z', "b"}, {'C', "c"}}));
    point->set("x", Value::ofInt(-1));
    point->set("b", Value::ofBool(true));
    point->set("c", Value::ofChar('A'));
    if (reset) return {Value(point), Reset{}, Value(point)};
    return {Value(point), Value(point)};
}

// After the descriptor come the null superclass and then the fields in declared order: x as the
// four bytes of -1, b as one byte, c as the two bytes of 'A'.
const Bytes kPoint = StreamBytes()
                         .raw({0x73})
                         .desc("P", {{'I', "x"}, {'Z', "b"}, {'C', "c"}})
                         .raw({0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x41});

// Several cases sit at the edges of the length fields. A block of 255 bytes has a one-byte length
// after 0x77, one of 256 a four-byte length after 0x7A; a string of 65535 bytes has two length
// bytes, one of 65536 has eight. In SameInstanceTwice the descriptor takes handle 0 and the object
// handle 1, so the second mention is 0x7E0001; P has only primitive fields, hence no type strings
// that would take handles.
INSTANTIATE_TEST_SUITE_P(
    Graphs, WriterTable,
    ::testing::Values(
        WriteCase{"Nothing", [](Graph&) { return std::vector<Content>{}; }, header()},
        WriteCase{"Null", [](Graph&) { return std::vector<Content>{Value()}; }, StreamBytes().raw({0x70})},
        WriteCase{"EmptyBlock", [](Graph&) { return std::vector<Content>{Block{}}; }, StreamBytes().raw({0x77, 0x00})},
        WriteCase{"Block255", [](Graph&) { return std::vector<Content>{Block{Bytes(255, 9)}}; },
                  with(StreamBytes().raw({0x77, 0xFF}), 255, 9)},
        WriteCase{"Block256", [](Graph&) { return std::vector<Content>{Block{Bytes(256, 9)}}; },
                  with(StreamBytes().raw({0x7A, 0, 0, 1, 0}), 256, 9)},
        WriteCase{"String65535", [](Graph& g) { return std::vector<Content>{Value(g.string(Bytes(65535, 'a')))}; },
                  with(StreamBytes().raw({0x74, 0xFF, 0xFF}), 65535, 'a')},
        WriteCase{"String65536", [](Graph& g) { return std::vector<Content>{Value(g.string(Bytes(65536, 'a')))}; },
                  with(StreamBytes().raw({0x7C, 0, 0, 0, 0, 0, 1, 0, 0}), 65536, 'a')},
        WriteCase{"SameInstanceTwice", [](Graph& g) { return pointTwice(g, false); },
                  StreamBytes(kPoint).raw({0x71, 0x00, 0x7E, 0x00, 0x01})},
        WriteCase{"ResetBetween", [](Graph& g) { return pointTwice(g, true); },
                  [] {
                      Bytes b = kPoint;
                      b.push_back(0x79);
                      // Skips the four header bytes, which a stream has just once, and repeats the
                      // descriptor because the reset forgot its handle.
                      b.insert(b.end(), kPoint.begin() + 4, kPoint.end());
                      return b;
                  }(),
                  false},
        WriteCase{"ClassWithoutDescriptor",
                  [](Graph& g) { return std::vector<Content>{Value(g.classObj(nullptr)), Value(g.string("s"))}; },
                  StreamBytes().raw({0x76, 0x70}).string("s")},
        WriteCase{"SharedFieldClassName",
                  [](Graph& g) {
                      auto* desc = makeClass(g, "N", {{'L', "a", "LN;"}, {'L', "b"}});
                      // Both fields share one string object, so the second type is written as a
                      // reference to handle 1. The descriptor has handle 0 and the node handle 2,
                      // which its own field a refers to.
                      desc->fields[1].className = desc->fields[0].className;
                      auto* node = makeInstance(g, desc);
                      node->set("a", Value(node));
                      return std::vector<Content>{Value(node)};
                  },
                  StreamBytes().raw({0x73, 0x72}).utf("N").be(1, 8).raw({0x02, 0x00, 0x02, 'L'}).utf("a").string("LN;")
                      .raw({'L'}).utf("b").ref(1).raw({0x78, 0x70}).ref(2).raw({0x70})}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream with every kind of content, in the forms the writer produces.
Bytes everything() {
    // Handles up to the reset: 0 the Base descriptor, 1 its object, 2 the string in the
    // annotation, 3 and 4 the array's descriptor and the array, 5 and 6 the descriptors of Farbe
    // and java.lang.Enum, 7 the enum constant, 8 its name, 9 the class object. An object inserted
    // ahead of a ref shifts the numbers after it. Behind the reset, Ext starts again at 0.
    return StreamBytes()
        .raw({0x77, 0x02, 0x01, 0x02})
        .raw({0x73})
        .desc("Base", {{'B', "b"}, {'D', "d"}, {'F', "f"}, {'J', "j"}, {'S', "s"}}, 0x03)
        .raw({0x70})  // no superclass
        .raw({0x80}).be(0x3FF8000000000000ull, 8).be(0x3FC00000, 4).be(~0ull, 8).be(0x8000, 2)
        .raw({0x77, 0x01, 0x05}).string("im Block").raw({0x78})  // object annotation
        .raw({0x75}).desc("[Ljava.lang.Object;").raw({0x70}).be(4, 4)
        .ref(1)  // the object from before
        .raw({0x7E}).desc("Farbe", {}, 0x12).raw({0x72}).utf("java.lang.Enum").be(0, 8).raw({0x12, 0, 0, 0x78, 0x70})
        .string("ROT")
        .raw({0x76}).ref(0)
        .ref(7)  // the enum again
        .raw({0x79})
        .raw({0x73}).desc("Ext", {}, 0x0C).raw({0x70}).raw({0x77, 0x01, 0x07, 0x70, 0x78});
}

TEST(Stream, CanonicalStreamWritesBackByteForByte) {
    const Bytes original = everything();
    const Stream s = read(original);
    ASSERT_EQ(s.items.size(), 5u);
    EXPECT_EQ(write(s.items), original);
    const Instance* base = std::get<Value>(s.items[1]).instance();
    EXPECT_EQ(base->get("d")->asDouble(), 1.5);
    EXPECT_EQ(base->get("b")->asInt(), -128);
    EXPECT_EQ(base->get("s")->asInt(), -32768);
}

TEST(Stream, EveryTruncationEndsInAGermanError) {
    const Bytes full = StreamBytes().raw({0x73}).desc("Node", {kSelf, {'I', "n"}}, 0x03).raw({0x70}).ref(2).be(1, 4)
                           .raw({0x77, 0x01, 0x00}).string("t").raw({0x75}).desc("[I").raw({0x70}).be(1, 4).be(3, 4)
                           .raw({0x78});
    ASSERT_EQ(readError(full), "ok");
    // Starts at 5 because four bytes are the bare header, a valid empty stream.
    for (std::size_t n = 5; n < full.size(); ++n) {
        const std::string error = readError(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_TRUE(error.starts_with("Unerwartetes Dateiende bei ") || error == "Annotation ohne Ende")
            << n << ": " << error;
    }
}

// `depth` arrays of arrays, each holding the next, the innermost holding null.
StreamBytes nestedArrays(int depth) {
    StreamBytes s;
    s.raw({0x75}).desc("[Ljava.lang.Object;").raw({0x70}).be(1, 4);
    // Each further array is ten bytes: the type code, five for the reference to the first
    // descriptor, four for the count.
    for (int i = 1; i < depth; ++i) s.raw({0x75}).ref(0).be(1, 4);
    return s.raw({0x70});
}

TEST(Stream, NestingBeyondTheLimitIsRefusedNamingThePosition) {
    // A small limit keeps the throw shallow: the sanitizer cannot follow exceptions out of
    // stacks hundreds of megabytes deep.
    const StreamBytes s = nestedArrays(2000);
    const std::size_t second = nestedArrays(1).bytes().size() - 1;  // where the second array starts
    const Stream deep = read(s);
    EXPECT_EQ(writeOnThisThread(deep.items), s.bytes());
    try {
        readOnThisThread(s, 1000);
        FAIL() << "read beyond the limit";
    } catch (const ParseError& e) {
        // The descriptor of the 1000th array is one level too deep.
        EXPECT_EQ(e.description, "Verschachtelung zu tief bei Byte " + numberText(static_cast<std::int64_t>(second + 998 * 10 + 1)));
    }
}

TEST(Stream, TheWriterNestsNoDeeperThanTheReaderAccepts) {
    // Whatever the writer writes under a nesting limit, the reader reads under the same limit;
    // deeper graphs are refused instead of written unreadable.
    for (int depth = 990; depth <= 1005; ++depth) {
        SCOPED_TRACE(depth);
        const Stream graph = readOnThisThread(nestedArrays(depth));
        try {
            const Bytes written = writeOnThisThread(graph.items, 1000);
            EXPECT_NO_THROW(readOnThisThread(written, 1000));
            // Together with the bound in the handler this leaves 996 to 999 open: up to 995 must
            // be written, from 1000 on must be refused.
            EXPECT_LT(depth, 1000);
        } catch (const ParseError& e) {
            EXPECT_EQ(e.description, "Verschachtelung zu tief beim Schreiben");
            EXPECT_GT(depth, 995);
        }
    }
}

TEST(Stream, ManyObjectsOfADeepClassChainAreRefused) {
    // Each object repeats every level of its class chain: 3000 levels for six bytes.
    StreamBytes s;
    s.raw({0x73});
    // Each descriptor is followed by its superclass, so C0 is the leaf with handle 0, and the null
    // after the loop ends the chain.
    for (int i = 0; i < 3000; ++i) s.desc("C" + std::to_string(i));
    s.raw({0x70});
    for (int i = 0; i < 10; ++i) s.raw({0x73}).ref(0);
    // Eleven objects make 33,000 class levels, which pass; the 211 objects below make 633,000,
    // which do not.
    EXPECT_EQ(readOnThisThread(s).items.size(), 11u);
    for (int i = 0; i < 200; ++i) s.raw({0x73}).ref(0);
    EXPECT_TRUE(readError(s).starts_with("Zu viele Klassenebenen bei Byte ")) << readError(s);
}

TEST(Stream, DeepChainIsReadWrittenCopiedAndFreed) {
    constexpr int kDepth = 100'000;
    Bytes bytes;
    {
        // The scope ends this graph before the read, so freeing a chain this deep is part of the
        // test.
        Graph graph;
        ClassDesc* node = makeClass(graph, "Node", {{'L', "next", "LNode;"}});
        Instance* head = makeInstance(graph, node);
        Instance* tail = head;
        for (int i = 1; i < kDepth; ++i) {
            Instance* n = makeInstance(graph, node);
            tail->set("next", Value(n));
            tail = n;
        }
        bytes = write(std::vector<Content>{Value(head)});
    }
    const Stream s = read(bytes);
    Graph target;
    const Value copied = lsc::copy(target, std::get<Value>(s.items.at(0)), nullptr);
    EXPECT_EQ(target.objectCount(), static_cast<std::size_t>(kDepth));
    EXPECT_TRUE(sameGraph(s.items, {copied}));
    EXPECT_EQ(write(std::vector<Content>{copied}), bytes);
}

TEST(BigStack, PassesResultsAndErrorsAndRunsNestedCallsInline) {
    EXPECT_FALSE(onBigStackNow());
    const auto outer = onBigStack([] {
        const auto id = std::this_thread::get_id();
        return std::pair(id, onBigStack([] { return std::this_thread::get_id(); }));
    });
    EXPECT_EQ(outer.first, outer.second);
    EXPECT_NE(outer.first, std::this_thread::get_id());
    // The return type is spelled out because a body that only throws would deduce void.
    EXPECT_THROW(onBigStack([]() -> int { throw ParseError("kaputt"); }), ParseError);
}

}  // namespace
}  // namespace gatterbau::java_serial
