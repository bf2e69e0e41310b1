/*
 * Carries a block's parameter values into the matching object of a project's object graph and
 * returns the keys that found no place there. applyParameters finds the parameter object and hands
 * it to a Transfer, which first sets the remanence, then works through a table of timer paths and
 * a table of number paths, and last applies the rules of the block's kind. A key is marked once
 * its value counts as carried over, and the keys left unmarked at the end form the result. The
 * figure's parameter text is refreshed after the values are in place.
 */
#include "transfer/lsc_parameter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include "model/catalog.hpp"
#include "transfer/lsc_felder.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"
#include "util/utf8.hpp"

namespace gatterbau::lsc {

namespace {

// Puts the three entries shared by kinds with a sensor ahead of the kind's own, so a caller must
// not list "p" again. The "A" entry also makes numbers() derive the sensor's measuring range.
Felder withGainOffset(Felder own) {
    own.insert(own.begin(), {{"A", "fMeasurement.fSensor.fGain"},
                             {"B", "fMeasurement.fSensor.fOffset"},
                             {"p", "fDecimalPlace"}});
    return own;
}

// ASCII only: the bytes of a multi-byte UTF-8 character fail the test and so end a placeholder.
bool isPlaceholderChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Every "{" + one or more of [A-Za-z0-9_.] + "}" removed, scanning left to right once.
std::string withoutPlaceholders(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Removed text is not scanned again: in "{{a}b}" the first brace is copied, "{a}" is dropped,
    // and "{b}" stays in the result.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            std::size_t j = i + 1;
            while (j < text.size() && isPlaceholderChar(text[j])) ++j;
            // The first condition keeps an empty "{}" as text, the second guards the read of the
            // closing brace at the end of the input.
            if (j > i + 1 && j < text.size() && text[j] == '}') {
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// One code per character, not per byte: "ä" gives 228, while a character beyond 255 such as "€"
// becomes 63, the question mark.
std::vector<std::int32_t> latin1Codes(std::string_view line) {
    std::vector<std::int32_t> codes;
    for (const char32_t c : decodeUtf8(line)) codes.push_back(c < 256 ? static_cast<std::int32_t>(c) : 63);
    return codes;
}

// Empty when the value has no 64-bit whole part or that part does not fit 32 bits, so the
// narrowing cast cannot change the number.
std::optional<std::int32_t> truncInt32(double v) {
    const auto whole = truncToInt64(v);
    if (!whole || !fitsInt(*whole)) return std::nullopt;
    return static_cast<std::int32_t>(*whole);
}

// Degrees, minutes and seconds of a coordinate; a second that rounds to 60 carries over.
struct Winkel {
    std::int64_t degree = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    bool negative = false;
};

std::optional<Winkel> winkel(double v) {
    const double a = std::fabs(v);
    const auto degree = truncInt32(a);
    if (!degree) return std::nullopt;
    const double m = (a - *degree) * 60;
    Winkel w{*degree, truncToInt64(m).value_or(0), 0, v < 0};
    w.second = roundToInt64((m - static_cast<double>(w.minute)) * 60).value_or(0);
    // Seconds are rounded while degrees and minutes are cut, so they can reach 60. The carry has
    // to start here because it may push the minutes to 60 as well: 10.99999 first gives 10, 59, 60
    // and ends as 11, 0, 0.
    if (w.second == 60) {
        w.second = 0;
        ++w.minute;
    }
    if (w.minute == 60) {
        w.minute = 0;
        ++w.degree;
    }
    return w;
}

using KeySet = std::set<std::string, std::less<>>;

// The result follows the order of the kind's parameter list; a marked key that is not in that list
// has no effect.
std::vector<std::string> untransferred(BlockKind kind, const KeySet& done) {
    std::vector<std::string> keys;
    for (const ParamSpec& spec : info(kind).params) {
        if (!done.contains(spec.key)) keys.push_back(spec.key);
    }
    return keys;
}

// One call's state: the parameter object and the keys written so far.
class Transfer {
public:
    // Graph, block and parameter object are held by reference and must outlive the Transfer.
    Transfer(Graph& graph, const gatterbau::Block& block, Instance& params)
        : graph_(graph), block_(block), params_(params) {}

    // The steps complement each other for one kind: piController gets "TI" from times(), its
    // setpoint and gains from numbers() and "Dir" from kindRule().
    void run(const SharedTest& shared) {
        const KindInfo& row = info(block_.kind);
        const bool retentive = std::any_of(row.params.begin(), row.params.end(), [](const ParamSpec& s) { return s.key == "rem"; });
        if (retentive) remanence(shared);
        times();
        numbers();
        kindRule();
    }

    // Meaningful after run(); before it, the whole parameter list of the kind comes back.
    std::vector<std::string> missing() const { return untransferred(block_.kind, done_); }

private:
    double p(std::string_view key) const { return block_.param(key); }
    // The parameter when it is finite: nothing is carried over from a value that is not.
    std::optional<double> finite(std::string_view key) const {
        const double v = p(key);
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
    }
    // Zero is false and other finite values are true. A value that is not finite gives no flag, so
    // callers leave both the field and the key alone.
    std::optional<bool> flag(std::string_view key) const {
        const auto v = finite(key);
        return v ? std::optional(*v != 0) : std::nullopt;
    }
    void mark(std::string_view key) { done_.emplace(key); }
    // The write is usually the first argument, so it takes place before this call and its result
    // decides whether the key counts as carried over.
    void markIf(bool written, std::string_view key) {
        if (written) mark(key);
    }
    bool setFlag(Instance& o, std::string_view field, bool on) { return o.set(field, Value::ofBool(on)); }

    void remanence(const SharedTest& shared) {
        const auto on = flag("rem");
        if (!on) return;
        // The walk also stops at objects of the block model, so that the setting does not spread
        // from these parameters into other blocks. `shared` may be an empty function, hence the
        // test before the call.
        const SharedTest skip = [&shared](Instance* o) {
            return (shared && shared(o)) || o->className().find(".model.block.") != std::string::npos;
        };
        // Each Remanence object reached gets the flag, and one successful write is enough to mark
        // the key.
        visit(&params_, skip, [&](Instance* o) {
            if (simple(*o) == "Remanence") markIf(setFlag(*o, "fRemanence", *on), "rem");
        });
    }

    // Kinds without a row have no timers here. A path that does not lead to an object leaves its
    // key unmarked, so it is reported as missing.
    void times() {
        const auto row = timerFelder().find(block_.kind);
        if (row == timerFelder().end()) return;
        for (const auto& [key, path] : row->second) {
            const auto timer = resolve(params_, path);
            if (timer && timer->instance()) markIf(setTime(graph_, *timer->instance(), p(key)), key);
        }
    }

    void numbers() {
        const auto row = zahlFelder().find(block_.kind);
        if (row == zahlFelder().end()) return;
        bool gain = false;
        for (const auto& [key, path] : row->second) {
            // The gain is stored as a hundredfold: an "A" of 1.5 is written as 150. Seeing the key
            // also switches on the range calculation below.
            gain = gain || key == "A";
            markIf(setNumber(params_, path, key == "A" ? p(key) * 100 : p(key)), key);
        }
        if (!gain) return;
        const auto sensor = resolve(params_, "fMeasurement.fSensor");
        Instance* s = sensor ? sensor->instance() : nullptr;
        // Sensors without a minimum field keep no range and are left as they are.
        if (!s || !s->get("fMinMeasuredValue")) return;
        // The range holds the results for the inputs 0 and 1000: with "A" 1.5 and "B" 20 it runs
        // from 20 to 1520. The unscaled gain is used here, not the hundredfold.
        setNumber(*s, "fMinMeasuredValue", p("B"));
        setNumber(*s, "fMaxMeasuredValue", p("A") * 1000 + p("B"));
    }

    // Covers what a plain key-to-path table cannot express: conversions, inverted flags, and
    // values that go to several fields. Kinds under default need nothing more.
    void kindRule() {
        switch (block_.kind) {
        case BlockKind::edgeIntervalRelay:
            if (const auto n = truncInt32(p("N"))) markIf(params_.set("fCycles", Value::ofInt(*n)), "N");
            break;
        case BlockKind::yearlyTimer: yearlyTimer(); break;
        case BlockKind::astroClock: astroClock(); break;
        case BlockKind::stopwatch: markIf(setNumber(params_, "fOutputTimeBase.fTimeBaseKey", p("tb")), "tb"); break;
        case BlockKind::upDownCounter: upDownCounter(); break;
        case BlockKind::hoursCounter: hoursCounter(); break;
        case BlockKind::mathError: mathError(); break;
        case BlockKind::piController:
            if (const auto dir = finite("Dir")) {
                markIf(params_.set("fDirection", Value::ofChar(*dir == 0 ? u'+' : u'-')), "Dir");
            }
            break;
        case BlockKind::analogFilter:
            if (const auto sn = finite("Sn")) {
                // The limit keeps the shift below in range. "Sn" selects a power of two from 8 to
                // 256, so 3 gives 8 << 3 = 64 samples.
                const std::int64_t n = truncClamped(*sn, 0, 5);
                markIf(setNumber(params_, "fSampleNumber", static_cast<double>(8 << n)), "Sn");
            }
            break;
        case BlockKind::maxMin:
            if (const auto reset = flag("ERst")) markIf(setFlag(params_, "fResetMaxMin", *reset), "ERst");
            break;
        case BlockKind::pulseRelay:
            if (const auto prio = finite("prio")) {
                markIf(params_.set("fPreference", Value(graph_.string(*prio == 0 ? "RS" : "SR"))), "prio");
            }
            break;
        case BlockKind::messageText: messageText(); break;
        case BlockKind::softkey:
            // The sense is inverted: type 0 sets fMode to true.
            if (const auto type = finite("type")) markIf(setFlag(params_, "fMode", *type == 0), "type");
            if (const auto state = flag("state")) markIf(setFlag(params_, "fSwitchState", *state), "state");
            break;
        case BlockKind::shiftRegister:
            // The parameters count from 1 and the fields from 0, so register 1 is stored as index
            // 0; the same holds for "out" below.
            markIf(setNumber(params_, "fIndex", p("reg") - 1), "reg");
            markIf(setNumber(params_, "fOutputBit", p("out") - 1), "out");
            break;
        default: break;
        }
    }

    void yearlyTimer() {
        // Splits one date number into two fields, month and day together in the time object and
        // the year in the parameter object. A value without a whole part leaves both fields and
        // the key untouched.
        auto date = [&](std::string_view key, std::string_view time, std::string_view year) {
            const auto d = truncToInt64(p(key));
            if (!d) return;
            const ProjektDatum stored = projektDatum(*d);
            setNumber(params_, time, static_cast<double>(stored.monatTag));
            setNumber(params_, year, static_cast<double>(stored.jahr));
            mark(key);
        };
        date("onD", "fOnTime.fTime", "fStartYear");
        date("offD", "fOffTime.fTime", "fEndYear");
        if (const auto monthly = flag("monthly")) {
            // The flag is held by both time objects, so both are set to the same value; one that
            // is absent is passed over.
            for (const std::string_view name : {"fOnTime", "fOffTime"}) {
                if (Instance* time = objectField(params_, name)) setFlag(*time, "fEveryMonth", *monthly);
            }
            mark("monthly");
        }
        if (const auto yearly = flag("yearly")) {
            setFlag(params_, "fYearly", *yearly);
            mark("yearly");
        }
        if (const auto pulse = flag("pulse")) markIf(setFlag(params_, "fPulse", *pulse), "pulse");
    }

    void astroClock() {
        for (const auto& [key, field] : {std::pair{"lat", "fLatitude"}, std::pair{"lon", "fLongitude"}}) {
            Instance* o = objectField(params_, field);
            const auto w = o ? winkel(p(key)) : std::nullopt;
            if (!w) continue;
            // The single & is deliberate in effect: with && a failed write would skip the ones
            // after it. The key counts as done when all four succeed. A latitude of -33.5 is
            // stored as 33, 30, 0 with dir 1.
            const bool written = setNumber(*o, "degree", static_cast<double>(w->degree)) &
                                 setNumber(*o, "minute", static_cast<double>(w->minute)) &
                                 setNumber(*o, "second", static_cast<double>(w->second)) &
                                 setNumber(*o, "dir", w->negative ? 1 : 0);
            markIf(written, key);
        }
    }

    void upDownCounter() {
        for (const auto& [key, field] : {std::pair{"On", "fOn"}, std::pair{"Off", "fOff"}}) {
            const Instance* limit = objectField(params_, field);
            // `limit` may be null here and is not tested, so objectField has to pass a null on as
            // null; the check further down covers both steps.
            Instance* properties = objectField(limit, "fIntValueProperties");
            const auto n = truncInt32(p(key));
            if (properties && n) markIf(properties->set("currentValue", Value::ofInt(*n)), key);
        }
        if (const auto start = truncInt32(p("Start"))) markIf(params_.set("fStartValue", Value::ofInt(*start)), "Start");
    }

    void hoursCounter() {
        Instance* timer = objectField(params_, "fMI_Timer");
        // The interval is stored twice in different units: an "MI" of 2 reaches the timer as 7200
        // and fMaintenanceInterval as 2. This write alone decides the mark.
        markIf(timer && setTime(graph_, *timer, p("MI") * 3600), "MI");
        setNumber(params_, "fMaintenanceInterval", p("MI"));
        markIf(setNumber(params_, "fOperatingTime", p("OT") * 60), "OT");
        // Inverted again: a "q0" of 0 makes the output independent of the enable input.
        if (const auto q0 = finite("q0")) markIf(setFlag(params_, "fOutputIndependentOfEn", *q0 == 0), "q0");
    }

    void mathError() {
        // 0 detects division by zero only, 1 detects overflow only, and other values detect both.
        if (const auto e = truncToInt64(p("err"))) {
            setFlag(params_, "fDetectZeroDivision", *e != 1);
            setFlag(params_, "fDetectOverflow", *e != 0);
            mark("err");
        }
        if (const auto reset = flag("autoRst")) {
            setFlag(params_, "fAutoResetMode", *reset);
            mark("autoRst");
        }
    }

    void messageText() {
        // lineOf returns views into this vector, so it must stay unchanged for as long as they are
        // used.
        const std::vector<std::string> lines = messageLines(block_.text);
        // A missing line number counts as 0; a negative one names no line.
        auto lineOf = [&](const Instance& o) -> std::string_view {
            const std::string* line = safeAt(lines, intField(o, "fLineNumber").value_or(0));
            return line ? std::string_view(*line) : std::string_view();
        };
        // The same lines go to two places: as whole strings into the messages here, and as
        // character codes into the cell arrays below.
        for (Instance* message : objectElements(params_.get("fMessage"))) {
            message->set("fText", Value(graph_.string(lineOf(*message))));
        }

        const auto tick = finite("tick");
        for (Instance* rtf : objectElements(params_.get("fMessageRTFs"))) {
            for (Instance* line : objectElements(rtf->get("fMessageLineRTF"))) {
                const std::vector<std::int32_t> codes = latin1Codes(lineOf(*line));
                if (const auto contents = line->get("fContents"); contents && contents->array()) {
                    auto& cells = contents->array()->elements;
                    // The array keeps its length: surplus characters are dropped and the rest is
                    // filled with spaces (32), which also clears old text. "Hi" in four cells
                    // becomes 72, 105, 32, 32.
                    for (std::size_t j = 0; j < cells.size(); ++j) cells[j] = Value::ofInt(j < codes.size() ? codes[j] : 32);
                }
                // Lines without text never get the ticker, even when it is switched on.
                if (tick) setFlag(*line, "fTickerFlag", *tick != 0 && !codes.empty());
            }
            // The type counts from 0 while "tick" uses 0 for off, so 1 is stored as type 0. When
            // the ticker is off the stored type stays as it was.
            if (tick && *tick != 0) setNumber(*rtf, "fTickerType", *tick - 1);
        }

        if (Instance* priority = objectField(params_, "fPriority")) markIf(setNumber(*priority, "value", p("prio")), "prio");

        // Every class level keeps its own receipt flag, and each must agree.
        if (const auto ack = flag("ackReq"); ack && params_.desc) {
            const auto levels = params_.desc->hierarchy();
            // Class levels and data records are paired by index; the smaller count bounds the loop
            // in case one list is shorter.
            for (std::size_t i = 0; i < std::min(levels.size(), params_.data.size()); ++i) {
                const auto index = levels[i]->fieldIndex("fReceipt");
                auto& values = params_.data[i].values;
                if (!index || *index >= values.size()) continue;
                // The flag is converted to the type declared at that level, and a level whose type
                // cannot take it keeps its old value.
                const auto v = java_serial::convertTo(levels[i]->fields[*index].type, Value::ofBool(*ack));
                if (!v) continue;
                values[*index] = *v;
                mark("ackReq");
            }
        }
        if (tick) {
            mark("tick");
            // With the ticker off, "tickT" has nothing to control and counts as done. With it on,
            // the key stays unmarked and is reported.
            if (*tick == 0) mark("tickT");
        }
    }

    Graph& graph_;
    const gatterbau::Block& block_;
    Instance& params_;
    KeySet done_;
};

}  // namespace

// Built once on first use and then shared. The same key can lead to different fields by kind: "T"
// goes to fTimer for the plain delays but to fHTimer for multiSwitch.
const std::map<BlockKind, Felder>& timerFelder() {
    static const std::map<BlockKind, Felder> table = [] {
        const Felder one = {{"T", "fTimer"}};
        const Felder pulse = {{"TH", "fHTimer"}, {"TL", "fLTimer"}};
        return std::map<BlockKind, Felder>{
            {BlockKind::onDelay, one},
            {BlockKind::offDelay, one},
            {BlockKind::retentiveOnDelay, one},
            {BlockKind::intervalRelay, one},
            {BlockKind::onOffDelay, pulse},
            {BlockKind::asyncPulse, pulse},
            {BlockKind::randomGenerator, pulse},
            {BlockKind::edgeIntervalRelay, {{"TH", "fTimer"}, {"TL", "fBreakTimer"}}},
            {BlockKind::stairwell, {{"T", "fTimer"}, {"Tw", "fTimerToWarning"}, {"TwL", "fWarningTimer"}}},
            {BlockKind::multiSwitch,
             {{"T", "fHTimer"}, {"TL", "fLTimer"}, {"Tw", "fTimerToWarning"}, {"TwL", "fWarningTimer"}}},
            {BlockKind::frequencyTrigger, {{"G_T", "fTimeInterval"}}},
            {BlockKind::pwm, {{"T", "fPeriodTimeParameter.fTimer"}}},
            {BlockKind::piController, {{"TI", "fIntegralTimer"}}},
        };
    }();
    return table;
}

// Paths start at the parameter object and may pass through nested objects or end in a position, as
// in "operator.0". numbers() looks for the key "A" and not for withGainOffset, so analogRamp gets
// its range too despite its own list.
const std::map<BlockKind, Felder>& zahlFelder() {
    static const std::map<BlockKind, Felder> table = [] {
        const Felder values = {{"V1", "fP1"}, {"V2", "fP2"}, {"V3", "fP3"}, {"V4", "fP4"}, {"p", "fDecimalPlace"}};
        Felder math = values;
        math.insert(math.end(), {{"qen", "enOutputOptionID"},
                                 {"op1", "operator.0"},
                                 {"op2", "operator.1"},
                                 {"op3", "operator.2"},
                                 {"pr1", "opPRI.0"},
                                 {"pr2", "opPRI.1"},
                                 {"pr3", "opPRI.2"}});
        return std::map<BlockKind, Felder>{
            {BlockKind::frequencyTrigger, {{"On", "fOnThreshold"}, {"Off", "fOffThreshold"}}},
            {BlockKind::analogThreshold, withGainOffset({{"On", "fOnTrigger"}, {"Off", "fOffTrigger"}})},
            {BlockKind::analogDiffTrigger, withGainOffset({{"On", "fOnTrigger"}, {"dOff", "fDelta"}})},
            {BlockKind::analogComparator, withGainOffset({{"On", "fOnTrigger"}, {"Off", "fOffTrigger"}})},
            {BlockKind::analogWatchdog, withGainOffset({{"d1", "fDelta01Refer"}, {"d2", "fDelta02Refer"}})},
            {BlockKind::analogAmplifier, withGainOffset({})},
            {BlockKind::pwm, withGainOffset({{"Min", "fRangeMin"}, {"Max", "fRangeMax"}})},
            {BlockKind::analogMath, math},
            {BlockKind::analogMux, values},
            {BlockKind::analogRamp,
             {{"L1", "fRamp1"},
              {"L2", "fRamp2"},
              {"MaxL", "fMaxOutput.currentValue"},
              {"StSp", "fStartStopOffset.currentValue"},
              {"Rate", "fRate.currentValue"},
              {"p", "fDecimalPlace"},
              {"A", "fMeasurement.fSensor.fGain"},
              {"B", "fMeasurement.fSensor.fOffset"}}},
            {BlockKind::piController,
             withGainOffset({{"SP", "fSetpoint"}, {"Mq", "fManualOutput"}, {"KC", "fLoopGain.currentValue"}})},
            {BlockKind::maxMin, {{"Mode", "fMode"}, {"p", "fDecimalPlace"}}},
            {BlockKind::average, {{"Num", "sampleNumber.currentValue"}, {"p", "fDecimalPlace"}}},
            {BlockKind::mathError, {{"ref", "fReferencedBlockNumber"}}},
            {BlockKind::astroClock,
             {{"tz", "fTimeZone.currentValue"}, {"offR", "sunriseOffset.currentValue"}, {"offS", "sunsetOffset.currentValue"}}},
        };
    }();
    return table;
}

std::vector<std::string> messageLines(std::string_view text) {
    // Placeholders go first so that they do not use up the character limit of a line. They cannot
    // contain a line break, so the line numbering is unaffected.
    const std::string plain = withoutPlaceholders(text);
    std::vector<std::string> lines;
    std::string_view rest = plain;
    while (lines.size() < meldezeilen) {
        // Without a further line break the search result is far beyond the text; the minimum turns
        // it into the end of the text.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        lines.emplace_back(firstCharacters(line, zeilenzeichen));
        // Leaving here keeps remove_prefix from going past the end. An empty text still gives one
        // empty line, and "a" followed by a line break gives two.
        if (end == rest.size()) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

// Returns the keys not carried over, in the order of the kind's list.
std::vector<std::string> applyParameters(Graph& graph, const gatterbau::Block& block, Instance* blockObject,
                                         Instance* figure, const SharedTest& shared) {
    Instance* params = blockObject ? parameterObject(*blockObject) : nullptr;
    if (!params) params = objectField(blockObject, "fParameter");
    // Without a parameter object nothing is written, the figure's text is not updated either, and
    // the kind's whole list is returned.
    if (!params) return untransferred(block.kind, {});
    Transfer transfer(graph, block, *params);
    transfer.run(shared);
    if (figure) updateParameterText(graph, block, *figure);
    return transfer.missing();
}

}  // namespace gatterbau::lsc
