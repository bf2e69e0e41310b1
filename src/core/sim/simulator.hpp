#pragma once
// Runs one diagram the way the LOGO! runs its program: fixed 10 ms cycles that evaluate every
// block once, in an order fixed when the simulator is built.
//
// The diagram is compiled once into dense arrays (blocks in diagram order, inputs and outputs
// flat, parameters and address slots resolved), so a cycle does no hashing, no string work and
// no allocation. One owner drives a simulator from one thread at a time; it has no lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/document.hpp"
#include "sim/address_map.hpp"
#include "sim/block_state.hpp"
#include "sim/calendar.hpp"
#include "sim/param_key.hpp"
#include "sim/random_source.hpp"
#include "sim/uuid_index.hpp"

namespace gatterbau {

class Simulator {
public:
    static constexpr double cycleTime = 0.01;
    static constexpr std::size_t trendLength = 600;

    // Builds the simulation without running a cycle: sources from the wires, evaluation order,
    // named values of normally-closed and frequency inputs, fresh block states, supply on.
    // Of several blocks with one id only the first is simulated.
    Simulator(std::shared_ptr<const Diagram> diagram, Date clock, RandomSource rng,
              std::shared_ptr<const Calendar> calendar = Calendar::local());
    Simulator(Diagram diagram, Date clock, RandomSource rng,
              std::shared_ptr<const Calendar> calendar = Calendar::local());
    Simulator& operator=(const Simulator&) = delete;
    Simulator(Simulator&&) = default;
    Simulator& operator=(Simulator&&) = default;
    ~Simulator();

    // Positions in `diagram.blocks` in evaluation order: Kahn's sort over the wires, then the
    // blocks on or behind a loop in diagram order. A repeated id appears once, at its first block.
    static std::vector<std::size_t> topoSort(const Diagram& diagram);

    // --- Running ---
    // Lets `seconds` pass in whole cycles, at most `maxCycles` of them; the remainder carries
    // over to the next call, a backlog beyond the cap is dropped. A span that is not a number,
    // or one that would step backwards, does nothing.
    void advance(double seconds, std::int64_t maxCycles);
    // One cycle; with the supply off only time and clock move.
    void step();

    // --- Reading ---
    const Diagram& diagram() const { return *diagram_; }
    double time() const { return time_; }
    std::int64_t cycles() const { return cycles_; }
    Date clock() const { return clock_; }
    bool powerOff() const { return powerOff_; }
    const Calendar& calendar() const { return *calendar_; }
    const AddressMap& addr() const { return addr_; }
    // The block's output values of the last evaluation (zeros before the first); empty for an
    // id that is not simulated.
    std::span<const double> outs(const Uuid& id) const;
    // The block's input values of the last evaluation, after negation; empty before the first.
    std::span<const double> ins(const Uuid& id) const;
    // The state a block keeps between cycles; null for an id that is not simulated.
    const BlockState* state(const Uuid& id) const;
    const std::unordered_map<Uuid, bool>& softkeys() const { return softkeys_; }
    // Shift registers S1 to S4, bits 1 to 8 at index 0 to 7.
    const std::array<std::array<bool, 8>, 4>& shiftRegisters() const { return shift_; }
    // Message blocks shown, in display order.
    const std::vector<Uuid>& messages() const { return messages_; }
    // Frequency in Hz fed into each frequency input, by address.
    std::map<std::string, double> frequencies() const;
    const std::unordered_map<PinRef, double>& forced() const { return forced_; }
    // Trend samples of the PI controllers that have taken one, oldest first, at most 600 each.
    std::unordered_map<Uuid, std::vector<TrendPoint>> trends() const;
    std::vector<TrendPoint> trend(const Uuid& id) const;

    // The named value, 0 when absent.
    double value(std::string_view key) const { return addr_.value(key); }
    // One pin's value of the last evaluation, 0 for an unknown block or pin.
    double output(const PinRef& pin) const;
    double input(const PinRef& pin) const;
    // A block's value as block references and message placeholders see it: a timer's running
    // time, a counter's count, otherwise its first output.
    double actualValue(const Block& block) const;
    // A message block's text with {TIME}, {DATE} and block placeholders such as {B001} or {AI1}
    // filled in from the running simulation.
    std::string render(const Block& message) const;
    // The short text shown under a block while it runs (a timer's time, a counter's count);
    // none for kinds without one and for blocks that are not simulated.
    std::optional<std::string> live(const Block& block) const;

    // --- Operating (each takes effect in the next cycle) ---
    void set(std::string_view key, double value);
    void setSoftkey(const Uuid& id, bool on);
    // Takes a message off the display at once; refused while its En input is still on.
    void acknowledge(const Uuid& id);
    // Negative values and NaN become 0 Hz.
    void setFrequency(std::string_view key, double hertz);
    // A value forces the output pin from the next evaluation on; none releases it.
    void force(const PinRef& pin, std::optional<double> value);
    // Off: a power failure. On: a restart that keeps only retentive block states.
    void setPower(bool on);
    // Moves the simulated clock; clock-driven blocks take the new time into account.
    void setClock(Date date);

    // --- Many runs of one diagram (the truth table) ---
    // A second simulator of the same diagram in this one's state, drawing from `rng`. Taken from
    // one that has run no cycle, it is a fresh simulator that skips compiling the diagram again.
    Simulator copy(RandomSource rng) const;
    // Block states, outputs and named values at one moment.
    struct Snapshot {
        std::vector<BlockState> st;
        std::vector<double> outs;
        std::vector<double> addr;
        std::vector<char> present;
    };
    // True when none of them changed since `snapshot`; otherwise `snapshot` takes them over.
    bool unchangedSince(Snapshot& snapshot) const;

private:
    class Run;  // one block's evaluation, with the behaviour of every kind

    // Only through `copy`: a copy shares the diagram and the calendar and must not share the
    // random sequence.
    Simulator(const Simulator&) = default;

    struct Param {
        double value = 0;
        std::int32_t ref = -1;  // node whose actual value replaces the stored one
    };

    // One simulated block.
    struct Node {
        std::uint32_t block = 0;  // position in diagram.blocks
        BlockKind kind = BlockKind::input;
        Category category = Category::connectors;
        std::uint8_t inputs = 0;
        std::uint8_t outputs = 0;
        std::uint8_t negated = 0;     // wired digital inputs to invert, one bit each
        std::uint8_t wired = 0;       // inputs fed by a wire, one bit each
        bool remanent = false;        // "rem" set: keeps its state over a power failure
        bool selfRef = false;         // a parameter refers to the block itself
        bool forcesAddress = false;   // an output-type connector: forcing also sets its address
        bool forced = false;
        bool gate = false;            // a plain gate: its output is `truth` at the input reading
        std::uint16_t truth = 0;
        double forcedValue = 0;
        std::uint32_t in = 0;         // first index in sources_, idle_ and ins_
        std::uint32_t out = 0;        // index in outs_ of output pin 0
        std::uint32_t param = 0;      // first index in params_
        std::int32_t slot = -1;       // address slot of a connector
        std::int32_t fastSlot = -1;   // counters: the address feeding the counting input directly
        std::int32_t side = -1;       // index in the kind's side table: trends_, sunTimes_
    };

    // A controller's latest trend samples in a ring allocated with the simulator.
    struct Trend {
        Uuid id;
        std::vector<TrendPoint> ring;
        std::size_t head = 0;  // oldest sample
        std::size_t size = 0;

        void append(const TrendPoint& point);
        std::vector<TrendPoint> points() const;
    };

    struct Frequency {
        AddressMap::Slot slot = 0;
        double hertz = 0;
        std::int64_t pulses = 0;  // whole periods that ended in the last cycle
    };

    void compile();
    void resolveReferences();
    // The block's own parameter, ignoring references.
    double storedParam(const Node& node, sim::Key key) const;
    std::int32_t constantCell(double value);
    void resetStates(bool keepRetentive);
    void evaluate(std::uint32_t node, bool clockJumped);
    // Every block but a plain gate: the kind's behaviour on the block's state.
    [[gnu::noinline]] double behave(std::uint32_t node, std::uint8_t now, bool clockJumped);
    double run(Run& run);
    void updateMessages();
    double actualValue(std::uint32_t node) const;
    std::int32_t frequencyOf(std::int32_t slot) const;
    std::optional<std::uint32_t> nodeOf(const Uuid& id) const;
    // The function block carrying `number` (the last one in diagram order).
    std::optional<std::uint32_t> nodeByNumber(std::int64_t number) const;
    // The calendar fields of the simulated clock, split anew only when its second changes.
    const CalendarFields& clockFields();
    const Block& blockOf(const Node& node) const { return diagram_->blocks[node.block]; }

    std::shared_ptr<const Diagram> diagram_;
    std::shared_ptr<const Calendar> calendar_;
    RandomSource rng_;

    double time_ = 0;
    std::int64_t cycles_ = 0;
    Date clock_;
    double pending_ = 0;
    bool clockJumped_ = true;
    bool powerOff_ = false;
    bool insFilled_ = false;

    std::vector<Node> nodes_;                 // evaluation order, first block of each id
    UuidIndex nodeOf_;
    std::vector<std::int32_t> sources_;       // per input: the cell of outs_ it reads
    std::vector<double> ins_;
    std::vector<double> outs_;                // constant cells first, then the blocks' outputs
    std::vector<Param> params_;
    const sim::SlotTable* slots_ = nullptr;
    std::vector<BlockState> st_;
    // While a block that refers to itself is evaluated: what its actual value is read from.
    struct Before {
        std::uint32_t node = 0xffffffff;
        double t = 0;
        double v = 0;
    } before_;

    AddressMap addr_;
    AddressMap::Slot startupSlot_ = 0;        // M:M8
    std::vector<Frequency> frequencies_;
    std::vector<std::int32_t> frequencyOfSlot_;

    std::unordered_map<Uuid, bool> softkeys_;
    std::vector<char> softkeyOn_;             // per node, what the softkey behaviour reads
    std::array<std::array<bool, 8>, 4> shift_{};
    std::vector<std::uint32_t> messageNodes_;  // message blocks in display-rank order
    std::vector<Uuid> messages_;
    std::unordered_map<PinRef, double> forced_;
    std::vector<Trend> trends_;
    // Sun times of an astronomical clock, worked out again only when day or place change.
    struct SunTimes {
        std::int64_t day = -1;
        double lat = 0, lon = 0, tz = 0;
        double rise = 0, set = 0;
    };
    std::vector<SunTimes> sunTimes_;
    std::vector<std::pair<std::int64_t, std::uint32_t>> byNumber_;  // function blocks by number, sorted
    std::int64_t fieldsSecond_ = 0;                                 // the second `fields_` holds
    bool fieldsValid_ = false;
    CalendarFields fields_;
};

}  // namespace gatterbau
