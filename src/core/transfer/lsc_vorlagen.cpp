/*
 * Maps each block kind to the class that serves it in the template, finds the template file and
 * decides which of its objects copies share. The sharing rests on one walk from the drawing, made
 * by globals when a Teilung is constructed. Its keep and blockShared tests then answer from that
 * set of object identities and from package names within class names. The rule functions wrap
 * these tests as callables for the copying code.
 */
#include "transfer/lsc_vorlagen.hpp"

#include <array>
#include <system_error>
#include <utility>

#include "transfer/big_stack.hpp"
#include "util/file_io.hpp"
#include "util/number_text.hpp"

// The installed data folder; the build passes the real one.
#ifndef GATTERBAU_VORLAGEN_DIR
#define GATTERBAU_VORLAGEN_DIR "/usr/local/share/gatterbau"
#endif

namespace gatterbau::lsc {

namespace {

// The class names of the LOGO!Soft format, in the catalogue's kind order.
constexpr std::array<std::pair<BlockKind, std::string_view>, kBlockKindCount> kKlassen = {{
    {BlockKind::input, "InputBlock"},
    {BlockKind::analogInput, "AnalogInputBlock"},
    {BlockKind::output, "OutputBlock"},
    {BlockKind::analogOutput, "AnalogOutputBlock"},
    {BlockKind::flag, "MarkerBlock"},
    {BlockKind::analogFlag, "AnalogMarkerBlock"},
    {BlockKind::cursorKey, "KeyInputBlock"},
    {BlockKind::functionKey, "TDFunctionKeyInputBlock"},
    {BlockKind::shiftBit, "ShiftRegisterInputBlock"},
    {BlockKind::high, "HighBlock"},
    {BlockKind::low, "LowBlock"},
    {BlockKind::open, "VirtualOutputBlock"},
    {BlockKind::netInput, "NetworkNodeBlock"},
    {BlockKind::netAnalogInput, "AnalogNetworkNodeBlock"},
    {BlockKind::netOutput, "SOutputBlock"},
    {BlockKind::netAnalogOutput, "SAnalogOutputBlock"},
    {BlockKind::and_, "AndBlock"},
    {BlockKind::andEdge, "PecAndBlock"},
    {BlockKind::nand, "NandBlock"},
    {BlockKind::nandEdge, "PecNandBlock"},
    {BlockKind::or_, "OrBlock"},
    {BlockKind::nor, "NorBlock"},
    {BlockKind::xor_, "XorBlock"},
    {BlockKind::not_, "NotBlock"},
    {BlockKind::onDelay, "OnDelayBlock"},
    {BlockKind::offDelay, "OffDelayBlock"},
    {BlockKind::onOffDelay, "OnOffDelayBlock"},
    {BlockKind::retentiveOnDelay, "RetentiveOnDelayBlock"},
    {BlockKind::intervalRelay, "WipingRelayBlock"},
    {BlockKind::edgeIntervalRelay, "WipingRelayPECBlock"},
    {BlockKind::asyncPulse, "AsymPulseGeneratorBlock"},
    {BlockKind::randomGenerator, "RandomBlock"},
    {BlockKind::stairwell, "StairsSwitchBlock"},
    {BlockKind::multiSwitch, "ComfortSwitchBlock"},
    {BlockKind::weeklyTimer, "ClockBlock"},
    {BlockKind::yearlyTimer, "YearClockBlock"},
    {BlockKind::astroClock, "AstronomicalClockBlock"},
    {BlockKind::stopwatch, "StopWatchBlock"},
    {BlockKind::upDownCounter, "CounterBlock"},
    {BlockKind::hoursCounter, "HoursCounterBlock"},
    {BlockKind::frequencyTrigger, "TriggerBlock"},
    {BlockKind::analogThreshold, "AnalogTriggerBlock"},
    {BlockKind::analogDiffTrigger, "AnalogDeltaTriggerBlock"},
    {BlockKind::analogComparator, "AnalogComparatorBlock"},
    {BlockKind::analogWatchdog, "AnalogWatchdogBlock"},
    {BlockKind::analogAmplifier, "AmplifierBlock"},
    {BlockKind::pwm, "PWMBlock"},
    {BlockKind::analogMath, "AnalogMathsBlock"},
    {BlockKind::mathError, "MathDetectionBlock"},
    {BlockKind::analogMux, "AnalogMuxBlock"},
    {BlockKind::analogRamp, "RampControlBlock"},
    {BlockKind::piController, "PIDBlock"},
    {BlockKind::analogFilter, "AnalogFilterBlock"},
    {BlockKind::maxMin, "MaxMinBlock"},
    {BlockKind::average, "AverageValueBlock"},
    {BlockKind::latchingRelay, "LatchingRelayBlock"},
    {BlockKind::pulseRelay, "PulseRelayBlock"},
    {BlockKind::messageText, "MessageBlock"},
    {BlockKind::softkey, "SoftkeyBlock"},
    {BlockKind::shiftRegister, "ShiftRegisterBlock"},
}};

// Lets klasse use the kind's index directly as the row number. Since it is evaluated at compile
// time, a swapped row stops the build and cannot hand out a wrong class.
constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < kKlassen.size(); ++i) {
        if (index(kKlassen[i].first) != i) return false;
    }
    return true;
}
static_assert(inKindOrder(), "one row per kind, in declaration order");

// Searches for the package as plain text, so callers put dots around it: ".model.block." is found
// in "de.gatterbau.lsc.model.block.AndBlock" but not in a class that merely contains the word
// block.
bool hasPart(const Instance& object, std::string_view part) { return object.className().find(part) != std::string::npos; }

}  // namespace

std::string_view klasse(BlockKind kind) { return kKlassen[index(kind)].second; }

std::string blockText(BlockKind kind, std::string_view prefix, std::int64_t number) {
    if (kind == BlockKind::high) return "hi";
    if (kind == BlockKind::low) return "lo";
    return std::string(prefix) + numberText(number);
}

// Without a drawing the result is an empty set, not an error.
Identitaeten globals(const Datei& datei) {
    Instance* zeichnung = datei.zeichnung;
    if (!zeichnung) return {};
    return onBigStack([zeichnung] {
        Identitaeten result;
        // The drawing is exempt from the stop test because the walk starts there. Block objects
        // and figures end it, since what hangs below them belongs to single blocks.
        const auto stop = [zeichnung](Instance* o) {
            return o != zeichnung && (hasPart(*o, ".model.block.") || hasPart(*o, ".pdraw.figures."));
        };
        visit(zeichnung, stop, [&result](Instance* o) { result.insert(o); });
        return result;
    });
}

// The walk happens once, here. Objects added to the graph later are not in the set, though keep
// can still recognise them by their hardware class name.
Teilung::Teilung(const Datei& datei)
    : zeichnung_(datei.zeichnung), schaltprogramm_(datei.schaltprogramm()), geteilt_(globals(datei)) {}

// Hardware is also matched by class name because the walk can miss it: a terminal's module hangs
// on its block object, where globals stops. Null is not kept.
bool Teilung::keep(const Instance* object) const {
    if (!object) return false;
    return object == schaltprogramm_ || object == zeichnung_ || geteilt_.contains(object) ||
           hasPart(*object, ".hardware.");
}

// The block's own object is exempt from the package test, so it can be copied with its figure
// while references to other blocks stay references.
bool Teilung::blockShared(const Instance* object, const Instance* ownBlock) const {
    return keep(object) || (object && object != ownBlock && hasPart(*object, ".model.block."));
}

Keep Teilung::keepRule() const {
    return [this](Instance* o) { return keep(o) ? o : nullptr; };
}

SharedTest Teilung::keepTest() const {
    return [this](Instance* o) { return keep(o); };
}

SharedTest Teilung::blockTest(const Instance* ownBlock) const {
    return [this, ownBlock](Instance* o) { return blockShared(o, ownBlock); };
}

// The link is resolved with an error code, so on a system without /proc the function does not
// throw and returns the installed folder alone.
std::vector<std::filesystem::path> vorlagenOrte() {
    std::vector<std::filesystem::path> orte;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) orte.push_back(program.parent_path());
    orte.emplace_back(GATTERBAU_VORLAGEN_DIR);
    return orte;
}

// The order of the folders is the priority. The content is not examined here, so a readable but
// damaged file ends the search too. Exceptions other than FileError pass through to the caller.
std::optional<Bytes> vorlagenLesen(std::span<const std::filesystem::path> orte) {
    for (const auto& ort : orte) {
        try {
            const std::string inhalt = readFile(ort / vorlagenName);
            const auto bytes = asBytes(inhalt);
            return Bytes(bytes.begin(), bytes.end());
        } catch (const FileError&) {
            // Missing or unreadable here: try the next place.
        }
    }
    return std::nullopt;
}

std::optional<Bytes> mitgelieferteVorlagen() {
    const auto orte = vorlagenOrte();
    return vorlagenLesen(orte);
}

}  // namespace gatterbau::lsc
