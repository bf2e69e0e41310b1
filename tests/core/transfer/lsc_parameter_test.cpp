/*
 * Checks how a block's settings reach a project object graph: numbers, times, flags and message
 * lines go into the fields of a parameter object, and the text in the block's figure is rebuilt
 * from the same settings. A block is made from a map of keys, a small graph of objects is
 * assembled around a parameter object, the transfer runs, and the fields are read back by dotted
 * path. The transfer returns the keys it could not place, and that list is compared along with the
 * fields. The helpers hold a reference to a local graph and must not outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/transfer/lsc_object_fixtures.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_graph.hpp"
#include "transfer/lsc_parameter.hpp"

namespace gatterbau::lsc {
namespace {

using java_serial::ClassDesc;
using testing::Feld;
using testing::kAllBases;
using testing::kBlockPackage;
using testing::kConnectorPackage;
using testing::kFigurePackage;
using testing::kParameterPackage;
using testing::makeArray;
using testing::makeObject;
using testing::makeTimer;
using testing::makeVector;
using Keys = std::vector<std::string>;

// Serves as a setting that no integer or time can represent. The field then has to keep its old
// value and the key has to be reported; in a parameter text a question mark appears instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the given keys over whatever the block's constructor has put into params. A key left out
// can still take part in the transfer: a piController built without TI moves its integral timer
// from 3000 to 30000.
gatterbau::Block makeBlock(BlockKind kind, const std::map<std::string, double>& params, std::string text = {}) {
    gatterbau::Block block(kind, 0, 0, 1);
    for (const auto& [key, value] : params) block.params[key] = value;
    block.text = std::move(text);
    return block;
}

// The template's shared parts of parameter objects.
struct Teile {
    // Parts and the objects that take them up have to come from the same graph, so a Teile is made
    // from the graph that is also handed to Baustein.
    Graph& g;

    // Builds an object whose class declares exactly the listed fields. A field left out of the
    // list is absent from the object, which is how a case makes a key untransferable.
    Instance* parameter(const std::string& name, const std::vector<Feld>& fields) {
        return makeObject(g, kParameterPackage + name, fields);
    }
    // Each call makes a new object that starts switched off, so a true flag afterwards comes from
    // the transfer, and two of these objects can be told apart by address.
    Value rem() { return parameter("Remanence", {{"fRemanence", Value::ofBool(false)}}); }
    // Starts at 3000, that is 3 s in milliseconds. A time that could not be converted is
    // recognised by this number still being there.
    Value timer() { return makeTimer(g, kAllBases, "HighResolutionSeconds", Value::ofInt(3000)); }
    // The same timer with 64-bit times. 9999 hours are 9999 * 3600000 = 35996400000 ms, more than
    // a 32-bit int holds, so fTime has to be a long and stay one.
    Value longTimer() { return makeTimer(g, kAllBases, "HighResolutionSeconds", Value::ofLong(36000)); }
    Value intProperty(std::int32_t v) { return parameter("IntProperty", {{"currentValue", Value::ofInt(v)}}); }
    // Holds the number one level deeper than intProperty, so its path ends in
    // fIntValueProperties.currentValue.
    Value intValue(std::int32_t v) { return parameter("IntValue", {{"fIntValueProperties", intProperty(v)}}); }
    // A neutral sensor: the gain is stored in hundredths, so 100 means a factor of 1.0, and with
    // offset 0 the measured range is 0 to 1000. A transfer of gain and offset has to move the
    // range too: gain 2 and offset 10 give a minimum of 10 and a maximum of 1000 * 2 + 10 = 2010.
    Value measurement() {
        return parameter("Measurement", {{"fSensor", parameter("Sensor", {{"fGain", Value::ofInt(100)},
                                                                          {"fMaxMeasuredValue", Value::ofInt(1000)},
                                                                          {"fMinMeasuredValue", Value::ofInt(0)},
                                                                          {"fOffset", Value::ofInt(0)}})}});
    }
    // degree, minute and second hold magnitudes; the sign sits in dir, 0 for zero and positive
    // angles, 1 for negative ones.
    Value geo() {
        return parameter("GeoCoordinate",
                         {{"degree", Value::ofInt(0)}, {"dir", Value::ofInt(0)}, {"minute", Value::ofInt(0)}, {"second", Value::ofInt(0)}});
    }
    Value text(const std::string& s) { return Value(g.string(s)); }
};

// A block object whose parameter connector holds the parameter object, inside a block figure
// with a picture, a parameter text and a block label.
struct Baustein {
    Graph& g;
    // May be null; the parameter connector then holds nothing, and at() must not be called because
    // it dereferences this pointer.
    Instance* params;
    // The figure refers to this object as well, in fBlock, so replacing it means changing both
    // places.
    Instance* blockObject = nullptr;
    Instance* figure = nullptr;
    Instance* parameterText = nullptr;
    Instance* label = nullptr;

    // Builds from the inside out, since an object takes its finished parts as field values:
    // connectors, block object, text figures, then the figure around them.
    Baustein(Graph& graph, Instance* parameterObject, const std::string& templateText = "")
        : g(graph), params(parameterObject) {
        // This connector has no fParameter field and stands first in fInConnectors, so the
        // parameter object is reached through the second element, not the first.
        Instance* in = makeObject(g, kConnectorPackage + "InConnector", {{"fNegated", Value::ofBool(false)}});
        Instance* par = makeObject(g, kConnectorPackage + "ParameterInBlockConnector", {{"fParameter", params}});
        blockObject = makeObject(g, kBlockPackage + "SomeBlock",
                                 {{"fInConnectors", makeArray(g, "[L" + kConnectorPackage + "Connector;", {in, par})}});
        // The template text is more than something to overwrite: its spelling of the remanence
        // line, with or without spaces around the equals sign, carries over into the new text.
        parameterText = textFigure("ParameterTextFigure", templateText);
        // Has the same two text fields as the parameter text and differs in its class name. Its B1
        // must survive an update, which shows that figures are picked by class and not by their
        // fields.
        label = textFigure("BlockTextFigure", "B1");
        figure = makeObject(g, kFigurePackage + "BlockFigure",
                            {{"fBlock", blockObject},
                             {"fFigures", makeVector(g, {makeObject(g, kFigurePackage + "PrintImageFigure", {}), parameterText, label})}});
    }

    // Puts the full text into both fields. After an update fLineText holds just the last line;
    // where a template is kept, the two fields still agree because those templates have a single
    // line.
    Instance* textFigure(const std::string& cls, const std::string& text) {
        return makeObject(g, kFigurePackage + cls, {{"fLineText", Value(g.string(text))}, {"fWholeText", Value(g.string(text))}});
    }

    // Returns the keys that were not transferred; their order counts in the comparisons. The
    // shared test answers true for objects the transfer must leave alone, and without one the
    // parts of the parameter object are written.
    Keys apply(const gatterbau::Block& block, const SharedTest& shared = {}) {
        return applyParameters(g, block, blockObject, figure, shared);
    }
    // A null string yields a marker text that matches no expectation, so the comparison fails with
    // a readable message.
    std::string text() const { return parameterText->get("fWholeText")->string().value_or("<none>"); }
    // Follows field names and array positions from the parameter object, counting from 0:
    // operator.1 is the second element of the array in the field operator.
    std::optional<Value> at(std::string_view path) const { return resolve(*params, path); }
};

// A comparable form of a stored value: kind and bits, or the text of a string.
std::string shown(const std::optional<Value>& v) {
    // Tells a wrong path apart from a wrong value and keeps the lines below from dereferencing an
    // empty optional.
    if (!v) return "<missing>";
    // Strings compare by content, because the expected text and the stored one may be two
    // different string objects.
    if (auto s = v->string()) return "\"" + *s + "\"";
    // The kind in front makes a changed type fail even when the bits agree: an int 3 does not pass
    // for a byte 3. A double has to match in every bit.
    return std::to_string(static_cast<int>(v->kind())) + ":" + std::to_string(static_cast<std::int64_t>(v->bits()));
}

// Reads the time from whichever unit fParamTime refers to after the transfer, so it still works
// when the timer has been moved to another unit. A missing path gives an empty optional, which
// equals no number.
std::optional<std::int64_t> timeAt(const Baustein& b, std::string_view timerPath) {
    const auto unit = b.at(std::string(timerPath) + ".fParamTime.fTime");
    return unit ? unit->asInt() : std::nullopt;
}

TEST(LscParameter, MessageLinesDropPlaceholdersAndKeepSixLinesOf32Characters) {
    const std::string forty(40, 'x');
    std::string umlauts;
    // In UTF-8 this letter takes two bytes, so the string is 80 bytes long. Cutting it to 32
    // characters must leave 64 bytes; a cut at 32 bytes would leave 16 characters.
    for (int i = 0; i < 40; ++i) umlauts += "ä";
    struct Case {
        std::string text;
        Keys lines;
    };
    // A placeholder is a pair of braces around letters, digits, dots or underscores. Empty braces,
    // a space, an umlaut, a line feed or a missing closing brace leave the text as it is. Removal
    // is a single pass: in {{x}} the inner pair goes and the {} left over stays. An empty text
    // still gives one empty line, and a line feed at the end gives an empty last line.
    const Case cases[] = {
        {"Abcd {T1}\nSiebenz", {"Abcd ", "Siebenz"}},
        {"", {""}},
        {"{TIME}", {""}},
        {"a\n", {"a", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5", "6"}},
        {forty, {std::string(32, 'x')}},
        {umlauts, {umlauts.substr(0, 64)}},
        {"{B001.Q}{x_y}end", {"end"}},
        {"{} {a b} {ä} {a", {"{} {a b} {ä} {a"}},
        {"{{x}}", {"{}"}},
        {"{a\n}", {"{a", "}"}},
    };
    for (const Case& c : cases) EXPECT_EQ(messageLines(c.text), c.lines) << c.text;
}

TEST(LscParameter, ParameterTextPerKind) {
    struct Case {
        BlockKind kind;
        std::map<std::string, double> params;
        // What the figure shows before the update. It decides the spelling of the remanence line
        // and is what remains for kinds that have no text of their own.
        std::string templateText;
        std::string expected;
    };
    // Times print as two pairs of digits and a unit letter: 12.5 s is 12:50s in seconds and
    // hundredths, 150 s is 02:30m, 7200 s is 02:00h. Counter thresholds drop the fraction, 9.9 to
    // 9 and -2.7 to -2, while frequency thresholds round halves away from zero, 9.5 to 10 and -4.5
    // to -5. A gain shows at least one decimal. A remanence of 0 removes its line. The place of
    // the plus sign and the space in "Point =" depend on the kind, so the strings must match
    // character by character.
    const Case cases[] = {
        {BlockKind::onDelay, {{"T", 12.5}, {"rem", 1}}, "Rem = off\n03:00s+", "Rem = on\n12:50s+"},
        {BlockKind::onDelay, {{"T", 12.5}, {"rem", 0}}, "Rem = off\n03:00s+", "12:50s+"},
        {BlockKind::retentiveOnDelay, {{"T", 150}, {"rem", 1}}, "", "Rem=on\n02:30m+"},
        {BlockKind::onOffDelay, {{"TH", 2}, {"TL", 7200}, {"rem", 1}}, "", "Rem=on\n02:00s+\n02:00h"},
        {BlockKind::randomGenerator, {{"TH", 5}, {"TL", 0.5}, {"rem", 1}}, "", "05:00s+\n00:50s"},
        {BlockKind::stairwell, {{"T", 10}, {"Tw", 3}, {"TwL", 0.5}}, "", "10:00s+\n03:00s\n00:50s"},
        {BlockKind::multiSwitch, {{"T", 10}, {"TL", 2}, {"Tw", 3}, {"TwL", 0.5}, {"rem", 1}}, "",
         "Rem=on\n10:00s+\n02:00s\n03:00s\n00:50s"},
        {BlockKind::upDownCounter, {{"On", 9.9}, {"Off", -2.7}, {"Start", 3}}, "", "On=9+\nOff=-2\nStart=3"},
        {BlockKind::frequencyTrigger, {{"On", 9.5}, {"Off", -4.5}, {"G_T", 1}}, "", "ON=10+\nOFF=-5\nG_T=01:00s"},
        {BlockKind::analogThreshold, {{"A", 2}, {"B", 3}, {"On", 500}, {"Off", 400}, {"p", 1}}, "",
         "Gain=2.0+\nOffset=3\nOn=500\nOff=400\nPoint=1"},
        {BlockKind::analogDiffTrigger, {{"A", 0.5}, {"B", 0}, {"On", 500}, {"dOff", -100}, {"p", 0}}, "",
         "Gain=0.5\nOffset=0\nOn=500\nDelta=-100\nPoint=0"},
        {BlockKind::analogComparator, {{"A", 1}, {"B", 0}, {"On", 100}, {"Off", 50}, {"p", 2}}, "",
         "On=100\nOff=50\nGain=1.0+\nOffset=0\nPoint=2"},
        {BlockKind::analogAmplifier, {{"A", 1}, {"B", -20}, {"p", 2}}, "", "Gain=1.0+\nOffset=-20\nPoint =2"},
        {BlockKind::analogAmplifier, {{"A", 1.25}, {"B", -20}, {"p", 2}}, "", "Gain=1.25+\nOffset=-20\nPoint =2"},
        {BlockKind::analogAmplifier, {{"A", kNaN}, {"B", 1e300}, {"p", -kNaN}}, "", "Gain=?+\nOffset=?\nPoint =?"},
        {BlockKind::pwm, {{"Max", 1000}, {"Min", 0}, {"T", 4}}, "", "RangeMax=1000\nRangeMin=0\n04:00s+"},
        {BlockKind::latchingRelay, {{"rem", 0}}, "Rem=on", ""},
        {BlockKind::pulseRelay, {{"rem", 1}}, "", "Rem=on"},
        {BlockKind::messageText, {{"prio", 3}, {"ackReq", 1}}, "", "Prio = 3\nQuit = on"},
        {BlockKind::messageText, {{"prio", 3}, {"ackReq", 0}}, "", "Prio = 3"},
        // Kinds without a known text keep the template's.
        {BlockKind::weeklyTimer, {}, "Mo..Fr", "Mo..Fr"},
        {BlockKind::and_, {}, "x", "x"},
        {BlockKind::astroClock, {}, "52°", "52°"},
    };
    for (const Case& c : cases) {
        Graph g;
        // There is no parameter object here: the text is built from the block and the figure
        // alone.
        Baustein b(g, nullptr, c.templateText);
        updateParameterText(g, makeBlock(c.kind, c.params), *b.figure);
        EXPECT_EQ(b.text(), c.expected) << rawValue(c.kind);
        // fLineText takes the part after the last line feed. Without a line feed rfind gives npos,
        // and the whole text counts as the last line.
        const auto lastFeed = c.expected.rfind('\n');
        const std::string lastLine = lastFeed == std::string::npos ? c.expected : c.expected.substr(lastFeed + 1);
        EXPECT_EQ(b.parameterText->get("fLineText")->string(), lastLine) << rawValue(c.kind);
        EXPECT_EQ(b.label->get("fWholeText")->string(), "B1");
    }
}

TEST(LscParameter, ParameterTextGoesIntoEveryParameterTextFigure) {
    Graph g;
    Baustein b(g, nullptr, "Rem = off");
    Instance* second = b.textFigure("ParameterTextFigure", "");
    // Replaces the contents of the figure's vector: the picture goes, and the two parameter texts
    // now stand with the label between them, so an update that stops at the first match would miss
    // the second.
    setElements(b.figure->get("fFigures"), {b.parameterText, b.label, second});
    updateParameterText(g, makeBlock(BlockKind::onDelay, {{"T", 3}, {"rem", 1}}), *b.figure);
    EXPECT_EQ(b.text(), "Rem = on\n03:00s+");
    // This figure was empty before, yet it gets the spaced spelling found in the other one: a
    // single text is made for the whole block figure.
    EXPECT_EQ(second->get("fWholeText")->string(), "Rem = on\n03:00s+");
    // Equal text, but two string objects, so a later change to one figure's string cannot show up
    // in the other.
    EXPECT_NE(second->get("fWholeText")->jstring(), b.parameterText->get("fWholeText")->jstring());

    // Without parameter text figures there is nothing to write.
    setElements(b.figure->get("fFigures"), {b.label});
    updateParameterText(g, makeBlock(BlockKind::onDelay, {}), *b.figure);
    EXPECT_EQ(b.label->get("fWholeText")->string(), "B1");
}

TEST(LscParameter, WithoutParameterObjectEveryKeyIsReturnedAndNothingWritten) {
    Graph g;
    Baustein b(g, nullptr, "Rem=off\n03:00s+");
    // rem is reported although the block was given just T: the list covers the keys of the kind,
    // not only those a caller has set.
    EXPECT_EQ(b.apply(makeBlock(BlockKind::onDelay, {{"T", 5}})), (Keys{"T", "rem"}));
    EXPECT_EQ(b.apply(makeBlock(BlockKind::weeklyTimer, {})),
              (Keys{"d1", "on1", "off1", "d2", "on2", "off2", "d3", "on3", "off3", "pulse"}));
    // The text stays as well. With nothing transferred, a new text would show a time that the
    // stored parameters do not have.
    EXPECT_EQ(b.text(), "Rem=off\n03:00s+");
}

TEST(LscParameter, TimerAndRemanenceAreWrittenAndTheTextRebuilt) {
    Graph g;
    Teile t{g};
    Baustein b(g, t.parameter("OnDelayParameter", {{"fRem", t.rem()}, {"fTimer", t.timer()}}));
    // 12.5 s are stored as 12500 in the unit of high resolution. The figure started with an empty
    // text, so the remanence line comes out without spaces.
    EXPECT_EQ(b.apply(makeBlock(BlockKind::onDelay, {{"T", 12.5}, {"rem", 1}})), Keys{});
    EXPECT_EQ(timeAt(b, "fTimer"), 12500);
    EXPECT_EQ(b.at("fRem.fRemanence")->asBool(), true);
    EXPECT_EQ(b.text(), "Rem=on\n12:50s+");

    // A timer of minutes and a remanence switched off.
    EXPECT_EQ(b.apply(makeBlock(BlockKind::onDelay, {{"T", 600}, {"rem", 0}})), Keys{});
    // 600 s lead to another unit, so the class of the object in fParamTime is checked and not just
    // a number.
    EXPECT_EQ(simple(*b.at("fTimer.fParamTime")->instance()), "Minutes");
    EXPECT_EQ(b.at("fRem.fRemanence")->asBool(), false);
    // Built anew from the current settings: the remanence line of the first transfer is gone
    // because rem is now 0.
    EXPECT_EQ(b.text(), "10:00m+");
}

TEST(LscParameter, TheParameterObjectOfTheBlockObjectItselfServesWithoutConnector) {
    Graph g;
    Teile t{g};
    // fDecimalPlace and the measurement together cover the three keys of the amplifier, so no key
    // may be left over.
    Instance* params = t.parameter("AmplifierParameter", {{"fDecimalPlace", Value::ofInt(0)}, {"fMeasurement", t.measurement()}});
    // Starts without a parameter object and is then rewired by hand. params is set for at(),
    // blockObject for apply(), and fBlock so that the figure no longer refers to the block object
    // made by the constructor.
    Baustein b(g, nullptr);
    b.params = params;
    b.blockObject = makeObject(g, kBlockPackage + "AmplifierBlock", {{"fInConnectors", Value()}, {"fParameter", params}});
    b.figure->set("fBlock", b.blockObject);
    EXPECT_EQ(b.apply(makeBlock(BlockKind::analogAmplifier, {{"A", 1.5}, {"B", -20}, {"p", 1}})), Keys{});
    EXPECT_EQ(b.at("fMeasurement.fSensor.fGain")->asInt(), 150);
    EXPECT_EQ(b.at("fMeasurement.fSensor.fOffset")->asInt(), -20);
    EXPECT_EQ(b.at("fDecimalPlace")->asInt(), 1);
    // The range follows gain and offset: 0 * 1.5 - 20 = -20 for the minimum and 1000 * 1.5 - 20 =
    // 1480 for the maximum.
    EXPECT_EQ(b.at("fMeasurement.fSensor.fMinMeasuredValue")->asInt(), -20);
    EXPECT_EQ(b.at("fMeasurement.fSensor.fMaxMeasuredValue")->asInt(), 1480);
    EXPECT_EQ(b.text(), "Gain=1.5+\nOffset=-20\nPoint =1");
}

TEST(LscParameter, RemanenceSkipsSharedObjectsAndOtherBlockObjects) {
    Graph g;
    Teile t{g};
    // Three remanence objects of the same class, told apart by where they hang: directly in the
    // parameter object, there but marked as shared, and behind another block object.
    const Value own = t.rem();
    const Value shared = t.rem();
    const Value behindBlock = t.rem();
    // The block package in the class name marks this as another block's object. The search has to
    // stop here, or setting one block would switch the remanence of its neighbour.
    Instance* otherBlock = makeObject(g, kBlockPackage + "OtherBlock", {{"fRem", behindBlock}});
    Baustein b(g, t.parameter("LatchingRelayParameter", {{"fOther", otherBlock}, {"fRem", own}, {"fShared", shared}}));
    // Compares addresses, so exactly this one object is held back and not others of its class.
    const SharedTest keep = [&](Instance* o) { return o == shared.instance(); };
    // One remanence written is enough for the key to count as transferred, even though two others
    // were skipped.
    EXPECT_EQ(b.apply(makeBlock(BlockKind::latchingRelay, {{"rem", 1}}), keep), Keys{});
    EXPECT_EQ(own.instance()->get("fRemanence")->asBool(), true);
    EXPECT_EQ(shared.instance()->get("fRemanence")->asBool(), false);
    EXPECT_EQ(behindBlock.instance()->get("fRemanence")->asBool(), false);

    // A shared parameter object is not entered at all.
    const SharedTest all = [](Instance*) { return true; };
    // The first transfer has switched this on. It is reset so that the last check can tell whether
    // the second transfer wrote it again.
    own.instance()->set("fRemanence", Value::ofBool(false));
    EXPECT_EQ(b.apply(makeBlock(BlockKind::latchingRelay, {{"rem", 1}}), all), Keys{"rem"});
    EXPECT_EQ(own.instance()->get("fRemanence")->asBool(), false);
}

TEST(LscParameter, AstroClockWritesDegreesMinutesAndSecondsWithCarry) {
    struct Case {
        double lat;
        std::array<std::int64_t, 4> expected;  // degree, minute, second, dir
    };
    // 48.1375 degrees: 0.1375 * 60 = 8.25 gives 8 minutes, and 0.25 * 60 gives 15 seconds.
    // 59.99999 is 59 degrees, 59 minutes and 59.964 seconds; the seconds round to 60 and carry
    // through the minutes to 60 degrees. For -0.5 the degree is 0 and cannot show a sign, so dir
    // alone tells south from north.
    const Case cases[] = {
        {48.1375, {48, 8, 15, 0}},   {-11.575, {11, 34, 30, 1}}, {10.1, {10, 6, 0, 0}},
        {59.99999, {60, 0, 0, 0}},   {-0.5, {0, 30, 0, 1}},      {0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Graph g;
        Teile t{g};
        Baustein b(g, t.parameter("AstronomicalClockParameter",
                                  {{"fLatitude", t.geo()}, {"fLongitude", t.geo()}, {"fTimeZone", t.intProperty(1)},
                                   {"sunriseOffset", t.intProperty(0)}, {"sunsetOffset", t.intProperty(0)}}));
        // The longitude gets the negated latitude, so one case covers both signs. The object has
        // no field for dst, which is therefore the one key left over.
        EXPECT_EQ(b.apply(makeBlock(BlockKind::astroClock, {{"lat", c.lat}, {"lon", -c.lat}, {"tz", 2}, {"offR", -5}})),
                  Keys{"dst"});
        for (const char* coordinate : {"fLatitude", "fLongitude"}) {
            const std::string path(coordinate);
            // Dereferences the optionals directly, so the four fields must exist and hold
            // integers.
            const std::array<std::int64_t, 4> written = {*b.at(path + ".degree")->asInt(), *b.at(path + ".minute")->asInt(),
                                                         *b.at(path + ".second")->asInt(), *b.at(path + ".dir")->asInt()};
            std::array<std::int64_t, 4> expected = c.expected;
            // The negated angle flips dir between 0 and 1. Zero is left out because negative zero
            // counts as not negative and keeps dir at 0.
            if (path == "fLongitude" && c.lat != 0) expected[3] = 1 - expected[3];
            EXPECT_EQ(written, expected) << c.lat << " " << path;
        }
        EXPECT_EQ(b.at("fTimeZone.currentValue")->asInt(), 2);
        EXPECT_EQ(b.at("sunriseOffset.currentValue")->asInt(), -5);
    }
}

TEST(LscParameter, YearlyTimerSplitsDatesIntoMonthDayAndYear) {
    Graph g;
    Teile t{g};
    // A stored date is month * 256 + day: 257 is the first of January, 3103 = 12 * 256 + 31 the
    // last of December. The year has no room in it and lives in the parameter object.
    auto date = [&](std::int32_t v) { return t.parameter("YearDate", {{"fEveryMonth", Value::ofBool(false)}, {"fTime", Value::ofInt(v)}}); };
    Baustein b(g, t.parameter("YearClockParameter",
                              {{"fEndYear", Value::ofInt(2099)}, {"fPulse", Value::ofBool(false)}, {"fStartYear", Value::ofInt(2026)},
                               {"fYearly", Value::ofBool(false)}, {"fOffTime", date(3103)}, {"fOnTime", date(257)}}));
    EXPECT_EQ(b.apply(makeBlock(BlockKind::yearlyTimer,
                                {{"onD", 20240315}, {"offD", 20251231}, {"monthly", 1}, {"yearly", 1}, {"pulse", 1}})),
              Keys{});
    // 20240315 splits into year 2024, month 3 and day 15, and 3 * 256 + 15 = 783.
    EXPECT_EQ(b.at("fOnTime.fTime")->asInt(), 783);
    EXPECT_EQ(b.at("fOffTime.fTime")->asInt(), 3103);
    EXPECT_EQ(b.at("fStartYear")->asInt(), 2024);
    EXPECT_EQ(b.at("fEndYear")->asInt(), 2025);
    // One key, monthly, is written into both date objects, so switch-on and switch-off cannot
    // disagree about it.
    EXPECT_EQ(b.at("fOnTime.fEveryMonth")->asBool(), true);
    EXPECT_EQ(b.at("fOffTime.fEveryMonth")->asBool(), true);
    EXPECT_EQ(b.at("fYearly")->asBool(), true);
    EXPECT_EQ(b.at("fPulse")->asBool(), true);

    // A date no integer holds stays untransferred and its fields keep their values.
    EXPECT_EQ(b.apply(makeBlock(BlockKind::yearlyTimer, {{"onD", kNaN}, {"offD", 1e300}})), (Keys{"onD", "offD"}));
    EXPECT_EQ(b.at("fOnTime.fTime")->asInt(), 783);
    EXPECT_EQ(b.at("fEndYear")->asInt(), 2025);
}

TEST(LscParameter, MessageTextWritesLinesCodesTickerAndReceipt) {
    struct Case {
        double tick;
        Keys missing;
        bool tickerFlag;
        std::int64_t tickerType;
    };
    // tickT is reported only when the ticker is switched on. With tick at 0 it has no effect, and
    // nothing counts as lost.
    const Case cases[] = {{0, {}, false, 0}, {2, {"tickT"}, true, 1}};
    for (const Case& c : cases) {
        Graph g;
        Teile t{g};
        // The contents start as sixteen zeros, so a space code found later was written by the
        // transfer, also in a line without text.
        auto line = [&](std::int32_t n) {
            return Value(t.parameter("MessageLineRTF", {{"fLineNumber", Value::ofInt(n)},
                                                        {"fTickerFlag", Value::ofBool(false)},
                                                        {"fContents", makeArray(g, "[I", testing::intValues(16, 0))}}));
        };
        // Line numbers count from 0, so number 1 takes the second line of the text. A negative
        // number belongs to no line and has to end up blank.
        const Value second = line(1), negative = line(-1);
        Instance* rtf = t.parameter("MessageRTF", {{"fTickerType", Value::ofInt(0)},
                                                   {"fMessageLineRTF", makeArray(g, "[LMessageLineRTF;", {second, negative})}});
        auto message = [&](Value n) { return Value(t.parameter("MessageLine", {{"fLineNumber", n}, {"fText", t.text("alt")}})); };
        const Value first = message(Value::ofInt(0)), third = message(Value::ofInt(2)), unnumbered = message(Value());
        // The receipt flag is declared on two class levels; both are written.
        ClassDesc* base = testing::makeClass(g, kParameterPackage + "MessageBase", {{'Z', "fReceipt"}});
        Instance* params = makeObject(g, kParameterPackage + "MessageParameter",
                                      {{"fReceipt", Value::ofBool(false)},
                                       {"fMessage", makeArray(g, "[LMessageLine;", {first, third, unnumbered})},
                                       {"fMessageRTFs", makeArray(g, "[LMessageRTF;", {rtf})},
                                       {"fPriority", t.parameter("Priority", {{"value", Value::ofInt(0)}})}},
                                      base);
        Baustein b(g, params);
        EXPECT_EQ(b.apply(makeBlock(BlockKind::messageText, {{"prio", 3}, {"ackReq", 1}, {"tick", c.tick}},
                                    "Äbcd {T1}\nMotor €")),
                  c.missing);
        // The placeholder is dropped, while the space in front of it stays at the end of the line.
        EXPECT_EQ(first.instance()->get("fText")->string(), "Äbcd ");
        EXPECT_EQ(third.instance()->get("fText")->string(), "");
        EXPECT_EQ(unnumbered.instance()->get("fText")->string(), "Äbcd ");

        std::vector<std::int64_t> codes;
        for (const Value& v : second.instance()->get("fContents")->array()->elements) codes.push_back(*v.asInt());
        // "Motor €" gives seven codes, with 63, the question mark, in place of the euro sign. Nine
        // spaces fill the rest up to the array's sixteen.
        EXPECT_EQ(codes, (std::vector<std::int64_t>{77, 111, 116, 111, 114, 32, 63, 32, 32, 32, 32, 32, 32, 32, 32, 32}));
        for (const Value& v : negative.instance()->get("fContents")->array()->elements) EXPECT_EQ(v.asInt(), 32);
        EXPECT_EQ(second.instance()->get("fTickerFlag")->asBool(), c.tickerFlag);
        // The ticker flag goes only to lines that show text, so the blank line keeps it off even
        // when tick is 2.
        EXPECT_EQ(negative.instance()->get("fTickerFlag")->asBool(), false);
        EXPECT_EQ(rtf->get("fTickerType")->asInt(), c.tickerType);
        EXPECT_EQ(b.at("fPriority.value")->asInt(), 3);
        // data holds one entry per class level, the superclass first. The flag is read by position
        // because a lookup by name would return a single one of the two.
        EXPECT_EQ(params->data[0].values[0].asBool(), true);
        EXPECT_EQ(params->data[1].values[0].asBool(), true);
        EXPECT_EQ(b.text(), "Prio = 3\nQuit = on");
    }
}

// Kind rules and number fields: the parameter object's fields after the transfer, and the keys
// left over.
TEST(LscParameter, KindRulesWriteTheirFieldsAndReportWhatTheyCouldNot) {
    // One graph serves the whole table, because the objects in the field lists are created while
    // the table is built, before the loop starts.
    Graph g;
    Teile t{g};
    struct Case {
        BlockKind kind;
        std::map<std::string, double> params;
        // Lists the fields the object has. In the second edgeIntervalRelay case fTimer is missing,
        // so TH is left over although TL still finds fBreakTimer.
        std::vector<Feld> fields;
        // Dotted paths with the value, including its kind, that must stand there afterwards. Some
        // cases repeat the starting value to show that a field was not touched.
        std::vector<std::pair<std::string, Value>> expected;
        // Compared in order, so a rule that reports its keys in another sequence fails here.
        Keys missing;
    };
    const Value no = Value::ofBool(false), yes = Value::ofBool(true);
    // Sn is an exponent held within 0 to 5: 3 gives 8 * 2^3 = 64, 9 gives 256 and -2 gives 8. reg
    // and out count from 1 but are stored from 0, so 2 becomes 1 and 8 becomes 7. OT 1.5 is stored
    // as 90, in sixtieths. err 0 selects zero division, 1 overflow and 2 both. For q0 and the
    // softkey's type a 1 is stored as false. 3e9 exceeds a 32-bit int, so On keeps 5 and is
    // reported.
    const Case cases[] = {
        {BlockKind::edgeIntervalRelay, {{"N", 4.9}, {"TH", 2}, {"TL", 0.25}},
         {{"fCycles", Value::ofInt(1)}, {"fBreakTimer", t.timer()}, {"fRem", t.rem()}, {"fTimer", t.timer()}},
         {{"fCycles", Value::ofInt(4)}, {"fTimer.fParamTime.fTime", Value::ofInt(2000)}, {"fBreakTimer.fParamTime.fTime", Value::ofInt(250)}},
         {}},
        {BlockKind::edgeIntervalRelay, {{"N", 1e300}}, {{"fCycles", Value::ofInt(1)}, {"fBreakTimer", t.timer()}, {"fRem", t.rem()}},
         {{"fCycles", Value::ofInt(1)}}, {"TH", "N"}},
        {BlockKind::stopwatch, {{"tb", 3}}, {{"fOutputTimeBase", t.parameter("TimeBase", {{"fTimeBaseKey", Value::ofInt(1)}})}},
         {{"fOutputTimeBase.fTimeBaseKey", Value::ofInt(3)}}, {}},
        {BlockKind::upDownCounter, {{"On", 9.9}, {"Off", -2.5}, {"Start", 7}},
         {{"fStartValue", Value::ofInt(0)}, {"fOff", t.intValue(0)}, {"fOn", t.intValue(5)}, {"fRem", t.rem()}},
         {{"fOn.fIntValueProperties.currentValue", Value::ofInt(9)}, {"fOff.fIntValueProperties.currentValue", Value::ofInt(-2)},
          {"fStartValue", Value::ofInt(7)}},
         {}},
        {BlockKind::upDownCounter, {{"On", 3e9}, {"Start", kNaN}},
         {{"fStartValue", Value::ofInt(0)}, {"fOff", t.intValue(0)}, {"fOn", t.intValue(5)}, {"fRem", t.rem()}},
         {{"fOn.fIntValueProperties.currentValue", Value::ofInt(5)}, {"fStartValue", Value::ofInt(0)}}, {"On", "Start"}},
        {BlockKind::hoursCounter, {{"MI", 9999}, {"OT", 1.5}, {"q0", 1}},
         {{"fMaintenanceInterval", Value::ofInt(0)}, {"fOperatingTime", Value::ofInt(0)},
          {"fOutputIndependentOfEn", yes}, {"fMI_Timer", t.longTimer()}},
         {{"fMI_Timer.fParamTime.fTime", Value::ofLong(35996400000)}, {"fMaintenanceInterval", Value::ofInt(9999)},
          {"fOperatingTime", Value::ofInt(90)}, {"fOutputIndependentOfEn", no}},
         {}},
        {BlockKind::mathError, {{"ref", 3}, {"err", 2}, {"autoRst", 1}},
         {{"fAutoResetMode", no}, {"fDetectOverflow", no}, {"fDetectZeroDivision", no}, {"fReferencedBlockNumber", Value::ofInt(0)}},
         {{"fDetectZeroDivision", yes}, {"fDetectOverflow", yes}, {"fAutoResetMode", yes}, {"fReferencedBlockNumber", Value::ofInt(3)}},
         {}},
        {BlockKind::mathError, {{"err", 0}}, {{"fDetectOverflow", yes}, {"fDetectZeroDivision", no}},
         {{"fDetectZeroDivision", yes}, {"fDetectOverflow", no}}, {"ref"}},
        {BlockKind::mathError, {{"err", 1}}, {{"fDetectOverflow", no}, {"fDetectZeroDivision", yes}},
         {{"fDetectZeroDivision", no}, {"fDetectOverflow", yes}}, {"ref"}},
        {BlockKind::piController, {{"Dir", 1}, {"A", 2}, {"B", 10}, {"KC", 2.5}, {"SP", 300}},
         {{"fDirection", Value::ofChar('+')}, {"fDecimalPlace", Value::ofInt(0)}, {"fManualOutput", Value::ofInt(0)},
          {"fSetpoint", Value::ofInt(500)}, {"fIntegralTimer", t.timer()},
          {"fLoopGain", t.parameter("DoubleProperty", {{"currentValue", Value::ofDouble(1)}})}, {"fMeasurement", t.measurement()}},
         {{"fDirection", Value::ofChar('-')}, {"fLoopGain.currentValue", Value::ofDouble(2.5)}, {"fSetpoint", Value::ofInt(300)},
          {"fMeasurement.fSensor.fGain", Value::ofInt(200)}, {"fMeasurement.fSensor.fMinMeasuredValue", Value::ofInt(10)},
          {"fMeasurement.fSensor.fMaxMeasuredValue", Value::ofInt(2010)}, {"fIntegralTimer.fParamTime.fTime", Value::ofInt(30000)}},
         {"Min", "Max"}},
        {BlockKind::analogFilter, {{"Sn", 3}}, {{"fSampleNumber", Value::ofInt(8)}}, {{"fSampleNumber", Value::ofInt(64)}}, {}},
        {BlockKind::analogFilter, {{"Sn", 9}}, {{"fSampleNumber", Value::ofInt(8)}}, {{"fSampleNumber", Value::ofInt(256)}}, {}},
        {BlockKind::analogFilter, {{"Sn", -2}}, {{"fSampleNumber", Value::ofInt(16)}}, {{"fSampleNumber", Value::ofInt(8)}}, {}},
        {BlockKind::analogFilter, {{"Sn", kNaN}}, {{"fSampleNumber", Value::ofInt(16)}}, {{"fSampleNumber", Value::ofInt(16)}}, {"Sn"}},
        {BlockKind::maxMin, {{"ERst", 1}, {"Mode", 2}, {"p", 1}, {"rem", 1}},
         {{"fDecimalPlace", Value::ofInt(0)}, {"fMode", Value::ofInt(1)}, {"fResetMaxMin", no}, {"fRem", t.rem()}},
         {{"fResetMaxMin", yes}, {"fMode", Value::ofInt(2)}, {"fDecimalPlace", Value::ofInt(1)}, {"fRem.fRemanence", yes}}, {}},
        {BlockKind::pulseRelay, {{"prio", 1}}, {{"fPreference", t.text("RS")}, {"fRem", t.rem()}}, {{"fPreference", t.text("SR")}}, {}},
        {BlockKind::pulseRelay, {{"prio", 0}}, {{"fPreference", t.text("SR")}, {"fRem", t.rem()}}, {{"fPreference", t.text("RS")}}, {}},
        {BlockKind::softkey, {{"type", 1}, {"state", 1}}, {{"fMode", yes}, {"fRem", t.rem()}, {"fSwitchState", no}},
         {{"fMode", no}, {"fSwitchState", yes}}, {}},
        {BlockKind::shiftRegister, {{"reg", 2}, {"out", 8}}, {{"fIndex", Value::ofInt(0)}, {"fOutputBit", Value::ofInt(0)}, {"fRem", t.rem()}},
         {{"fIndex", Value::ofInt(1)}, {"fOutputBit", Value::ofInt(7)}}, {}},
        {BlockKind::analogMath, {{"V1", -5}, {"op2", 3}, {"pr3", 2}, {"qen", 1}},
         {{"enOutputOptionID", Value::ofInt(0)}, {"fDecimalPlace", Value::ofInt(0)}, {"fP1", Value::ofInt(0)},
          {"fP2", Value::ofInt(0)}, {"fP3", Value::ofInt(0)}, {"fP4", Value::ofInt(0)},
          {"opPRI", makeArray(g, "[B", {Value::ofByte(2), Value::ofByte(1), Value::ofByte(0)})},
          {"operator", makeArray(g, "[B", {Value::ofByte(0), Value::ofByte(0), Value::ofByte(0)})}},
         {{"fP1", Value::ofInt(-5)}, {"operator.1", Value::ofByte(3)}, {"opPRI.2", Value::ofByte(2)}, {"enOutputOptionID", Value::ofInt(1)}},
         {}},
        {BlockKind::average, {{"Num", 20}, {"rem", 1}},
         {{"fDecimalPlace", Value::ofInt(0)}, {"fRem", t.rem()}, {"sampleNumber", t.intProperty(10)}},
         {{"sampleNumber.currentValue", Value::ofInt(20)}, {"fRem.fRemanence", yes}}, {"St"}},
        {BlockKind::analogRamp, {{"MaxL", 900}, {"Rate", 5}, {"A", 0.5}},
         {{"fDecimalPlace", Value::ofInt(0)}, {"fRamp1", Value::ofInt(500)}, {"fRamp2", Value::ofInt(1000)},
          {"fMaxOutput", t.intProperty(1000)}, {"fMeasurement", t.measurement()}, {"fRate", t.intProperty(100)},
          {"fStartStopOffset", t.intProperty(0)}},
         {{"fMaxOutput.currentValue", Value::ofInt(900)}, {"fRate.currentValue", Value::ofInt(5)},
          {"fMeasurement.fSensor.fGain", Value::ofInt(50)}, {"fMeasurement.fSensor.fMaxMeasuredValue", Value::ofInt(500)}},
         {}},
        // Values that cannot be converted leave their fields and keys alone.
        {BlockKind::onDelay, {{"T", kNaN}, {"rem", kNaN}}, {{"fRem", t.rem()}, {"fTimer", t.timer()}},
         {{"fTimer.fParamTime.fTime", Value::ofInt(3000)}, {"fRem.fRemanence", no}}, {"T", "rem"}},
        {BlockKind::analogAmplifier, {{"B", kNaN}}, {{"fDecimalPlace", Value::ofInt(0)}, {"fMeasurement", t.measurement()}},
         {{"fMeasurement.fSensor.fOffset", Value::ofInt(0)}, {"fMeasurement.fSensor.fMinMeasuredValue", Value::ofInt(0)},
          {"fMeasurement.fSensor.fMaxMeasuredValue", Value::ofInt(1000)}},
         {"B"}},
        {BlockKind::astroClock, {{"lat", std::numeric_limits<double>::infinity()}, {"lon", 1e300}}, {{"fLatitude", t.geo()}, {"fLongitude", t.geo()}},
         {{"fLatitude.degree", Value::ofInt(0)}, {"fLongitude.degree", Value::ofInt(0)}}, {"lat", "lon", "tz", "dst", "offR", "offS"}},
        {BlockKind::piController, {{"Dir", kNaN}}, {{"fDirection", Value::ofChar('+')}}, {{"fDirection", Value::ofChar('+')}},
         {"SP", "Mq", "KC", "TI", "Dir", "Min", "Max", "A", "B", "p"}},
    };
    for (const Case& c : cases) {
        // The class name is the same for all kinds, so the rules have to go by the block's kind
        // and the field names.
        Baustein b(g, t.parameter("SomeParameter", c.fields));
        EXPECT_EQ(b.apply(makeBlock(c.kind, c.params)), c.missing) << rawValue(c.kind);
        for (const auto& [path, value] : c.expected) EXPECT_EQ(shown(b.at(path)), shown(value)) << rawValue(c.kind) << " " << path;
    }
}

TEST(LscParameter, TablesNameOnlyKeysOfTheirKindsCatalogueRows) {
    // Both tables map a kind to pairs of a settings key and a field path, so one loop can check
    // them.
    for (const auto* table : {&timerFelder(), &zahlFelder()}) {
        for (const auto& [kind, felder] : *table) {
            const auto& params = info(kind).params;
            for (const auto& [key, path] : felder) {
                // A key missing from the kind's catalogue row would never match a setting, and its
                // field would silently stay as it was.
                EXPECT_TRUE(std::any_of(params.begin(), params.end(), [&](const ParamSpec& s) { return s.key == key; }))
                    << rawValue(kind) << " " << key;
                EXPECT_FALSE(path.empty());
            }
        }
    }
    // Pins the number of kinds in each table. Adding or removing a kind means changing the count
    // here, so an entry cannot vanish unnoticed.
    EXPECT_EQ(timerFelder().size(), 13u);
    EXPECT_EQ(zahlFelder().size(), 15u);
}

}  // namespace
}  // namespace gatterbau::lsc
