/*
 * Builds small ready-made plans in code and lists them by menu name together with the function
 * that builds each. A builder first places its blocks, keeping a copy of each, and then wires them
 * up by the ids in those copies. The copies are detached from the diagram, so a later change to a
 * placed block has to go through d.block(id). Pin numbers and parameter keys are plain literals
 * here and must match the block kinds they are used with.
 */
#include "examples/examples.hpp"

#include <cstdint>

#include "util/number_text.hpp"

namespace Examples {

using namespace gatterbau;

namespace {

// out() and in() build the same reference; the names only show the direction at the call.
// connect() gets the driving pin first and the driven pin second.
PinRef out(const Block& block, std::int64_t pin = 0) { return PinRef(block.id, pin); }
PinRef in(const Block& block, std::int64_t pin = 0) { return PinRef(block.id, pin); }

// Adds a block and names it in one step, for the rows that carry a comment.
Block addNamed(Diagram& diagram, BlockKind kind, double x, double y, const std::string& comment,
               const std::map<std::string, double>& params = {}) {
    return named(diagram, diagram.add(kind, x, y), comment, params);
}

// Writes register and bit over what adding chose, so the label reads S<reg>.<bit>.
Block addShiftBit(Diagram& diagram, double x, double y, double bit) {
    // The lookup by id yields the block inside the diagram, so the writes below reach the plan
    // itself. It needs no null check because the block was added in the same expression.
    Block& placed = *diagram.block(diagram.add(BlockKind::shiftBit, x, y).id);
    placed.params["reg"] = 1;
    placed.params["bit"] = bit;
    return placed;
}

}  // namespace

Block named(Diagram& diagram, const Block& block, const std::string& comment,
            const std::map<std::string, double>& params) {
    Block* placed = diagram.block(block.id);
    if (placed == nullptr) return block;
    placed->comment = comment;
    // Keys in `params` replace or extend the block's own; keys it does not name keep their value.
    for (const auto& [key, value] : params) placed->params[key] = value;
    return *placed;
}

// Either push button drives the OR gate, whose output starts the light block, and that block
// switches the lamp.
Diagram stairwell() {
    Diagram d;
    d.title = "Treppenhauslicht";
    const Block i1 = addNamed(d, BlockKind::input, 80, 120, "Taster EG", {{"mode", 1}});
    const Block i2 = addNamed(d, BlockKind::input, 80, 168, "Taster OG", {{"mode", 1}});
    const Block gate = d.add(BlockKind::or_, 208, 104);
    const Block light = addNamed(d, BlockKind::stairwell, 336, 112, "Licht", {{"T", 20}, {"Tw", 5}, {"TwL", 1}});
    const Block q1 = addNamed(d, BlockKind::output, 496, 120, "Treppenlicht");

    d.connect(out(i1), in(gate, 0));
    d.connect(out(i2), in(gate, 1));
    d.connect(out(gate), in(light, 0));
    d.connect(out(light), in(q1));
    return d;
}

// Stop and emergency stop are break contacts that read 1 at rest. The NAND therefore gives 0 at
// rest and 1 as soon as either contact opens, and that 1 goes to the relay's second pin. A broken
// wire acts like a pressed button.
Diagram latch() {
    Diagram d;
    d.title = "Motor mit Selbsthaltung";
    const Block start = addNamed(d, BlockKind::input, 80, 104, "Start", {{"mode", 1}});
    const Block stop = addNamed(d, BlockKind::input, 80, 168, "Stopp (Öffner)", {{"mode", 2}});
    const Block emergency = addNamed(d, BlockKind::input, 80, 232, "Not-Aus (Öffner)", {{"mode", 2}});
    const Block gate = d.add(BlockKind::nand, 208, 176);
    const Block relay = addNamed(d, BlockKind::latchingRelay, 336, 104, "Motor");
    const Block delay = addNamed(d, BlockKind::onDelay, 480, 168, "Hochlauf", {{"T", 3}});
    const Block q1 = addNamed(d, BlockKind::output, 640, 112, "Motorschütz");
    const Block q2 = addNamed(d, BlockKind::output, 640, 176, "Meldeleuchte Betrieb");

    d.connect(out(start), in(relay, 0));
    d.connect(out(stop), in(gate, 0));
    d.connect(out(emergency), in(gate, 1));
    d.connect(out(gate), in(relay, 1));
    d.connect(out(relay), in(q1));
    // The relay drives the contactor directly, while the lamp gets the same signal through the
    // delay with T = 3.
    d.connect(out(relay), in(delay, 0));
    d.connect(out(delay), in(q2));
    return d;
}

Diagram counter() {
    Diagram d;
    d.title = "Teilezähler";
    const Block barrier = addNamed(d, BlockKind::input, 80, 120, "Lichtschranke", {{"mode", 3}, {"freq", 2}});
    // Placed after the light barrier but drawn above it: y is 72 here and 120 there. The order of
    // the calls and the position on the plan are independent.
    const Block reset = addNamed(d, BlockKind::input, 80, 72, "Quittieren", {{"mode", 1}});
    // Monday to Friday, 06:00 to 22:00.
    const Block shift = addNamed(d, BlockKind::weeklyTimer, 80, 216, "Schicht", {{"d1", 31}, {"on1", 360}, {"off1", 1320}});
    const Block gate = d.add(BlockKind::and_, 208, 120);
    const Block count = addNamed(d, BlockKind::upDownCounter, 336, 72, "Karton voll", {{"On", 12}, {"Off", 0}});
    const Block q1 = addNamed(d, BlockKind::output, 496, 88, "Karton wechseln");
    const Block message = addNamed(d, BlockKind::messageText, 496, 168, "Meldung", {{"prio", 10}});
    // B003 is written out by hand and means the counter, the third function block placed here
    // after the timer and the gate. Check this text when function blocks are added or reordered
    // above it.
    d.block(message.id)->text = "Karton voll!\nTeile: {B003}\n{TIME}";

    d.connect(out(reset), in(count, 0));
    // The AND lets pulses from the light barrier through to the counter only while the shift timer
    // is on.
    d.connect(out(barrier), in(gate, 0));
    d.connect(out(shift), in(gate, 1));
    d.connect(out(gate), in(count, 1));
    d.connect(out(count), in(q1));
    d.connect(out(count), in(message, 0));
    return d;
}

// A closed control loop without a heater: the filter plays the heated process and follows the
// controller's output slowly. The loop closes through the flag both placements share, not through
// a wire.
Diagram pi() {
    Diagram d;
    d.title = "Temperaturregelung";
    const Block automatic = addNamed(d, BlockKind::input, 80, 96, "Automatik");
    const Block actual = addNamed(d, BlockKind::analogFlag, 80, 176, "Isttemperatur");
    const Block controller = addNamed(d, BlockKind::piController, 224, 96, "Heizung", {{"SP", 600}, {"KC", 1.2}, {"TI", 8}});
    const Block process = addNamed(d, BlockKind::analogFilter, 384, 176, "Strecke (träge)", {{"Sn", 5}});
    // The filter writes back into the same flag AM1 that the controller reads.
    const Block feedback = addNamed(d, BlockKind::analogFlag, 528, 176, "Isttemperatur");
    d.block(feedback.id)->number = 1;
    const Block valve = addNamed(d, BlockKind::analogOutput, 528, 104, "Heizventil");
    // Both limits lie above the set point of 600, so a temperature held near it does not light the
    // lamp.
    const Block threshold = addNamed(d, BlockKind::analogThreshold, 384, 264, "Übertemperatur", {{"On", 700}, {"Off", 650}});
    const Block lamp = addNamed(d, BlockKind::output, 528, 272, "Warnleuchte");

    d.connect(out(automatic), in(controller, 0));
    d.connect(out(actual), in(controller, 2));
    d.connect(out(controller), in(valve));
    d.connect(out(controller), in(process, 0));
    d.connect(out(process), in(feedback));
    d.connect(out(actual), in(threshold, 0));
    d.connect(out(threshold), in(lamp));
    return d;
}

Diagram runningLight() {
    Diagram d;
    d.title = "Lauflicht";
    const Block enable = addNamed(d, BlockKind::input, 80, 120, "Ein");
    const Block clock = addNamed(d, BlockKind::asyncPulse, 208, 112, "Takt", {{"TH", 0.3}, {"TL", 0.3}});
    // The gate watches three of the four bits on purpose. When the 1 reaches S1.4 the other three
    // are 0, so the next pulse feeds a new 1 into S1.1: 1000, 0100, 0010, 0001, 1000.
    const Block gate = d.add(BlockKind::nor, 208, 216);
    // A 1 enters whenever S1.1 to S1.3 are all 0, so a single 1 runs through the bits.
    for (int i = 0; i < 3; ++i) {
        // i = 0, 1, 2 places bits 1, 2, 3 at y = 216, 248, 280, each on the gate pin of the same
        // index.
        const Block bit = addShiftBit(d, 80, 216 + 32 * i, i + 1);
        d.connect(out(bit), in(gate, i));
    }
    const Block shift = addNamed(d, BlockKind::shiftRegister, 352, 104, "Lauflicht", {{"out", 1}});
    for (int j = 0; j < 4; ++j) {
        const double y = 72 + 48 * j;
        const Block lamp = addNamed(d, BlockKind::output, 640, y, "Lampe " + numberText(std::int64_t{j + 1}));
        // A second placement of the bits, beside the lamps: S1.1 to S1.3 appear once at the gate
        // and once here, which saves long wires across the plan.
        const Block bit = addShiftBit(d, 512, y, j + 1);
        d.connect(out(bit), in(lamp));
    }
    d.connect(out(enable), in(clock, 0));
    d.connect(out(clock), in(shift, 1));
    d.connect(out(gate), in(shift, 0));
    return d;
}

// The table is built once, on the first call, and holds function pointers, so no diagram exists
// until an entry is opened. Append new entries at the end, or the numbers used with "beispiel:<n>"
// shift.
const std::vector<Entry>& all() {
    static const std::vector<Entry> entries = {
        {"Treppenhauslicht", &stairwell},
        {"Selbsthaltung mit Not-Aus", &latch},
        {"Teilezähler mit Wochenschaltuhr", &counter},
        {"Temperaturregelung (PI-Regler)", &pi},
        {"Lauflicht mit Schieberegister", &runningLight},
    };
    return entries;
}

}  // namespace Examples
