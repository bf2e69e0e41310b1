/*
 * Picks the few parameters that matter for a block's kind and joins them into one line. Values are
 * read through the block's parameter lookup, so one that is not stored shows its initial value,
 * and the formatting is left to the shared number, time and label helpers. Kinds without a case
 * yield no text, which callers must tell apart from a text with unknown values.
 */
#include "model/param_summary.hpp"

#include "model/format.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::ParamSummary {

namespace {

constexpr const char* kUnknown = "?";

std::string timeOf(const Block& block, const char* key) { return Format::time(block.param(key)); }

// The text of one cam, or none when it has no days or neither time is set. A cam with on = 480 and
// a negative off gives "08:00–--:--".
std::optional<std::string> camText(const Block& block, int cam) {
    const std::string n = numberText(std::int64_t{cam});
    const double days = block.param("d" + n);
    const double on = block.param("on" + n);
    const double off = block.param("off" + n);
    if (days == 0) return std::nullopt;
    // Negated comparisons, so that NaN counts as unset just like a negative time.
    if (!(on >= 0) && !(off >= 0)) return std::nullopt;
    auto part = [](double minutes) { return minutes >= 0 ? Format::clock(minutes) : "--:--"; };
    return part(on) + "–" + part(off);
}

std::string priorityLetter(double value) {
    // A value no integer holds becomes -1 and so ends in the default case with other unknown
    // priorities.
    switch (truncToInt64(value).value_or(-1)) {
        case 0: return "L";
        case 1: return "M";
        case 2: return "H";
        default: return kUnknown;
    }
}

}  // namespace

std::string date(double value) {
    const auto n = truncToInt64(value);
    if (!n) return "??.??.??";
    // Cuts the digits apart from the right: 20240315 gives 15, then 03, then 24, shown as
    // "15.03.24". The century is dropped and the calendar is not checked.
    return paddedText(*n % 100, 2) + "." + paddedText(*n / 100 % 100, 2) + "." +
           paddedText(*n / 10000 % 100, 2);
}

std::optional<std::string> short_(const Block& block) {
    const auto p = [&](const char* key) { return block.param(key); };
    switch (block.kind) {
        case BlockKind::onDelay:
        case BlockKind::offDelay:
        case BlockKind::retentiveOnDelay:
        case BlockKind::intervalRelay:
        case BlockKind::stairwell:
        case BlockKind::multiSwitch:
        case BlockKind::pwm:
            return "T " + timeOf(block, "T");
        case BlockKind::onOffDelay:
        case BlockKind::edgeIntervalRelay:
        case BlockKind::asyncPulse:
        case BlockKind::randomGenerator:
            return "TH " + timeOf(block, "TH") + "  TL " + timeOf(block, "TL");
        case BlockKind::weeklyTimer:
            // Only the first cam with something to show appears; later ones are left out even when
            // set.
            for (int cam = 1; cam <= 3; ++cam)
                if (auto text = camText(block, cam)) return text;
            return std::nullopt;
        case BlockKind::yearlyTimer:
            return date(p("onD")) + " – " + date(p("offD"));
        case BlockKind::upDownCounter:
        case BlockKind::frequencyTrigger:
        case BlockKind::analogThreshold:
        case BlockKind::analogComparator:
            return "On " + wholeText(p("On")) + "  Off " + wholeText(p("Off"));
        case BlockKind::analogDiffTrigger:
            return "On " + wholeText(p("On")) + "  Δ " + wholeText(p("dOff"));
        // MI, A and KC keep the decimal point, unlike durations.
        case BlockKind::hoursCounter:
            return "MI " + fixedText(p("MI"), 2) + " h";
        case BlockKind::analogAmplifier:
            return "A " + fixedText(p("A"), 2) + "  B " + wholeText(p("B"));
        case BlockKind::analogMath:
            return "Prio " + priorityLetter(p("pr1")) + priorityLetter(p("pr2")) +
                   priorityLetter(p("pr3"));
        case BlockKind::mathError: {
            // The reference is a function block's number: 12 shows "→ B012". Zero, negative values
            // and NaN fail the comparison and show "→ ?".
            const auto ref = p("ref") > 0 ? truncToInt64(p("ref")) : std::nullopt;
            return ref ? "→ " + functionBlockLabel(*ref) : "→ ?";
        }
        case BlockKind::piController:
            return "SP " + wholeText(p("SP")) + "  KC " + fixedText(p("KC"), 2);
        case BlockKind::shiftRegister:
            // Uses the same text as a shift bit block's label, so register 2 with output 3 reads
            // "S2.3" in both places.
            return shiftBitLabel(p("reg"), p("out"));
        default:
            return std::nullopt;
    }
}

}  // namespace gatterbau::ParamSummary
