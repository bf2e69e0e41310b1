/*
 * Pins down how the in-memory model of a Java object graph behaves, without reading any stream.
 * The Chain fixture builds one instance over three class levels; its data holds one entry per
 * level, root first, and a field name is looked up from the leaf upwards. Further tests cover how
 * a stored value is fitted to the field's declared type, which views a Value allows, and how
 * string bytes decode to text.
 */
#include <gtest/gtest.h>

#include <bit>

#include "core/transfer/stream_fixtures.hpp"
#include "transfer/java_serial.hpp"

namespace gatterbau::java_serial {
namespace {

using testing::makeClass;
using testing::makeInstance;

// A three-level class chain whose root and leaf both declare "x".
struct Chain : ::testing::Test {
    // Declared first because the members below are built into this graph, in declaration order.
    Graph graph;
    ClassDesc* root = makeClass(graph, "Root", {{'I', "x"}, {'J', "wide"}});
    ClassDesc* middle = makeClass(graph, "Middle", {{'L', "name", "Ljava/lang/String;"}}, root);
    ClassDesc* leaf = makeClass(graph, "a.b.Leaf", {{'I', "x"}, {'Z', "flag"}}, middle);
    Instance* object = makeInstance(graph, leaf);
};

TEST_F(Chain, HierarchyRunsFromRootToLeaf) {
    EXPECT_EQ(leaf->hierarchy(), (std::vector<ClassDesc*>{root, middle, leaf}));
    EXPECT_EQ(root->hierarchy(), (std::vector<ClassDesc*>{root}));
    EXPECT_EQ(object->className(), "a.b.Leaf");
}

TEST_F(Chain, SubclassFieldHidesSuperclassField) {
    // Entry 0 is the root's data and entry 2 the leaf's, so both fields named x hold their own
    // value: get finds the leaf's 3, and set leaves the root's 1 alone.
    object->data[0].values[0] = Value::ofInt(1);
    object->data[2].values[0] = Value::ofInt(3);
    EXPECT_EQ(object->get("x")->asInt(), 3);
    EXPECT_TRUE(object->set("x", Value::ofInt(9)));
    EXPECT_EQ(object->data[2].values[0].asInt(), 9);
    EXPECT_EQ(object->data[0].values[0].asInt(), 1);
}

TEST_F(Chain, StoresNothingForNoValueOrUnknownName) {
    EXPECT_FALSE(object->set("x", std::nullopt));
    EXPECT_FALSE(object->set("missing", Value::ofInt(1)));
    EXPECT_EQ(object->get("x")->asInt(), 0);
    EXPECT_EQ(object->get("missing"), std::nullopt);
}

TEST_F(Chain, MalformedInstanceReadsAndWritesNothingOutside) {
    object->data.resize(1);  // only the root's class data
    object->data[0].values.resize(1);  // without "wide"
    EXPECT_EQ(object->get("flag"), std::nullopt);
    EXPECT_EQ(object->get("wide"), std::nullopt);
    // x still reads as 0, now from the root, since the leaf's own x has no entry any more.
    EXPECT_EQ(object->get("x")->asInt(), 0);
    EXPECT_FALSE(object->set("wide", Value::ofLong(1)));
}

TEST_F(Chain, StoredValuesTakeTheDeclaredType) {
    struct Case {
        const char* field;
        Value value;
        std::optional<Value::Kind> stored;  // nullopt: refused
    };
    // The rows run in order on one object, so a refused row must keep what an earlier one stored.
    // Numbers change type only when the value survives: 2.0 fits an int, 2.5 and 2^40 do not. A
    // boolean and a number are refused for each other.
    const Case cases[] = {
        {"wide", Value::ofInt(15), Value::Kind::long_},
        {"x", Value::ofLong(15), Value::Kind::int_},
        {"x", Value::ofLong(std::int64_t{1} << 40), std::nullopt},
        {"x", Value::ofDouble(2.0), Value::Kind::int_},
        {"x", Value::ofDouble(2.5), std::nullopt},
        {"x", Value::ofBool(true), std::nullopt},
        {"flag", Value::ofInt(1), std::nullopt},
        {"flag", Value::ofBool(true), Value::Kind::bool_},
        {"name", Value::ofInt(1), std::nullopt},
        {"name", Value(graph.string("n")), Value::Kind::string},
    };
    for (const auto& c : cases) {
        const auto before = object->get(c.field)->kind();
        EXPECT_EQ(object->set(c.field, c.value), c.stored.has_value()) << c.field;
        EXPECT_EQ(object->get(c.field)->kind(), c.stored.value_or(before)) << c.field;
    }
    EXPECT_EQ(object->get("wide")->asInt(), 15);
}

TEST(Value, ViewsFitOnlyTheirCases) {
    // The same bits are signed for byte and short but unsigned for char, hence -1 against 65535.
    EXPECT_EQ(Value::ofByte(static_cast<std::int8_t>(0xFF)).asInt(), -1);
    EXPECT_EQ(Value::ofChar(0xFFFF).asInt(), 65535);
    EXPECT_EQ(Value::ofShort(static_cast<std::int16_t>(0xFFFF)).asInt(), -1);
    EXPECT_EQ(Value::ofFloat(1.0f).asInt(), std::nullopt);
    EXPECT_EQ(Value::ofDouble(1.0).asInt(), std::nullopt);
    EXPECT_EQ(Value::ofFloat(1.5f).asDouble(), std::nullopt);
    EXPECT_EQ(Value::ofDoubleBits(std::bit_cast<std::uint64_t>(1.5)).asDouble(), 1.5);
    EXPECT_EQ(Value::ofInt(1).asBool(), std::nullopt);
    EXPECT_EQ(Value::ofBool(true).asBool(), true);
    EXPECT_TRUE(Value(static_cast<Instance*>(nullptr)).isNull());
}

TEST(JString, KeepsBytesAndDecodesLossily) {
    Graph graph;
    EXPECT_EQ(graph.string(std::string_view("ä"))->bytes, (Bytes{0xC3, 0xA4}));
    // Java stores a character beyond U+FFFF as two surrogates; it cannot read the four-byte form.
    EXPECT_EQ(graph.string(std::string_view("a\U0001F4A7"))->bytes,
              (Bytes{'a', 0xED, 0xA0, 0xBD, 0xED, 0xB2, 0xA7}));
    // A sequence that cannot be a character gives one U+FFFD per byte, three for ED A0 80, but a
    // character that began well and was cut, E2 82, gives just one.
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{0xC0, 0x80}, "\uFFFD\uFFFD"},  // modified UTF-8 NUL is not NUL
        {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // a lone surrogate
        {{'a', 0xE2, 0x82}, "a\uFFFD"},  // a cut character
        {{0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(graph.string(Bytes(c.bytes))->value(), c.text);
}

}  // namespace
}  // namespace gatterbau::java_serial
