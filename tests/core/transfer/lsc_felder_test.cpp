/*
 * Builds small object graphs by hand and checks how dotted paths are resolved, how numbers are
 * written through them, how a block's parameter object is found and how a timer takes a new
 * duration. The fixtures fill a Graph, the function under test works on its objects, and the
 * fields are read back from those same objects. A refused write is checked both by its false
 * result and by the old value still being there. shape() makes comparisons strict, since it looks
 * at the stored kind as well as the bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/transfer/lsc_object_fixtures.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_graph.hpp"

namespace gatterbau::lsc {
namespace {

using java_serial::ClassDesc;
using java_serial::JArray;
using testing::Feld;
using testing::kBlockPackage;
using testing::kConnectorPackage;
using testing::kParameterPackage;
using testing::makeArray;
using testing::makeObject;
using testing::makeTimer;
using K = Value::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The stored case and bits of a value, for comparing written values exactly.
std::pair<K, std::uint64_t> shape(const Value& v) { return {v.kind(), v.bits()}; }
// An absent value becomes the null kind with all 64 bits set, so a missing result differs from a
// stored null whose bits are anything else.
std::pair<K, std::uint64_t> shape(const std::optional<Value>& v) { return v ? shape(*v) : std::pair<K, std::uint64_t>{K::null, ~std::uint64_t{0}}; }

// A path is split at its dots and followed step by step: a number picks an array element, a name
// picks an object's field. Empty components are skipped, so "operator..1" reaches the same element
// as "operator.1".
TEST(LscFelder, ResolveFollowsFieldsIndicesAndSkipsEmptyComponents) {
    Graph g;
    const Value a = Value::ofInt(10), b = Value::ofInt(11), c = Value::ofInt(12);
    // With a field called "0", the path "fSub.0" shows that a numeric component met on an object
    // is looked up as a field name.
    Instance* named = makeObject(g, kParameterPackage + "Named", {{"0", Value::ofShort(5)}});
    Instance* o = makeObject(g, kParameterPackage + "SomeParameter",
                             {{"operator", makeArray(g, "[I", {a, b, c})}, {"fSub", named}, {"fNumber", Value::ofInt(4)}});
    struct Case {
        const char* path;
        std::optional<Value> expected;
    };
    // ".operator.+2." drops its empty components, enters the array and reads index 2, which is 12.
    // A bad index, an unknown field or a further step below a plain number gives no value rather
    // than an error.
    const Case cases[] = {
        {"operator.1", b},  {"operator..1", b},      {".operator.+2.", c}, {"operator.3", std::nullopt},
        {"operator.-1", std::nullopt}, {"operator.x", std::nullopt}, {"fSub.0", Value::ofShort(5)},
        {"fNumber.0", std::nullopt},   {"missing.0", std::nullopt},  {"operator.1.0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(resolve(*o, c.path)), shape(c.expected)) << c.path;
    // With no component left to follow, the result is the starting object itself. setNumber
    // refuses such paths, because they name nothing to write to.
    for (const char* path : {"", "..", "."}) {
        const auto self = resolve(*o, path);
        ASSERT_TRUE(self) << path;
        EXPECT_EQ(self->instance(), o) << path;
    }
}

// A number is converted to the kind the field already holds, and that kind stays. For integers
// halves are rounded away from zero, so 2.5 becomes 3 and -2.5 becomes -3, while doubles keep
// their fraction.
TEST(LscFelder, SetNumberWritesTheStoredTypeRoundedAndClamped) {
    struct Case {
        Value stored;
        double x;
        std::optional<Value> written;  // none: nothing written, false
    };
    // 3e9 in an int and 40000 in a short overflow the field but fit 64 bits, so they are clamped
    // to 2147483647 and 32767. 1e300 and -1e19 lie outside even the 64-bit range and are refused.
    // A float refuses 1e39, which is above its largest finite value of about 3.4e38.
    const Case cases[] = {
        {Value::ofInt(7), 2.5, Value::ofInt(3)},
        {Value::ofInt(7), -2.5, Value::ofInt(-3)},
        {Value::ofInt(7), 3e9, Value::ofInt(INT32_MAX)},
        {Value::ofInt(7), -3e9, Value::ofInt(INT32_MIN)},
        {Value::ofShort(1), 40000, Value::ofShort(32767)},
        {Value::ofShort(1), -40000, Value::ofShort(-32768)},
        {Value::ofLong(1), 2.5, Value::ofLong(3)},
        {Value::ofLong(1), 5e15, Value::ofLong(5000000000000000)},
        {Value::ofDouble(1), 2.5, Value::ofDouble(2.5)},
        {Value::ofDouble(1), 1e300, Value::ofDouble(1e300)},
        {Value::ofFloat(1), 0.1, Value::ofFloat(0.1f)},
        {Value::ofBool(false), 1, std::nullopt},
        {Value::ofChar(65), 66, std::nullopt},
        {Value::ofByte(1), 2, std::nullopt},
        {Value(), 2, std::nullopt},
        // Not convertible: nothing is written.
        {Value::ofInt(7), kNaN, std::nullopt},
        {Value::ofInt(7), kInf, std::nullopt},
        {Value::ofInt(7), 1e300, std::nullopt},
        {Value::ofLong(7), -1e19, std::nullopt},
        {Value::ofDouble(1), kNaN, std::nullopt},
        {Value::ofDouble(1), -kInf, std::nullopt},
        {Value::ofFloat(1), 1e39, std::nullopt},
    };
    for (const Case& c : cases) {
        Graph g;
        Instance* o = makeObject(g, kParameterPackage + "SomeParameter", {{"fValue", c.stored}});
        EXPECT_EQ(setNumber(*o, "fValue", c.x), c.written.has_value()) << c.x;
        EXPECT_EQ(shape(o->get("fValue")), shape(c.written.value_or(c.stored))) << c.x;
    }
}

// Array elements follow other rules than fields: a rounded number that does not fit is refused
// instead of clamped. Byte elements are writable although a byte field is not, while long and
// double elements are refused although such fields are writable.
TEST(LscFelder, SetNumberWritesArrayElementsOnlyWithinTheirRange) {
    struct Case {
        const char* path;
        Value stored;
        double x;
        std::optional<Value> written;  // into element `index`
        std::size_t index = 0;
    };
    const Case cases[] = {
        {"opPRI.0", Value::ofByte(0), 2, Value::ofByte(2)},
        {"opPRI.+1", Value::ofByte(0), -2.5, Value::ofByte(-3), 1},
        {"opPRI.0", Value::ofByte(0), 200, std::nullopt},
        {"opPRI.0", Value::ofShort(0), 40000, std::nullopt},
        {"opPRI.1", Value::ofShort(0), -300.4, Value::ofShort(-300), 1},
        {"opPRI.0", Value::ofInt(0), 2.5, Value::ofInt(3)},
        {"opPRI.0", Value::ofInt(0), 3e9, std::nullopt},
        {"opPRI.0", Value::ofInt(0), kNaN, std::nullopt},
        {"opPRI.0", Value::ofDouble(0), 1, std::nullopt},
        {"opPRI.0", Value::ofLong(0), 1, std::nullopt},
        {"opPRI.2", Value::ofByte(0), 1, std::nullopt},  // no such element, and an array has no field "2"
    };
    for (const Case& c : cases) {
        Graph g;
        // The array is declared as "[B" in every case, even when it holds shorts or ints. The
        // expected results therefore depend on the kind of the stored element, not on the array's
        // class name.
        JArray* a = makeArray(g, "[B", {c.stored, c.stored});
        Instance* o = makeObject(g, kParameterPackage + "SomeParameter", {{"opPRI", a}});
        EXPECT_EQ(setNumber(*o, c.path, c.x), c.written.has_value()) << c.path << " " << c.x;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(shape(a->elements[i]), shape(c.written && i == c.index ? *c.written : c.stored)) << c.path << " " << c.x;
        }
    }
}

TEST(LscFelder, SetNumberFollowsObjectFieldsToTheLastComponent) {
    Graph g;
    Instance* gain = makeObject(g, kParameterPackage + "DoubleProperty", {{"currentValue", Value::ofDouble(1)}});
    Instance* o = makeObject(g, kParameterPackage + "SomeParameter", {{"fLoopGain", gain}, {"fNumber", Value::ofInt(1)}, {"fNothing", Value()}});
    EXPECT_TRUE(setNumber(*o, "fLoopGain.currentValue", 2.75));
    EXPECT_EQ(gain->get("currentValue")->asDouble(), 2.75);
    EXPECT_TRUE(setNumber(*o, "..fLoopGain..currentValue.", 3));
    EXPECT_EQ(gain->get("currentValue")->asDouble(), 3);
    // Each path breaks off before a writable field: at a value that is no object, at a field that
    // does not exist, or at once because no component is left.
    for (const char* path : {"fNumber.currentValue", "fNothing.currentValue", "fMissing.currentValue", "fLoopGain.fMissing",
                             "", "..", "fMissing"}) {
        EXPECT_FALSE(setNumber(*o, path, 4)) << path;
    }
    EXPECT_EQ(gain->get("currentValue")->asDouble(), 3);
    EXPECT_EQ(o->get("fNumber")->asInt(), 1);
}

// When the addressed field holds an object with fIntValueProperties and fProperties, the number
// goes into the currentValue of both. Each is converted to its own kind, so 41.6 becomes the int
// 42 in one and the short 42 in the other. One successful write is enough for the call to return
// true.
TEST(LscFelder, SetNumberWritesBothPropertiesOfANumberWrapper) {
    Graph g;
    Instance* intProps = makeObject(g, kParameterPackage + "IntProperty", {{"currentValue", Value::ofInt(0)}});
    Instance* props = makeObject(g, kParameterPackage + "IntProperty", {{"currentValue", Value::ofShort(0)}});
    Instance* wrapper = makeObject(g, kParameterPackage + "IntValue", {{"fIntValueProperties", intProps}, {"fProperties", props}});
    Instance* o = makeObject(g, kParameterPackage + "SomeParameter", {{"fOn", wrapper}});
    EXPECT_TRUE(setNumber(*o, "fOn", 41.6));
    EXPECT_EQ(intProps->get("currentValue")->asInt(), 42);
    EXPECT_EQ(shape(props->get("currentValue")), shape(Value::ofShort(42)));

    // One usable property is enough; one that takes no number is left alone.
    Instance* flagProps = makeObject(g, kParameterPackage + "FlagProperty", {{"currentValue", Value::ofBool(false)}});
    Instance* onlyProps = makeObject(g, kParameterPackage + "IntProperty", {{"currentValue", Value::ofLong(0)}});
    Instance* mixed = makeObject(g, kParameterPackage + "IntValue", {{"fIntValueProperties", flagProps}, {"fProperties", onlyProps}});
    Instance* p = makeObject(g, kParameterPackage + "SomeParameter", {{"fOn", mixed}});
    EXPECT_TRUE(setNumber(*p, "fOn", 7));
    EXPECT_EQ(onlyProps->get("currentValue")->asInt(), 7);
    EXPECT_EQ(flagProps->get("currentValue")->asBool(), false);

    // Neither field helps here: the property under fIntValueProperties holds a bool, and the
    // usable one sits under fOther, a name that is not looked at.
    Instance* useless = makeObject(g, kParameterPackage + "IntValue", {{"fIntValueProperties", flagProps}, {"fOther", intProps}});
    Instance* q = makeObject(g, kParameterPackage + "SomeParameter", {{"fOn", useless}});
    EXPECT_FALSE(setNumber(*q, "fOn", 9));
    EXPECT_FALSE(setNumber(*p, "fOn", kNaN));
    EXPECT_EQ(onlyProps->get("currentValue")->asInt(), 7);
}

// The search runs through the elements of fInConnectors in order and returns the first object
// found in a connector's fParameter, or null when there is none.
TEST(LscFelder, ParameterObjectIsTheFirstConnectorParameterObject) {
    Graph g;
    Instance* first = makeObject(g, kParameterPackage + "OnDelayParameter", {});
    Instance* second = makeObject(g, kParameterPackage + "OffDelayParameter", {});
    auto connector = [&](Value parameter) { return Value(makeObject(g, kConnectorPackage + "ParameterInBlockConnector", {{"fParameter", parameter}})); };
    Instance* bare = makeObject(g, kConnectorPackage + "InConnector", {{"other", Value::ofInt(1)}});
    // A parameter declared by a superclass of the connector counts as well.
    ClassDesc* base = testing::makeClass(g, kConnectorPackage + "Connector", {{'L', "fParameter", "Ljava/lang/Object;"}});
    // The new class adds no fields of its own, so the first part of the object's data belongs to
    // the superclass and its only value is fParameter.
    Instance* derived = makeObject(g, kConnectorPackage + "DerivedConnector", {}, base);
    derived->data.front().values[0] = Value(first);
    // Four elements must be passed over before derived: a null, an int, a connector without
    // fParameter and one whose fParameter is null. Getting second instead of first would mean that
    // the inherited field was missed.
    Instance* block = makeObject(g, kBlockPackage + "OnDelayBlock",
                                 {{"fInConnectors", makeArray(g, "[Ljava.lang.Object;",
                                                              {Value(), Value::ofInt(3), bare, connector(Value()),
                                                               derived, connector(second)})}});
    EXPECT_EQ(parameterObject(*block), first);
    Instance* none = makeObject(g, kBlockPackage + "OnDelayBlock", {{"fInConnectors", makeArray(g, "[Ljava.lang.Object;", {bare})}});
    EXPECT_EQ(parameterObject(*none), nullptr);
    Instance* noArray = makeObject(g, kBlockPackage + "OnDelayBlock", {{"fInConnectors", connector(Value(second))}});
    EXPECT_EQ(parameterObject(*noArray), nullptr);
}

std::string baseOf(const Instance& timer) {
    const Instance* unit = objectField(timer, "fParamTime");
    return unit ? simple(*unit) : "";
}

// The unit follows from the duration after rounding to whole milliseconds. 5999.0004 s gives
// 5999000 ms and stays in minutes, whereas 5999.0006 s gives 5999001 ms and moves to hours.
TEST(LscFelder, SetTimeChoosesTheTimeBaseByDuration) {
    struct Case {
        double seconds;
        std::string base;
        std::int64_t ms;
    };
    // Below 100 s the unit is HighResolutionSeconds, from 100 s up to and including 5999 s it is
    // Minutes, and beyond that Hours. A negative duration falls into the lowest range and keeps
    // its sign, and 0.0004 s rounds to 0 ms.
    const Case cases[] = {
        {5, "HighResolutionSeconds", 5000},  {99.9, "HighResolutionSeconds", 99900},
        {0.0004, "HighResolutionSeconds", 0}, {-1, "HighResolutionSeconds", -1000},
        {100, "Minutes", 100000},            {5999, "Minutes", 5999000},
        {5999.0004, "Minutes", 5999000},     {5999.0006, "Hours", 5999001},
        {6000, "Hours", 6000000},
        {356400, "Hours", 356400000},
    };
    for (const Case& c : cases) {
        Graph g;
        Instance* timer = makeTimer(g, testing::kAllBases, "Minutes");
        // The unit in fPassedTime must stay the same object even when fParamTime changes its base;
        // its fTime has to be 0 afterwards.
        Instance* passed = objectField(*timer, "fPassedTime");
        ASSERT_TRUE(setTime(g, *timer, c.seconds)) << c.seconds;
        EXPECT_EQ(baseOf(*timer), c.base) << c.seconds;
        EXPECT_EQ(objectField(*timer, "fParamTime")->get("fTime")->asInt(), c.ms) << c.seconds;
        EXPECT_EQ(objectField(*timer, "fPassedTime"), passed);
        EXPECT_EQ(passed->get("fTime")->asInt(), 0);
        EXPECT_EQ(shape(timer->get("fState")), shape(Value::ofInt(0)));
    }
}

// A timer without units gets copies in both fields. If an offered unit were placed there directly,
// writing a duration would also change the entry in fAvailableTimeUnits.
TEST(LscFelder, SetTimeCopiesUnitsInsteadOfSharingThem) {
    Graph g;
    Instance* timer = makeTimer(g, testing::kAllBases, "");
    const auto units = objectElements(timer->get("fAvailableTimeUnits"));
    ASSERT_TRUE(setTime(g, *timer, 2));
    Instance* param = objectField(*timer, "fParamTime");
    Instance* passed = objectField(*timer, "fPassedTime");
    ASSERT_TRUE(param && passed);
    EXPECT_NE(param, passed);
    EXPECT_EQ(std::count(units.begin(), units.end(), param) + std::count(units.begin(), units.end(), passed), 0);
    EXPECT_EQ(simple(*param), "HighResolutionSeconds");
    EXPECT_EQ(param->get("fTime")->asInt(), 2000);
    EXPECT_EQ(units.front()->get("fTime")->asInt(), 1000);  // the offered unit is unchanged

    // A change of base replaces the unit again by a fresh copy.
    ASSERT_TRUE(setTime(g, *timer, 120));
    EXPECT_NE(objectField(*timer, "fParamTime"), param);
    EXPECT_EQ(baseOf(*timer), "Minutes");
}

// When HighResolutionSeconds is not offered, a short duration uses Seconds. A missing Minutes has
// no such substitute: the call returns false and the timer keeps its unit, time and state.
TEST(LscFelder, SetTimeFallsBackToSecondsAndFailsWithoutAFittingUnit) {
    Graph g;
    Instance* seconds = makeTimer(g, {"Seconds", "Minutes", "Hours"}, "");
    ASSERT_TRUE(setTime(g, *seconds, 30));
    EXPECT_EQ(baseOf(*seconds), "Seconds");
    EXPECT_EQ(objectField(*seconds, "fParamTime")->get("fTime")->asInt(), 30000);

    Instance* noMinutes = makeTimer(g, {"HighResolutionSeconds", "Hours"}, "HighResolutionSeconds");
    Instance* before = objectField(*noMinutes, "fParamTime");
    EXPECT_FALSE(setTime(g, *noMinutes, 600));
    EXPECT_EQ(objectField(*noMinutes, "fParamTime"), before);
    EXPECT_EQ(before->get("fTime")->asInt(), 1000);
    EXPECT_EQ(noMinutes->get("fState")->asInt(), 3);

    Instance* empty = makeTimer(g, {}, "");
    EXPECT_FALSE(setTime(g, *empty, 1));
    EXPECT_TRUE(empty->get("fParamTime")->isNull());
}

// The duration keeps the integer kind of the unit's fTime. 3e6 s is 3000000000 ms, above the int
// limit of 2147483647, so a long takes it and an int refuses it, without the clamping that
// setNumber applies to fields.
TEST(LscFelder, SetTimeKeepsALongTimeLongAndRefusesWhatDoesNotFit) {
    Graph g;
    Instance* longTimer = makeTimer(g, testing::kAllBases, "Hours", Value::ofLong(7));
    ASSERT_TRUE(setTime(g, *longTimer, 3e6));  // 3e9 ms: only a long holds it
    EXPECT_EQ(shape(objectField(*longTimer, "fParamTime")->get("fTime")), shape(Value::ofLong(3000000000)));
    EXPECT_EQ(shape(objectField(*longTimer, "fPassedTime")->get("fTime")), shape(Value::ofLong(0)));

    // A refused duration has to leave the unit, its time and the state as they were, so the checks
    // must come before the first write to the timer.
    for (const double seconds : {3e6, kNaN, kInf, 1e300}) {
        Instance* timer = makeTimer(g, testing::kAllBases, "Minutes");
        Instance* before = objectField(*timer, "fParamTime");
        EXPECT_FALSE(setTime(g, *timer, seconds)) << seconds;
        EXPECT_EQ(objectField(*timer, "fParamTime"), before);
        EXPECT_EQ(before->get("fTime")->asInt(), 1000);
        EXPECT_EQ(timer->get("fState")->asInt(), 3);
    }
    // Nothing is placed either when the timer had no unit yet.
    Instance* fresh = makeTimer(g, testing::kAllBases, "");
    EXPECT_FALSE(setTime(g, *fresh, 3e6));
    EXPECT_TRUE(fresh->get("fParamTime")->isNull());
    EXPECT_TRUE(fresh->get("fPassedTime")->isNull());

    // A unit with no int or long "fTime" cannot hold the duration: false, and the timer stays.
    for (const std::vector<Feld>& time : {std::vector<Feld>{}, std::vector<Feld>{{"fTime", Value::ofBool(false)}}}) {
        // The class name matches a duration of 5 s, so the refusal below comes from fTime: missing
        // in the first round, a bool in the second.
        Instance* unit = makeObject(g, kParameterPackage + "time.HighResolutionSeconds", time);
        Instance* timer = makeObject(g, kParameterPackage + "Timer",
                                     {{"fAvailableTimeUnits", makeArray(g, "[Ljava.lang.Object;", {unit})},
                                      {"fParamTime", Value()},
                                      {"fState", Value::ofInt(3)}});
        EXPECT_FALSE(setTime(g, *timer, 5)) << time.size();
        EXPECT_TRUE(timer->get("fParamTime")->isNull());
        EXPECT_EQ(timer->get("fState")->asInt(), 3);
    }
}

}  // namespace
}  // namespace gatterbau::lsc
