/*
 * Checks the generated template drawing from loading up to a small export built on it. The bytes
 * are generated once for the whole suite, and each fixture test parses them into its own object
 * graph, so a test may rewrite its drawing freely. Most tests find a figure by the class name of
 * its block object and then follow field names through the graph. The sharing tests settle which
 * objects a copy may have in common with the template; the copy and parameter tests then rely on
 * that rule. The remaining tests need no loaded drawing and look at class names, repeatable
 * generation and the search for the template file.
 */
#include "transfer/lsc_vorlagen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/geo.hpp"
#include "model/uuid.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_figuren.hpp"
#include "transfer/lsc_graph.hpp"
#include "transfer/lsc_parameter.hpp"
#include "transfer/vorlagen/vorlagen_erzeugen.hpp"
#include "util/file_io.hpp"

namespace gatterbau::lsc {
namespace {

// A null parent or a missing link yields an empty list, so a later size check reports the problem.
// The call has to name the namespace, because unqualified lookup stops at this two-argument
// helper.
std::vector<Instance*> vectorObjects(const Instance* o, std::string_view name) {
    return o ? lsc::vectorObjects(o->get(name)) : std::vector<Instance*>{};
}

// Same contract as vectorObjects, for fields that hold a plain array instead of a vector object.
std::vector<Instance*> arrayObjects(const Instance* o, std::string_view name) {
    return o ? objectElements(o->get(name)) : std::vector<Instance*>{};
}

// Class names carry their package, so tests match only the tail. A null object counts as no match,
// which lets the results of nested lookups be passed straight in.
bool endsWith(const Instance* o, std::string_view suffix) { return o && o->className().ends_with(suffix); }

// Keeps the order of the input list. The pin checks depend on it, since they compare the i-th
// figure found with the i-th connector.
std::vector<Instance*> withSuffix(const std::vector<Instance*>& list, std::string_view suffix) {
    std::vector<Instance*> out;
    for (Instance* o : list) {
        if (endsWith(o, suffix)) out.push_back(o);
    }
    return out;
}

class TemplateTest : public ::testing::Test {
protected:
    // Generating is done once per suite; the bytes are only read afterwards, so the tests can
    // share them.
    static void SetUpTestSuite() { bytes_ = new Bytes(vorlagenErzeugen()); }
    static void TearDownTestSuite() {
        // Resetting the pointer after the delete keeps it from dangling if the suite is set up
        // again in the same process.
        delete bytes_;
        bytes_ = nullptr;
    }

    // GoogleTest constructs a new fixture object for each test, so every test starts from a
    // freshly parsed graph and changes made in one cannot reach another.
    Datei datei = laden(*bytes_);

    // The template figure whose block object has the kind's class.
    std::vector<Instance*> figuresOf(BlockKind kind) const {
        std::vector<Instance*> out;
        for (Instance* f : datei.figuren) {
            const Instance* block = objectField(f, "fBlock");
            // The comparison uses the class name without its package, the form in which klasse
            // gives it. Figures without a block object, such as the wire, fall out through the
            // null check.
            if (block && simple(*block) == klasse(kind)) out.push_back(f);
        }
        return out;
    }
    // Takes the first match, or null when there is none. That this match is the only one is
    // established by EveryKindHasOneFigureShapedAsTheExportNeeds.
    Instance* figureOf(BlockKind kind) const {
        const auto found = figuresOf(kind);
        return found.empty() ? nullptr : found.front();
    }
    // Goes figure, block, parameter. Null means that the block was not found or has no parameter
    // object, so callers that dereference the result depend on the kind having one.
    Instance* parameterOf(BlockKind kind) const {
        const Instance* block = objectField(figureOf(kind), "fBlock");
        return block ? parameterObject(*block) : nullptr;
    }

    static Bytes* bytes_;
};

Bytes* TemplateTest::bytes_ = nullptr;

TEST(LscKlasse, NamesTheFormatsClassesOfSomeKinds) {
    EXPECT_EQ(klasse(BlockKind::input), "InputBlock");
    EXPECT_EQ(klasse(BlockKind::and_), "AndBlock");
    EXPECT_EQ(klasse(BlockKind::edgeIntervalRelay), "WipingRelayPECBlock");
    EXPECT_EQ(klasse(BlockKind::piController), "PIDBlock");
    EXPECT_EQ(klasse(BlockKind::shiftRegister), "ShiftRegisterBlock");
    std::set<std::string_view> distinct;
    for (BlockKind kind : allBlockKinds()) distinct.insert(klasse(kind));
    // Figures are told apart by class name alone, so two kinds with the same name would make
    // figuresOf return both figures for either kind.
    EXPECT_EQ(distinct.size(), kBlockKindCount);
}

TEST(LscVorlagenErzeugen, GivesTheSameBytesEveryTime) {
    const Bytes first = vorlagenErzeugen();
    // Generation must not depend on time, random ids or container order, otherwise the byte
    // comparison with the shipped file below could not hold from one build to the next.
    EXPECT_EQ(first, vorlagenErzeugen());
    // The file the build put beside the tests is this very template.
    const auto shipped = mitgelieferteVorlagen();
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(shipped.has_value());
    EXPECT_EQ(*shipped, first);
}

TEST_F(TemplateTest, LoadsWithHeaderFiguresAndDrawing) {
    EXPECT_EQ(datei.version, (std::pair<std::uint32_t, std::uint32_t>{8, 2}));
    EXPECT_EQ(datei.zoom, 100u);
    // One figure per kind plus two that stand for no block: the sample wire and the sample
    // comment, both examined in HasAWireAndACommentTemplate. The count of blocks below therefore
    // lacks the two.
    EXPECT_EQ(datei.figuren.size(), kBlockKindCount + 2);
    ASSERT_NE(datei.schaltprogramm(), nullptr);
    EXPECT_NE(datei.hardware(), nullptr);
    EXPECT_EQ(datei.bausteine().size(), kBlockKindCount);
    const Instance* properties = objectField(datei.schaltprogramm(), "fDrawingProperties");
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->get("fProgramName")->string().has_value());
    EXPECT_TRUE(properties->get("fCreator")->string().has_value());
    for (std::string_view manager : {"fCommentManager", "fInputNamesManager"}) {
        // Both tables have to exist and be empty: an absent table fails the assertion, a filled
        // one the check after it.
        const Instance* table = objectField(objectField(datei.zeichnung, manager), "fHashtable");
        ASSERT_NE(table, nullptr) << manager;
        EXPECT_TRUE(hashEntries(*table).empty()) << manager;
    }
}

TEST_F(TemplateTest, EveryKindHasOneFigureShapedAsTheExportNeeds) {
    for (BlockKind kind : allBlockKinds()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const KindInfo& row = info(kind);
        const auto found = figuresOf(kind);
        // Exactly one, so that front() is valid and figureOf is unambiguous for the other tests.
        ASSERT_EQ(found.size(), 1u);
        Instance* figure = found.front();
        EXPECT_TRUE(figure->className().find(".pdraw.figures.") != std::string::npos);
        Instance* block = objectField(figure, "fBlock");
        EXPECT_TRUE(block->className().find(".model.block.") != std::string::npos);
        EXPECT_EQ(block->get("fBlockNumber")->kind(), Value::Kind::int_);
        // The constant high and low levels are the two kinds whose number prefix holds no string;
        // for every other kind the prefix must be a string.
        const bool fixedLevel = kind == BlockKind::high || kind == BlockKind::low;
        EXPECT_EQ(block->get("fBlockNumberPrefix")->string().has_value(), !fixedLevel);

        // Connectors: one per catalogue pin, the parameter input last and without a figure.
        const auto inConnectors = arrayObjects(block, "fInConnectors");
        const auto outConnectors = arrayObjects(block, "fOutConnectors");
        const auto parameterInputs = withSuffix(inConnectors, "ParameterInBlockConnector");
        // A connector kind gets no parameter input even if the catalogue lists parameters for it.
        // The same flag decides below whether a parameter text is expected.
        const bool withParameters = !row.isConnector() && !row.params.empty();
        EXPECT_EQ(parameterInputs.size(), withParameters ? 1u : 0u);
        // A kind with two inputs and some parameters must show three input connectors here: two
        // for the pins and one for the parameter.
        EXPECT_EQ(inConnectors.size(), row.inputs.size() + parameterInputs.size());
        EXPECT_EQ(outConnectors.size(), row.outputs.size());
        if (withParameters) {
            // The parameter connector has to come last so that the connector at index i still
            // belongs to catalogue pin i. checkPins uses that index directly.
            EXPECT_EQ(inConnectors.back(), parameterInputs.front());
            EXPECT_NE(objectField(parameterInputs.front(), "fParameter"), nullptr);
        }

        const Instance* box = objectField(figure, "fDisplayBox");
        ASSERT_TRUE(box && intField(box, "x") && intField(box, "y"));
        Block placed;
        placed.kind = kind;
        placed.x = static_cast<double>(*intField(box, "x"));
        placed.y = static_cast<double>(*intField(box, "y"));
        EXPECT_EQ(intField(box, "width"), static_cast<std::int64_t>(Geo::size(kind).width));
        EXPECT_EQ(intField(box, "height"), static_cast<std::int64_t>(Geo::size(kind).height));
        EXPECT_TRUE(endsWith(objectField(figure, "fCommentParameter"), "CommentParameter"));
        // The block figure carries its comment parameter from the start, but no comment figure is
        // attached to it, not even for the block that the sample comment observes.
        EXPECT_TRUE(figure->get("fCommentFigure")->isNull());

        const auto parts = vectorObjects(figure, "fFigures");
        const auto ins = withSuffix(parts, "InputIfcFigure");
        const auto outs = withSuffix(parts, "OutputIfcFigure");
        // Fatal, like the next one, because the pins are matched with catalogue pins and
        // connectors by index afterwards.
        ASSERT_EQ(ins.size(), row.inputs.size());
        ASSERT_EQ(outs.size(), row.outputs.size());
        // The wire ends where the router's paths end: the input's first point, the output's last.
        const auto checkPins = [&](const std::vector<Instance*>& pins, const std::vector<Instance*>& connectors,
                                   bool input) {
            for (std::size_t i = 0; i < pins.size(); ++i) {
                // Compares object identity: the pin must refer to the very connector object in the
                // block's array, not to an equal one.
                EXPECT_EQ(objectField(pins[i], "fBlockConnector"), connectors[i]);
                const auto points = vectorObjects(pins[i], "fPoints");
                // A fatal assertion inside a lambda leaves only the lambda, so the checks after
                // the call still run. It protects front() and back() below.
                ASSERT_FALSE(points.empty());
                const auto n = static_cast<std::int64_t>(i);
                const Point anchor = input ? Geo::inputPoint(placed, n) : Geo::outputPoint(placed, n);
                const Instance* end = input ? points.front() : points.back();
                EXPECT_EQ(intField(end, "x"), static_cast<std::int64_t>(anchor.x));
                EXPECT_EQ(intField(end, "y"), static_cast<std::int64_t>(anchor.y));
            }
        };
        checkPins(ins, inConnectors, true);
        checkPins(outs, outConnectors, false);

        const auto pictures = withSuffix(parts, "PrintImageFigure");
        ASSERT_EQ(pictures.size(), 1u);
        const Instance* pictureBox = objectField(pictures.front(), "fDisplayBox");
        for (std::string_view f : {"x", "y", "width", "height"}) EXPECT_EQ(intField(pictureBox, f), intField(box, f));
        // Equal numbers but two objects: figure and picture each own a rectangle, so a change to
        // one does not silently change the other.
        EXPECT_NE(pictureBox, box);

        const auto labels = withSuffix(parts, "BlockTextFigure");
        const auto parameterTexts = withSuffix(parts, "ParameterTextFigure");
        const auto names = withSuffix(parts, "ConnectorNameTextFigure");
        EXPECT_EQ(labels.size(), 1u);
        EXPECT_EQ(parameterTexts.size(), withParameters ? 1u : 0u);
        // Only connector kinds show a name text. Together with the two counts above this fixes the
        // full set of texts for each kind.
        EXPECT_EQ(names.size(), row.isConnector() ? 1u : 0u);
        for (const auto* list : {&labels, &parameterTexts, &names}) {
            for (const Instance* text : *list) {
                for (std::string_view f : {"fOriginX", "fOriginY", "fOriginX100", "fOriginY100"})
                    EXPECT_TRUE(intField(text, f).has_value()) << f;
                EXPECT_TRUE(text->get("fWholeText")->string().has_value());
                EXPECT_TRUE(text->get("fLineText")->string().has_value());
                const Instance* font = objectField(text, "fFont");
                ASSERT_NE(font, nullptr);
                // The two sizes differ in type, an int and a float. Checking the kind matters
                // because a value written in the wrong type would not fit the field's declared
                // type in the stream.
                EXPECT_EQ(font->get("size")->kind(), Value::Kind::int_);
                EXPECT_EQ(font->get("pointSize")->kind(), Value::Kind::float_);
            }
        }
    }
}

TEST_F(TemplateTest, HasAWireAndACommentTemplate) {
    const auto wires = withSuffix(datei.figuren, "FixedElbowConnection");
    ASSERT_EQ(wires.size(), 1u);
    const Instance* wire = wires.front();
    // A wire end refers to a connector object whose owner is the pin figure, hence the two steps.
    // The direction is fixed: start at an output, end at an input.
    const Instance* startOwner = objectField(objectField(wire, "fStart"), "fOwner");
    const Instance* endOwner = objectField(objectField(wire, "fEnd"), "fOwner");
    EXPECT_TRUE(endsWith(startOwner, "OutputIfcFigure"));
    EXPECT_TRUE(endsWith(endOwner, "InputIfcFigure"));
    EXPECT_EQ(vectorObjects(wire, "fPoints").size(), 4u);
    EXPECT_EQ(wire->get("fUpdatePoints")->kind(), Value::Kind::bool_);

    const auto comments = withSuffix(datei.figuren, "CommentTextFigure");
    ASSERT_EQ(comments.size(), 1u);
    const Instance* comment = comments.front();
    Instance* observed = objectField(comment, "fObservedFigure");
    // Identity again: the sample comment hangs on the AND figure of this same drawing.
    EXPECT_EQ(observed, figureOf(BlockKind::and_));
    // Figure and comment must hold one and the same parameter object, so that both see the same
    // comment data.
    EXPECT_EQ(objectField(comment, "fCommentParameter"), objectField(observed, "fCommentParameter"));
    EXPECT_NE(objectField(comment, "fFont"), nullptr);
    EXPECT_TRUE(comment->get("fWholeText")->string().has_value());
}

TEST_F(TemplateTest, SharedSetHoldsTheProjectObjectsButNoFigureOrBlock) {
    const Teilung teilung(datei);
    const Identitaeten& shared = teilung.geteilt();
    const Instance* wiring = datei.schaltprogramm();
    // Project-level objects that a copied figure should refer to instead of duplicating. The list
    // mixes direct fields with ones reached through a manager's hashtable.
    for (const Instance* o : std::initializer_list<const Instance*>{datei.zeichnung, wiring, datei.hardware(), objectField(wiring, "fDrawingProperties"),
                              objectField(wiring, "fBlockVector"), objectField(wiring, "fBlockResource"),
                              objectField(datei.zeichnung, "fCommentManager"),
                              objectField(objectField(datei.zeichnung, "fInputNamesManager"), "fHashtable")}) {
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(shared.contains(o)) << o->className();
    }
    // The reverse direction: nothing in the shared set may be a figure or a block, judged by the
    // package part of the class name.
    for (const Instance* o : shared) {
        EXPECT_EQ(o->className().find(".pdraw.figures."), std::string::npos) << o->className();
        EXPECT_EQ(o->className().find(".model.block."), std::string::npos) << o->className();
    }
    for (const Instance* f : datei.figuren) EXPECT_FALSE(teilung.keep(f)) << f->className();

    // The base module is reached only through block objects, yet shared as hardware.
    const Instance* module = objectField(objectField(figureOf(BlockKind::input), "fBlock"), "fModule");
    ASSERT_NE(module, nullptr);
    // The keep rule is wider than the shared set. The module is missing from the set, yet keep
    // accepts it, so code that decides about copying should ask keep and not look into the set.
    EXPECT_FALSE(shared.contains(module));
    EXPECT_TRUE(teilung.keep(module));

    const Instance* ownBlock = objectField(figureOf(BlockKind::onDelay), "fBlock");
    const Instance* otherBlock = objectField(figureOf(BlockKind::and_), "fBlock");
    EXPECT_FALSE(teilung.keep(ownBlock));
    // blockShared answers relative to one block. For the on-delay block, its own block object and
    // its parameter are not shared, while another block and the wiring object are.
    EXPECT_FALSE(teilung.blockShared(ownBlock, ownBlock));
    EXPECT_TRUE(teilung.blockShared(otherBlock, ownBlock));
    EXPECT_TRUE(teilung.blockShared(wiring, ownBlock));
    EXPECT_FALSE(teilung.blockShared(parameterOf(BlockKind::onDelay), ownBlock));
}

TEST_F(TemplateTest, BlockFiguresShareOnlyKeptObjects) {
    // What a walk of one block figure changes must belong to that figure alone: no font,
    // rectangle, point or other object is reachable from two block figures.
    const Teilung teilung(datei);
    // Maps each visited object to the kind whose figure reached it first, so that a failure can
    // name both figures.
    std::map<const Instance*, std::string> owner;
    for (BlockKind kind : allBlockKinds()) {
        Instance* figure = figureOf(kind);
        // The block test is built from this figure's own block, so the walk stops at whatever
        // blockShared reports for that block and covers only what the figure owns.
        visit(figure, teilung.blockTest(objectField(figure, "fBlock")), [&](Instance* o) {
            // emplace leaves an existing entry alone and reports it as not fresh. That happens
            // when a second figure reaches the object, and also if a single walk were to report it
            // twice.
            const auto [it, fresh] = owner.emplace(o, std::string(rawValue(kind)));
            EXPECT_TRUE(fresh) << o->className() << " in " << it->second << " and " << rawValue(kind);
        });
    }
}

// The contract with the parameter transfer: every timer and number path resolves, in the
// value type the transfer writes.
TEST_F(TemplateTest, ParameterPathsResolveToTheirValueTypes) {
    // A dotted path goes through one object per step: fPeriodTimeParameter.fTimer first fetches
    // the parameter object and then the timer inside it. Use the kind instance for timers only,
    // because every such row also goes through the timer checks at the end of the loop.
    struct Case {
        BlockKind kind;
        std::string_view path;
        Value::Kind type;  // `instance` for a timer object
    };
    using K = Value::Kind;
    const Case cases[] = {
        {BlockKind::onDelay, "fTimer", K::instance},
        {BlockKind::offDelay, "fTimer", K::instance},
        {BlockKind::retentiveOnDelay, "fTimer", K::instance},
        {BlockKind::intervalRelay, "fTimer", K::instance},
        {BlockKind::onOffDelay, "fHTimer", K::instance},
        {BlockKind::onOffDelay, "fLTimer", K::instance},
        {BlockKind::asyncPulse, "fHTimer", K::instance},
        {BlockKind::asyncPulse, "fLTimer", K::instance},
        {BlockKind::randomGenerator, "fHTimer", K::instance},
        {BlockKind::randomGenerator, "fLTimer", K::instance},
        {BlockKind::edgeIntervalRelay, "fTimer", K::instance},
        {BlockKind::edgeIntervalRelay, "fBreakTimer", K::instance},
        {BlockKind::stairwell, "fTimer", K::instance},
        {BlockKind::stairwell, "fTimerToWarning", K::instance},
        {BlockKind::stairwell, "fWarningTimer", K::instance},
        {BlockKind::multiSwitch, "fHTimer", K::instance},
        {BlockKind::multiSwitch, "fLTimer", K::instance},
        {BlockKind::multiSwitch, "fTimerToWarning", K::instance},
        {BlockKind::multiSwitch, "fWarningTimer", K::instance},
        {BlockKind::frequencyTrigger, "fTimeInterval", K::instance},
        {BlockKind::pwm, "fPeriodTimeParameter.fTimer", K::instance},
        {BlockKind::piController, "fIntegralTimer", K::instance},
        {BlockKind::hoursCounter, "fMI_Timer", K::instance},
        {BlockKind::frequencyTrigger, "fOnThreshold", K::int_},
        {BlockKind::frequencyTrigger, "fOffThreshold", K::int_},
        {BlockKind::analogThreshold, "fOnTrigger", K::int_},
        {BlockKind::analogThreshold, "fOffTrigger", K::int_},
        {BlockKind::analogDiffTrigger, "fOnTrigger", K::int_},
        {BlockKind::analogDiffTrigger, "fDelta", K::int_},
        {BlockKind::analogComparator, "fOnTrigger", K::int_},
        {BlockKind::analogComparator, "fOffTrigger", K::int_},
        {BlockKind::analogWatchdog, "fDelta01Refer", K::int_},
        {BlockKind::analogWatchdog, "fDelta02Refer", K::int_},
        {BlockKind::pwm, "fRangeMin", K::int_},
        {BlockKind::pwm, "fRangeMax", K::int_},
        {BlockKind::analogMath, "fP1", K::int_},
        {BlockKind::analogMath, "fP4", K::int_},
        {BlockKind::analogMath, "enOutputOptionID", K::int_},
        {BlockKind::analogMath, "operator", K::array},
        {BlockKind::analogMath, "opPRI", K::array},
        {BlockKind::analogMux, "fP1", K::int_},
        {BlockKind::analogMux, "fP4", K::int_},
        {BlockKind::analogRamp, "fRamp1", K::int_},
        {BlockKind::analogRamp, "fRamp2", K::int_},
        {BlockKind::analogRamp, "fMaxOutput.currentValue", K::int_},
        {BlockKind::analogRamp, "fStartStopOffset.currentValue", K::int_},
        {BlockKind::analogRamp, "fRate.currentValue", K::int_},
        {BlockKind::piController, "fSetpoint", K::int_},
        {BlockKind::piController, "fManualOutput", K::int_},
        {BlockKind::piController, "fLoopGain.currentValue", K::double_},
        {BlockKind::piController, "fDirection", K::char_},
        {BlockKind::maxMin, "fMode", K::int_},
        {BlockKind::average, "sampleNumber.currentValue", K::int_},
        {BlockKind::mathError, "fReferencedBlockNumber", K::int_},
        {BlockKind::mathError, "fDetectZeroDivision", K::bool_},
        {BlockKind::astroClock, "fTimeZone.currentValue", K::int_},
        {BlockKind::astroClock, "sunriseOffset.currentValue", K::int_},
        {BlockKind::astroClock, "sunsetOffset.currentValue", K::int_},
        {BlockKind::astroClock, "fLatitude.second", K::int_},
        {BlockKind::astroClock, "fLongitude.dir", K::int_},
        {BlockKind::yearlyTimer, "fOnTime.fTime", K::int_},
        {BlockKind::yearlyTimer, "fOffTime.fEveryMonth", K::bool_},
        {BlockKind::yearlyTimer, "fStartYear", K::int_},
        {BlockKind::stopwatch, "fOutputTimeBase.fTimeBaseKey", K::int_},
        {BlockKind::upDownCounter, "fOn.fIntValueProperties.currentValue", K::int_},
        {BlockKind::upDownCounter, "fStartValue", K::int_},
        {BlockKind::hoursCounter, "fOperatingTime", K::int_},
        {BlockKind::hoursCounter, "fOutputIndependentOfEn", K::bool_},
        {BlockKind::edgeIntervalRelay, "fCycles", K::int_},
        {BlockKind::analogFilter, "fSampleNumber", K::int_},
        {BlockKind::pulseRelay, "fPreference", K::string},
        {BlockKind::softkey, "fSwitchState", K::bool_},
        {BlockKind::shiftRegister, "fOutputBit", K::int_},
        {BlockKind::messageText, "fPriority.value", K::int_},
        {BlockKind::messageText, "fReceipt", K::bool_},
        {BlockKind::latchingRelay, "fRem.fRemanence", K::bool_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + std::string(c.path));
        Instance* parameter = parameterOf(c.kind);
        ASSERT_NE(parameter, nullptr);
        const auto v = resolve(*parameter, c.path);
        // Fatal, as the value is dereferenced next. A misspelt path or a renamed field in the
        // template ends up here.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->kind(), c.type);
        // Rows for numbers, flags, strings and arrays are finished once the type matches.
        if (c.type != K::instance) continue;
        // A timer: its set and elapsed time and the four time bases.
        const Instance* timer = v->instance();
        EXPECT_EQ(timer->get("fState")->kind(), K::int_);
        EXPECT_NE(objectField(timer, "fParamTime"), nullptr);
        EXPECT_NE(objectField(timer, "fPassedTime"), nullptr);
        std::vector<std::string> bases;
        for (const Instance* unit : arrayObjects(timer, "fAvailableTimeUnits")) bases.push_back(simple(*unit));
        // Comparing vectors makes the order part of the contract: the same four units in another
        // order would fail.
        EXPECT_EQ(bases, (std::vector<std::string>{"HighResolutionSeconds", "Seconds", "Minutes", "Hours"}));
    }
}

TEST_F(TemplateTest, TimersHoldTheCatalogueDurationsAndMessagesTheirLines) {
    const Instance* timer = resolve(*parameterOf(BlockKind::onDelay), "fTimer")->instance();
    const Instance* set = objectField(timer, "fParamTime");
    // The on-delay duration is held in the finest of the four units, which is why the number below
    // is larger than a count of whole seconds would be.
    EXPECT_EQ(simple(*set), "HighResolutionSeconds");
    EXPECT_EQ(set->get("fTime")->kind(), Value::Kind::int_);
    EXPECT_EQ(intField(set, "fTime"), 3000);
    // The maintenance interval of the hours counter takes up to 9999 h: its units hold a long.
    const Instance* interval = resolve(*parameterOf(BlockKind::hoursCounter), "fMI_Timer.fParamTime")->instance();
    // The field has the same name as in the on-delay timer but is a long here, so code that writes
    // a time has to look at the kind of the existing value first.
    EXPECT_EQ(interval->get("fTime")->kind(), Value::Kind::long_);
    EXPECT_EQ(intField(interval, "fTime"), 36000);

    Instance* message = parameterOf(BlockKind::messageText);
    EXPECT_EQ(arrayObjects(message, "fMessage").size(), 6u);
    for (const Instance* format : arrayObjects(message, "fMessageRTFs")) {
        for (const Instance* line : arrayObjects(format, "fMessageLineRTF")) {
            const auto* contents = line->get("fContents")->array();
            ASSERT_NE(contents, nullptr);
            EXPECT_EQ(contents->desc->name->value(), "[I");
            EXPECT_EQ(contents->elements.size(), 32u);
        }
    }
    // Looks at the first entry of the resource list only, which must itself be an int array.
    const auto* resources = elements(datei.schaltprogramm()->get("fBlockResource")).front().array();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->desc->name->value(), "[I");
}

// The least of an export: copy block figures under the keep rule, move them, join two with a
// wire and give one a comment, save and load again. No template figure or block may ride along.
TEST_F(TemplateTest, CopiesTakeNothingOfOtherFiguresWithThem) {
    const Teilung teilung(datei);
    Graph& g = *datei.graph;
    // Holds every object reachable from a template figure that the keep rule does not exempt. It
    // is filled before anything is copied, so the copies themselves cannot get into it. The
    // trailing underscore avoids the keyword.
    std::set<const Instance*> template_;
    for (Instance* f : datei.figuren) {
        visit(f, nullptr, [&](Instance* o) {
            if (!teilung.keep(o)) template_.insert(o);
        });
    }
    std::vector<Instance*> copies;
    std::vector<Value> blocks;
    for (BlockKind kind : {BlockKind::input, BlockKind::onDelay, BlockKind::output}) {
        // Objects accepted by the keep rule stay shared with the template; the others are
        // duplicated along with the figure.
        Instance* copy = lsc::copy(g, Value(figureOf(kind)), teilung.keepRule()).instance();
        Instance* block = objectField(copy, "fBlock");
        // The test comes from the copy's own block, not the template's, so the move touches only
        // what belongs to this copy.
        move(copy, 1000, 2000, teilung.blockTest(block));
        copies.push_back(copy);
        blocks.emplace_back(block);
    }
    // The module is kept, so copy and template must still point to one object.
    EXPECT_EQ(objectField(objectField(copies[0], "fBlock"), "fModule"),
              objectField(objectField(figureOf(BlockKind::input), "fBlock"), "fModule"));
    // This also proves that the template stayed put. With a template x of 40 the copy must read
    // 1040; if both shared one rectangle, both would read 1040 and the comparison would be 1040
    // against 2040.
    EXPECT_EQ(intField(objectField(copies[1], "fDisplayBox"), "x"),
              *intField(objectField(figureOf(BlockKind::onDelay), "fDisplayBox"), "x") + 1000);

    // The wire goes from the output pin of the copied input block to the input pin of the copied
    // output block; the on-delay copy stays unconnected.
    Instance* from = withSuffix(vectorObjects(copies[0], "fFigures"), "OutputIfcFigure").front();
    Instance* to = withSuffix(vectorObjects(copies[2], "fFigures"), "InputIfcFigure").front();
    Instance* wire = connect(g, withSuffix(datei.figuren, "FixedElbowConnection").front(), from, to, {},
                             teilung.keepTest());
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(objectField(objectField(wire, "fStart"), "fOwner"), from);
    // The logical link is stored at the receiving end: the input's connector points back to the
    // output's connector. Without it the wire would be drawn but the blocks would not be joined.
    EXPECT_EQ(objectField(objectField(to, "fBlockConnector"), "fPreviousConnector"),
              objectField(from, "fBlockConnector"));
    // The comment gets the parameter object of the on-delay copy. Passing the template's parameter
    // would make a template object reachable and fail the walk below.
    Instance* comment = commentFigure(g, withSuffix(datei.figuren, "CommentTextFigure").front(), copies[1],
                                      objectField(copies[1], "fCommentParameter"), "Hallo", teilung.keepTest());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(objectField(comment, "fObservedFigure"), copies[1]);
    copies.push_back(comment);
    copies.push_back(wire);

    // The figures are held twice, in the list used by the program and in the vector inside the
    // drawing, and the blocks in a vector of their own. All three are replaced; a leftover in
    // either vector would keep template objects reachable.
    datei.figuren = copies;
    setElements(datei.zeichnung->get("fFigures"), std::vector<Value>(copies.begin(), copies.end()));
    setElements(datei.schaltprogramm()->get("fBlockVector"), blocks);
    // Counts the visited objects, because a walk that visits nothing would pass the check inside
    // it without proving anything.
    std::size_t reached = 0;
    visit(datei.zeichnung, nullptr, [&](Instance* o) {
        ++reached;
        EXPECT_FALSE(template_.contains(o)) << o->className();
    });
    for (Instance* f : copies) {
        // Walks each copy separately as well, so a failure shows up even if a figure were not
        // reachable from the drawing.
        visit(f, nullptr, [&](Instance* o) { EXPECT_FALSE(template_.contains(o)) << o->className(); });
    }
    EXPECT_GT(reached, 0u);

    // Runs after the figure and block vectors have their final contents and before saving.
    updateResources(datei);
    const Datei again = laden(speichern(datei));
    // Three block figures, one comment and one wire; only the first three count as blocks in the
    // next line.
    EXPECT_EQ(again.figuren.size(), 5u);
    EXPECT_EQ(again.bausteine().size(), 3u);
}

// The parameter transfer on copies of the template's figures places every key that the
// transfer knows how to place; what is left is what no table or rule covers.
TEST_F(TemplateTest, ParameterTransferPlacesEveryKnownKey) {
    const Teilung teilung(datei);
    // Keys that applyParameters is expected to hand back, in the order in which it returns them.
    // When the transfer learns to place one of these, its entry has to go, or the test fails.
    const std::map<BlockKind, std::vector<std::string>> unplaced = {
        {BlockKind::weeklyTimer, {"d1", "on1", "off1", "d2", "on2", "off2", "d3", "on3", "off3", "pulse"}},
        {BlockKind::astroClock, {"dst"}},
        {BlockKind::piController, {"Min", "Max"}},
        {BlockKind::average, {"St"}},
    };
    for (BlockKind kind : allBlockKinds()) {
        // Connectors and kinds without parameters have nothing to transfer.
        if (info(kind).isConnector() || info(kind).params.empty()) continue;
        SCOPED_TRACE(std::string(rawValue(kind)));
        Instance* copy = lsc::copy(*datei.graph, Value(figureOf(kind)), teilung.keepRule()).instance();
        Block block;
        block.kind = kind;
        // 9999 h are 35,996,400,000 ms, while an int ends at 2,147,483,647, so this value
        // exercises the long fields of the maintenance timer.
        if (kind == BlockKind::hoursCounter) block.params["MI"] = 9999;  // beyond an int of milliseconds
        const auto left = applyParameters(*datei.graph, block, objectField(copy, "fBlock"), copy, teilung.keepTest());
        const auto expected = unplaced.find(kind);
        // A kind absent from the map must leave nothing behind, so a newly added parameter without
        // a placing rule is noticed here.
        EXPECT_EQ(left, expected == unplaced.end() ? std::vector<std::string>{} : expected->second);
    }
}

TEST(LscVorlagenLesen, FindsTheFirstReadableTemplate) {
    // A folder of its own: the same test may run in two processes at once.
    const auto folder = std::filesystem::temp_directory_path() / ("gatterbau-vorlagen-" + Uuid::random().text());
    const auto empty = folder / "leer";
    const auto unreadable = folder / "ordner";
    const auto full = folder / "voll";
    std::filesystem::create_directories(empty);
    // Opening this path finds something of the right name that cannot be read as a file. The
    // search has to go on to the next folder instead of stopping or throwing.
    std::filesystem::create_directories(unreadable / vorlagenName);  // a folder, not a file
    std::filesystem::create_directories(full);
    writeFileAtomically(full / vorlagenName, "abc");

    const std::vector<std::filesystem::path> none{empty, unreadable, folder / "fehlt"};
    // Covers three ways to fail: a folder without the file, a directory in its place and a folder
    // that does not exist. Together they give an empty result, not an error.
    EXPECT_EQ(vorlagenLesen(none), std::nullopt);
    const std::vector<std::filesystem::path> some{empty, unreadable, full};
    // The readable file lies in the third folder, so the two before it must be passed over.
    EXPECT_EQ(vorlagenLesen(some), (Bytes{'a', 'b', 'c'}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace gatterbau::lsc
