// Which pictogram each block kind shows.
#include "pictograms/pictograms.hpp"

#include <array>
#include <initializer_list>

namespace gatterbau {

namespace {

using Points = std::initializer_list<QPointF>;

Picto waves(std::vector<double> inputs, std::vector<double> outputs) {
    return {Picto::Waves{std::move(inputs), std::move(outputs)}};
}

Picto strokes(std::initializer_list<Points> bright, std::initializer_list<Points> dim = {}) {
    Picto::Strokes s;
    // The points are copied into a vector, because the arrays behind the braced lists at the call
    // sites live only until the end of that expression.
    for (const Points& line : bright) s.bright.emplace_back(line);
    for (const Points& line : dim) s.dim.emplace_back(line);
    return {std::move(s)};
}

Picto text(const char* utf8) { return {Picto::Text{QString::fromUtf8(utf8)}}; }
Picto symbol(const char* name) { return {Picto::Symbol{QString::fromLatin1(name)}}; }

// The rising analog curve shared by the two threshold triggers.
const Points kRisingCurve{{0, 0.9}, {0.25, 0.8}, {0.45, 0.5}, {0.6, 0.25}, {0.8, 0.15}, {1, 0.12}};

Picto pictoOf(BlockKind kind) {
    using K = BlockKind;
    switch (kind) {
    case K::input: case K::analogInput: case K::output: case K::analogOutput: case K::flag:
    case K::analogFlag: case K::cursorKey: case K::functionKey: case K::shiftBit: case K::high:
    case K::low: case K::open: case K::netInput: case K::netAnalogInput: case K::netOutput:
    case K::netAnalogOutput: case K::and_: case K::andEdge: case K::nand: case K::nandEdge:
    case K::or_: case K::nor: case K::xor_: case K::not_:
        // These kinds show the symbol text of the block catalog, so a change there changes the
        // pictogram too.
        return text(info(kind).symbol.c_str());
    // The output rises 0.36 after the input and falls together with it.
    case K::onDelay: return waves({0.12, 0.82}, {0.48, 0.82});
    // The output rises with the input and falls 0.4 after it, at 0.82 instead of 0.42.
    case K::offDelay: return waves({0.12, 0.42}, {0.12, 0.82});
    // Both edges come late: the rising one by 0.22, the falling one by 0.32.
    case K::onOffDelay: return waves({0.12, 0.5}, {0.34, 0.82});
    // The output rises at 0.5, long after the input fell at 0.24. The 2.0 lies above 1, so wave()
    // skips it and the output stays high to the right edge.
    case K::retentiveOnDelay: return waves({0.12, 0.24}, {0.5, 2.0});
    case K::intervalRelay: return waves({0.12, 0.85}, {0.12, 0.45});
    // Two output pulses, each 0.16 long, follow a single short input pulse.
    case K::edgeIntervalRelay: return waves({0.08, 0.18}, {0.32, 0.48, 0.64, 0.8});
    // Three pulses of 0.14 with gaps of 0.14, all while the input is high.
    case K::asyncPulse: return waves({0.08, 0.95}, {0.08, 0.22, 0.36, 0.5, 0.64, 0.78});
    case K::randomGenerator: return waves({0.08, 0.55}, {0.3, 0.8});
    // The output rises as the input falls, and drops out briefly from 0.66 to 0.72 before it ends
    // at 0.88.
    case K::stairwell: return waves({0.08, 0.16}, {0.16, 0.66, 0.72, 0.88});
    // The second input pulse, 0.42 to 0.7, leaves the output as it is: it rose at 0.14 and never
    // falls.
    case K::multiSwitch: return waves({0.08, 0.14, 0.42, 0.7}, {0.14, 2.0});
    case K::weeklyTimer: return symbol("clock");
    case K::yearlyTimer: return symbol("calendar");
    case K::astroClock: return symbol("sun.horizon");
    case K::stopwatch: return symbol("stopwatch");
    case K::upDownCounter: return text("+/\u2212");
    case K::hoursCounter: return symbol("clock.arrow.circlepath");
    case K::frequencyTrigger:
        // Points that repeat an x draw the vertical edges. Since y runs downwards, 0.35 is the
        // high level and 0.8 the low one.
        return strokes({{{0, 0.8}, {0.1, 0.8}, {0.1, 0.35}, {0.2, 0.35}, {0.2, 0.8}, {0.3, 0.8},
                         {0.3, 0.35}, {0.4, 0.35}, {0.4, 0.8}, {0.5, 0.8}, {0.5, 0.35}, {0.6, 0.35},
                         {0.6, 0.8}, {1, 0.8}}},
                       {{{0, 0.15}, {1, 0.15}}});
    // The curve crosses the dashed line at x = 0.48, between its points at 0.45 and 0.6.
    case K::analogThreshold: return strokes({kRisingCurve}, {{{0, 0.45}, {1, 0.45}}});
    case K::analogDiffTrigger:
        return strokes({kRisingCurve}, {{{0, 0.32}, {1, 0.32}}, {{0, 0.62}, {1, 0.62}}});
    case K::analogComparator:
        return strokes({{{0, 0.85}, {0.3, 0.7}, {0.6, 0.35}, {1, 0.15}},
                        {{0, 0.5}, {0.5, 0.45}, {1, 0.55}}});
    case K::analogWatchdog:
        // The curve stays between the dashed lines at first and leaves the band through the upper
        // one at about x = 0.76.
        return strokes({{{0, 0.5}, {0.3, 0.45}, {0.5, 0.55}, {0.7, 0.4}, {0.85, 0.12}, {1, 0.08}}},
                       {{{0, 0.28}, {1, 0.28}}, {{0, 0.72}, {1, 0.72}}});
    case K::analogAmplifier:
        // poly() does not close a path, so the triangle repeats its first point at the end.
        return strokes({{{0.22, 0.08}, {0.88, 0.5}, {0.22, 0.92}, {0.22, 0.08}},
                        {{0, 0.5}, {0.22, 0.5}},
                        {{0.88, 0.5}, {1, 0.5}}});
    case K::pwm:
        // The three pulses grow wider from left to right: 0.08, 0.2 and 0.3.
        return strokes({{{0, 0.8}, {0.04, 0.8}, {0.04, 0.2}, {0.12, 0.2}, {0.12, 0.8}, {0.3, 0.8},
                         {0.3, 0.2}, {0.5, 0.2}, {0.5, 0.8}, {0.6, 0.8}, {0.6, 0.2}, {0.9, 0.2},
                         {0.9, 0.8}, {1, 0.8}}});
    case K::analogMath: return text("f(x)");
    // The escape takes exactly four hex digits, so the text is a division sign followed by the
    // digit 0.
    case K::mathError: return text("\u00F70");
    case K::analogMux:
        return strokes({{{0, 0.12}, {0.45, 0.5}},
                        {{0, 0.38}, {0.45, 0.5}},
                        {{0, 0.62}, {0.45, 0.5}},
                        {{0, 0.88}, {0.45, 0.5}},
                        {{0.45, 0.5}, {1, 0.5}}});
    case K::analogRamp:
        return strokes({{{0, 0.88}, {0.18, 0.88}, {0.42, 0.2}, {0.68, 0.2}, {0.86, 0.88}, {1, 0.88}}});
    case K::piController:
        // The curve overshoots the dashed line at 0.3 up to 0.18, then swings around it less and
        // less until it ends on it.
        return strokes({{{0, 0.9}, {0.12, 0.9}, {0.24, 0.4}, {0.36, 0.18}, {0.5, 0.36}, {0.66, 0.27},
                         {0.82, 0.31}, {1, 0.3}}},
                       {{{0, 0.3}, {1, 0.3}}});
    case K::analogFilter:
        // The level line at 0.5 belongs to the bright list here, so it is drawn solid and not
        // dashed.
        return strokes({{{0, 0.55}, {0.08, 0.2}, {0.16, 0.75}, {0.24, 0.3}, {0.32, 0.8}, {0.4, 0.25},
                         {0.48, 0.7}, {0.56, 0.35}, {0.64, 0.65}, {0.72, 0.4}, {0.8, 0.58},
                         {0.9, 0.46}, {1, 0.52}},
                        {{0, 0.5}, {1, 0.5}}});
    case K::maxMin:
        // The dashed lines touch the highest and the lowest point of the curve, 0.15 and 0.85;
        // move them together with the curve.
        return strokes({{{0, 0.6}, {0.2, 0.3}, {0.4, 0.15}, {0.6, 0.55}, {0.8, 0.85}, {1, 0.6}}},
                       {{{0, 0.15}, {1, 0.15}}, {{0, 0.85}, {1, 0.85}}});
    // A combining macron follows the x and puts the bar above it.
    case K::average: return text("x\u0304");
    case K::latchingRelay: return text("RS");
    // The output toggles at each rising edge of the input, at 0.1 and 0.55; the falling edges
    // change nothing.
    case K::pulseRelay: return waves({0.1, 0.2, 0.55, 0.65}, {0.1, 0.55});
    case K::messageText: return symbol("text.bubble");
    case K::softkey: return symbol("button.horizontal.top.press");
    case K::shiftRegister: {
        Picto::Strokes s;
        for (int k = 0; k < 4; ++k) {
            // The four boxes start at 0.04, 0.28, 0.52 and 0.76. Each is 0.2 wide, which leaves
            // gaps of 0.04 and ends the last one at 0.96.
            const double x0 = 0.04 + 0.24 * k;
            s.bright.push_back({{x0, 0.3}, {x0 + 0.2, 0.3}, {x0 + 0.2, 0.7}, {x0, 0.7}, {x0, 0.3}});
        }
        s.dim.push_back({{0, 0.92}, {1, 0.92}});
        return {std::move(s)};
    }
    }
    return text("?");  // unreachable: the switch covers every kind
}

}  // namespace

const Picto& Picto::of(BlockKind kind) {
    // A local static is initialised once, on the first call, even with several threads, and the
    // references handed out stay valid until the program ends. A kind that allBlockKinds() left
    // out would keep a default Picto, which is an empty Waves and draws two flat lanes.
    static const std::array<Picto, kBlockKindCount> table = [] {
        std::array<Picto, kBlockKindCount> all;
        for (BlockKind k : allBlockKinds()) all[index(k)] = pictoOf(k);
        return all;
    }();
    return table[index(kind)];
}

}  // namespace gatterbau
