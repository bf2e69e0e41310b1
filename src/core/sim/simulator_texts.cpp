// Texts made from a running simulation: message texts with their placeholders filled in, and
// the live values shown under blocks. Also the acknowledgement of a message.

#include "sim/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/format.hpp"
#include "sim/run.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

bool firstIsAnalog(const std::vector<PinSpec>& pins) {
    return !pins.empty() && pins.front().type == SignalType::analog;
}

// The block's decimal places "p", cut toward zero; 0 for kinds without them.
std::int64_t decimalsOf(const Block& block) {
    const auto& specs = info(block.kind).params;
    const bool declared = std::any_of(specs.begin(), specs.end(), [](const ParamSpec& s) { return s.key == "p"; });
    if (!declared) return 0;
    return truncClamped(block.param("p"), std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max());
}

// Rounded half away from zero; "?" when no integer holds the value.
std::string roundedText(double value) { return Format::num(value, 0); }

const char* onOff(std::span<const double> outs) { return !outs.empty() && outs.front() > 0 ? "EIN" : "AUS"; }

// What a placeholder naming `block` shows.
std::string placeholderText(const Simulator& sim, const Block& block) {
    const KindInfo& row = info(block.kind);
    if (row.isConnector()) {
        if (firstIsAnalog(row.outputs) || firstIsAnalog(row.inputs)) {
            const auto outs = sim.outs(block.id);
            return roundedText(outs.empty() ? 0.0 : outs.front());
        }
        return onOff(sim.outs(block.id));
    }
    const double v = sim.actualValue(block);
    switch (sim::actualOf(block.kind)) {
        case sim::Actual::time:
            return Format::time(v);
        case sim::Actual::hours:
            return std::isfinite(v) ? commaFixedText(v, 1) + " h" : "?";
        case sim::Actual::value:
            return Format::num(v, decimalsOf(block));
        case sim::Actual::output:
            break;
    }
    // Analog results and blocks without outputs show a number as well.
    if (row.outputs.empty() || firstIsAnalog(row.outputs)) return Format::num(v, decimalsOf(block));
    return onOff(sim.outs(block.id));
}

// Every occurrence of `what` replaced, left to right, in one pass over the text.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, copied)) {
        result.append(text, copied, at - copied);
        result += with;
        copied = at + what.size();
    }
    result.append(text, copied);
    return result;
}

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The length of a placeholder "{" [A-Z]+ [0-9.]+ "}" that starts at `at`, 0 when none does.
// The three character classes are disjoint, so one greedy pass decides.
std::size_t placeholderAt(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    const std::size_t letters = i;
    while (i < text.size() && isCapital(text[i])) ++i;
    if (i == letters) return 0;
    const std::size_t digits = i;
    while (i < text.size() && isDigitOrDot(text[i])) ++i;
    if (i == digits || i == text.size() || text[i] != '}') return 0;
    return i + 1 - at;
}

}  // namespace

std::string Simulator::render(const Block& message) const {
    std::string text = message.text;
    if (text.find('{') == std::string::npos) return text;

    if (text.find("{TIME}") != std::string::npos || text.find("{DATE}") != std::string::npos) {
        const CalendarFields f = calendar_->fields(clock_);
        text = replaceAll(text, "{TIME}", Format::clock(f.hour * 60 + f.minute));
        text = replaceAll(text, "{DATE}",
                          paddedText(f.day, 2) + "." + paddedText(f.month, 2) + "." +
                              paddedText((f.year % 100 + 100) % 100, 2));
    }

    // Block placeholders in one pass: each replacement goes to the result, and the scan goes on
    // behind the placeholder in the source, so a replacement is never scanned again.
    std::unordered_map<std::string_view, const Block*> byLabel;
    std::vector<std::string> labels;
    bool indexed = false;
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        const std::size_t length = placeholderAt(text, at);
        if (length == 0) continue;
        if (!indexed) {
            // First met, first kept: the first block in diagram order carries a label.
            labels.reserve(diagram_->blocks.size());
            for (const Block& block : diagram_->blocks) labels.push_back(block.label());
            for (std::size_t i = 0; i < labels.size(); ++i) byLabel.try_emplace(labels[i], &diagram_->blocks[i]);
            indexed = true;
        }
        result.append(text, copied, at - copied);
        const auto found = byLabel.find(std::string_view(text).substr(at + 1, length - 2));
        result += found == byLabel.end() ? "?" : placeholderText(*this, *found->second);
        copied = at + length;
        at = copied - 1;
    }
    if (copied == 0) return text;
    result.append(text, copied);
    return result;
}

std::optional<std::string> Simulator::live(const Block& block) const {
    const BlockState* s = state(block.id);
    if (!s) return std::nullopt;
    if (sim::actualOf(block.kind) == sim::Actual::time) return "Ta " + Format::time(s->t);
    switch (block.kind) {
        case BlockKind::astroClock:
            return "↑ " + Format::clock(s->v) + "  ↓ " + Format::clock(s->v2);
        case BlockKind::upDownCounter:
            return "Cnt " + wholeText(s->v);
        case BlockKind::hoursCounter:
            // Beyond its interval the remaining time is shown as 0, as on the device.
            return "MN " + fixedText(s->v > 0 ? s->v : 0.0, 2) + " h  OT " + fixedText(s->v2, 2) + " h";
        case BlockKind::frequencyTrigger:
            return "fa " + wholeText(s->v);
        case BlockKind::analogThreshold:
        case BlockKind::analogDiffTrigger:
            return "Ax " + Format::num(s->v, decimalsOf(block));
        case BlockKind::analogComparator:
            return "Ax−Ay " + Format::num(s->v, decimalsOf(block));
        case BlockKind::analogWatchdog: {
            // The comparison value means something only while En holds it.
            const auto in = ins(block.id);
            if (in.empty() || !(in.front() > 0)) return std::nullopt;
            return "Aen " + wholeText(s->v);
        }
        case BlockKind::analogMath:
            if (s->err == 0) return std::nullopt;
            return s->err % 2 != 0 ? "ZD (÷ 0)" : "OF (Überlauf)";
        case BlockKind::analogRamp:
            return "L " + wholeText(s->v);
        case BlockKind::piController:
            return "PV " + wholeText(s->v3) + "  AQ " + roundedText(s->v);
        case BlockKind::shiftRegister: {
            const auto& bits = shift_[Run::registerIndex(block.param("reg"))];
            std::string text;
            for (bool bit : bits) text += bit ? '1' : '0';
            return text;
        }
        default:
            return std::nullopt;
    }
}

void Simulator::acknowledge(const Uuid& id) {
    const auto n = nodeOf(id);
    // Only a message can be acknowledged: on any other block this would clear its state.
    if (!n || nodes_[*n].kind != BlockKind::messageText) return;
    const auto in = ins(id);
    if (!in.empty() && in.front() != 0) return;
    st_[*n].on = false;
    outs_[nodes_[*n].out] = 0;
    // With the supply off the display stays dark; the next powered cycle rebuilds the list.
    if (!powerOff_) updateMessages();
}

}  // namespace gatterbau
