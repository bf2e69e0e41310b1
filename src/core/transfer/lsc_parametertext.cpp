// The parameter text under a block figure, in LOGO!Soft Comfort's line formats.

#include <cmath>
#include <optional>

#include "model/format.hpp"
#include "transfer/logo_eingabe.hpp"
#include "transfer/lsc_figuren.hpp"
#include "transfer/lsc_parameter.hpp"
#include "util/number_text.hpp"

namespace gatterbau::lsc {

namespace {

using Lines = std::vector<std::string>;

// Holds only a reference to the block, so an object of this class must not outlive it. In linesOf
// it is a local used for one call. The one-letter methods differ in how they turn a number into
// text, and the choice shows in the figure.
class Texte {
public:
    explicit Texte(const gatterbau::Block& block) : block_(block) {}

    std::string d(std::string_view key) const { return LogoEingabe::zeit(block_.param(key)); }
    // Rounded, halves away from zero.
    std::string n(std::string_view key) const { return Format::num(block_.param(key), 0); }
    // Cut toward zero.
    std::string t(std::string_view key) const { return wholeText(block_.param(key)); }
    // One decimal where that is exact, else two.
    std::string gain() const {
        // The finite test comes first because an infinite value equals its own trunc and would
        // pass as exact. Gain 2.5 gives 25, a whole number, so it prints as 2.5; gain 1.25 gives
        // 12.5 and prints as 1.25.
        const double a = block_.param("A");
        const double tenfold = 10 * a;
        return fixedText(a, std::isfinite(tenfold) && std::trunc(tenfold) == tenfold ? 1 : 2);
    }

private:
    const gatterbau::Block& block_;
};

// The lines of the kinds whose text is known; "R" stands for the remanence line.
std::optional<Lines> linesOf(const gatterbau::Block& block, const std::string& rem) {
    const Texte x(block);
    switch (block.kind) {
    case BlockKind::onDelay:
    case BlockKind::offDelay:
    case BlockKind::retentiveOnDelay:
    case BlockKind::intervalRelay: return Lines{rem, x.d("T") + "+"};
    case BlockKind::onOffDelay:
    case BlockKind::asyncPulse: return Lines{rem, x.d("TH") + "+", x.d("TL")};
    case BlockKind::randomGenerator: return Lines{x.d("TH") + "+", x.d("TL")};
    case BlockKind::stairwell: return Lines{rem, x.d("T") + "+", x.d("Tw"), x.d("TwL")};
    case BlockKind::multiSwitch: return Lines{rem, x.d("T") + "+", x.d("TL"), x.d("Tw"), x.d("TwL")};
    case BlockKind::upDownCounter:
        // The counter's limits are cut, while the analog kinds further down round: 2.7 shows as 2
        // here and as 3 there.
        return Lines{rem, "On=" + x.t("On") + "+", "Off=" + x.t("Off"), "Start=" + x.t("Start")};
    case BlockKind::frequencyTrigger: return Lines{"ON=" + x.n("On") + "+", "OFF=" + x.n("Off"), "G_T=" + x.d("G_T")};
    case BlockKind::analogThreshold:
        return Lines{"Gain=" + x.gain() + "+", "Offset=" + x.n("B"), "On=" + x.n("On"), "Off=" + x.n("Off"),
                     "Point=" + x.n("p")};
    case BlockKind::analogDiffTrigger:
        return Lines{"Gain=" + x.gain(), "Offset=" + x.n("B"), "On=" + x.n("On"), "Delta=" + x.n("dOff"),
                     "Point=" + x.n("p")};
    case BlockKind::analogComparator:
        return Lines{"On=" + x.n("On"), "Off=" + x.n("Off"), "Gain=" + x.gain() + "+", "Offset=" + x.n("B"),
                     "Point=" + x.n("p")};
    case BlockKind::analogAmplifier: return Lines{"Gain=" + x.gain() + "+", "Offset=" + x.n("B"), "Point =" + x.n("p")};
    case BlockKind::pwm: return Lines{"RangeMax=" + x.n("Max"), "RangeMin=" + x.n("Min"), x.d("T") + "+"};
    case BlockKind::latchingRelay:
    case BlockKind::pulseRelay: return Lines{rem};
    case BlockKind::messageText: {
        Lines lines{"Prio = " + x.n("prio")};
        if (block.param("ackReq") != 0) lines.emplace_back("Quit = on");
        return lines;
    }
    // No value is not the same as an empty list: no value leaves the template's text alone, an
    // empty list clears it.
    default: return std::nullopt;
    }
}

}  // namespace

// Reads the spelling from the existing text, has linesOf build the list, drops the remanence line
// if it is off and writes the result into each parameter text figure.
void updateParameterText(Graph& graph, const gatterbau::Block& block, Instance& figure) {
    const std::vector<Instance*> texts = subFigures(figure, "ParameterTextFigure");
    // The template's own text tells which of LOGO!Soft's two spellings to keep.
    std::optional<std::string> current;
    // The first text figure decides the spelling for all of them. Without one, or without a text
    // in it, the form without spaces is used.
    if (!texts.empty()) {
        if (const auto whole = texts.front()->get("fWholeText")) current = whole->string();
    }
    const bool on = block.param("rem") != 0;
    const std::string rem =
        std::string(current && current->find("Rem = ") != std::string::npos ? "Rem = " : "Rem=") + (on ? "on" : "off");

    auto lines = linesOf(block, rem);
    if (!lines) return;
    // For the two relay kinds whose only line is the remanence, this can leave the list empty.
    if (!on) std::erase_if(*lines, [](const std::string& line) { return line.starts_with("Rem"); });

    std::string whole;
    for (std::size_t i = 0; i < lines->size(); ++i) whole += (i > 0 ? "\n" : "") + (*lines)[i];
    // An empty list has no last line, and back() on it would be undefined, hence the test. An
    // on-delay with remanence stores both lines joined by a line break in fWholeText and only its
    // time line in fLineText.
    const std::string last = lines->empty() ? std::string() : lines->back();
    for (Instance* text : texts) {
        text->set("fWholeText", Value(graph.string(whole)));
        text->set("fLineText", Value(graph.string(last)));
    }
}

}  // namespace gatterbau::lsc
