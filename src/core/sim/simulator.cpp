/*
 * Turns a diagram of connected blocks into flat arrays and runs it in fixed cycles. Compilation
 * sorts the blocks along their wires, numbers them as nodes in that order and gives each node a
 * range of cells in the parameter, input and output arrays. A cycle then updates the frequency
 * inputs, latches the addresses, evaluates the nodes front to back and rebuilds the message list.
 * An evaluation gathers inputs from the output cells, and either looks the result up in a truth
 * table or hands a `Run` to the behaviour of the block's family. The remaining methods read this
 * shared state, operate the inputs, power and clock from outside, or compare it with a snapshot.
 */
#include "sim/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "sim/behaviour_basic.hpp"
#include "sim/run.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"

namespace gatterbau {

namespace {

using sim::Key;

// `step` moves the calendar clock by this and the running time by `cycleTime`; the two must stand
// for the same span, or timers and clock drift apart.
constexpr auto kCycle = std::chrono::milliseconds(10);

// These kinds survive a power cycle even when their "rem" parameter is 0 or absent; `resetStates`
// skips them just like remanent nodes.
bool keepsStateWithoutParameter(BlockKind kind) {
    return kind == BlockKind::weeklyTimer || kind == BlockKind::yearlyTimer ||
           kind == BlockKind::hoursCounter || kind == BlockKind::piController;
}

// A kind may be listed here only if its result follows from the digital reading alone: `compile`
// calls its behaviour without input values and with a throwaway state.
bool isPlainGate(BlockKind kind) {
    switch (kind) {
        case BlockKind::and_: case BlockKind::nand: case BlockKind::or_:
        case BlockKind::nor: case BlockKind::xor_: case BlockKind::not_:
            return true;
        default:
            return false;
    }
}

// Kahn's sort over node indices; `edges` are (from, to) pairs of known nodes in wire order.
std::vector<std::uint32_t> sortNodes(std::size_t count,
                                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
    std::vector<std::uint32_t> inDegree(count, 0);
    // The successors lie in one array, with those of node i from start[i] up to start[i + 1].
    // Counting into from + 1 lets the prefix sum turn counts into offsets. With 3 nodes and the
    // edges (0,2), (0,1), (1,2) the counts are 0, 2, 1, 0 and the offsets 0, 2, 3, 3.
    std::vector<std::uint32_t> start(count + 1, 0);
    for (const auto& [from, to] : edges) {
        ++inDegree[to];
        ++start[from + 1];
    }
    for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> successors(edges.size());
    {
        // A separate write cursor per node, because `start` is still needed intact as the range
        // limits below.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [from, to] : edges) successors[fill[from]++] = to;
    }

    std::vector<std::uint32_t> result;
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (inDegree[i] == 0) result.push_back(i);
    // `result` is also the queue: nodes before `head` are finished, those after it wait. In the
    // example above node 0 comes first, frees node 1, and node 1 frees node 2.
    for (std::size_t head = 0; head < result.size(); ++head) {
        const std::uint32_t node = result[head];
        for (std::uint32_t k = start[node]; k < start[node + 1]; ++k)
            if (--inDegree[successors[k]] == 0) result.push_back(successors[k]);
    }
    // What the queue never reached sits on or behind a loop: it keeps an in-degree above 0.
    for (std::uint32_t i = 0; i < count; ++i)
        if (inDegree[i] != 0) result.push_back(i);
    // Each index is in the result exactly once. Nodes left over from a loop stand in diagram
    // order, so a wire running backwards in this order delivers the output of the previous cycle.
    return result;
}

// Larger than any real index; it marks a missing source here and, in `before_`, that no block is
// reading its own old value.
constexpr std::uint32_t kNone = 0xffffffff;
// Stands in `sources_` only during `compile`; `evaluate` uses the entries as indices without a
// check, so none may remain.
constexpr std::int32_t kUnwired = -1;
// The two constants are positions in `outs_` and must match the {0.0, 1.0} it starts with.
constexpr std::int32_t kZeroCell = 0;
constexpr std::int32_t kOneCell = 1;

// The diagram reduced to what the evaluation order and the sources need: the first block of each
// id (in diagram order) and every wire with its ends looked up once.
struct Graph {
    struct Link {
        std::uint32_t from;  // kNone: the wire comes from no block
        std::uint32_t to;
        std::int64_t fromPin;
        std::int64_t toPin;
    };

    std::vector<std::uint32_t> blocks;  // positions in diagram.blocks
    UuidIndex indexOf;
    std::vector<Link> links;            // wires into a known block, in wire order

    // A block's graph index is its place in `blocks`. A repeated id fails to insert and its block
    // is left out, so graph indices and diagram positions differ after the first duplicate.
    explicit Graph(const Diagram& diagram) : indexOf(diagram.blocks.size()) {
        blocks.reserve(diagram.blocks.size());
        for (std::size_t i = 0; i < diagram.blocks.size(); ++i)
            if (indexOf.insert(diagram.blocks[i].id, static_cast<std::uint32_t>(blocks.size())))
                blocks.push_back(static_cast<std::uint32_t>(i));
        links.reserve(diagram.wires.size());
        for (const auto& wire : diagram.wires) {
            auto to = indexOf.find(wire.to.block);
            if (!to) continue;
            // A wire from an unknown block is kept, because its target pin still counts as wired
            // and reads 0 instead of its idle value.
            auto from = indexOf.find(wire.from.block);
            links.push_back({from.value_or(kNone), *to, wire.from.pin, wire.to.pin});
        }
    }

    // Links without a source block impose no order and are dropped. Two wires between the same
    // blocks give two edges, which the sort counts up and down alike.
    std::vector<std::uint32_t> order() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
        edges.reserve(links.size());
        for (const Link& link : links)
            if (link.from != kNone) edges.emplace_back(link.from, link.to);
        return sortNodes(blocks.size(), edges);
    }
};

}  // namespace

Simulator::Simulator(std::shared_ptr<const Diagram> diagram, Date clock, RandomSource rng,
                     std::shared_ptr<const Calendar> calendar)
    : diagram_(std::move(diagram)), calendar_(std::move(calendar)), rng_(rng), clock_(clock) {
    // The states can be reset only after compiling, which sizes the arrays and loads the
    // parameters the start values come from.
    compile();
    resetStates(false);
}

Simulator::Simulator(Diagram diagram, Date clock, RandomSource rng, std::shared_ptr<const Calendar> calendar)
    : Simulator(std::make_shared<const Diagram>(std::move(diagram)), clock, rng, std::move(calendar)) {}

Simulator::~Simulator() = default;

// Gives positions in `diagram.blocks`; blocks that repeat an earlier id are missing from the
// result.
std::vector<std::size_t> Simulator::topoSort(const Diagram& diagram) {
    const Graph graph(diagram);
    std::vector<std::size_t> result;
    for (std::uint32_t node : graph.order()) result.push_back(graph.blocks[node]);
    return result;
}

// Nodes are numbered in evaluation order, so a cycle walks every array front to back.
void Simulator::compile() {
    const Diagram& diagram = *diagram_;
    Graph graph(diagram);
    const std::size_t count = graph.blocks.size();
    const std::vector<std::uint32_t> order = graph.order();
    std::vector<std::uint32_t> nodeAt(count);  // graph index -> node
    // `order` maps node to graph index and `nodeAt` is its inverse: the order 2, 0, 1 gives
    // nodeAt[2] = 0, nodeAt[0] = 1 and nodeAt[1] = 2.
    for (std::uint32_t n = 0; n < count; ++n) nodeAt[order[n]] = n;

    // Must be set before the first `storedParam`, which finds its values through this table.
    slots_ = &sim::slotTable();
    nodes_.resize(count);
    // Cells that no block writes: what an unwired pin reads (its idle value, negated when asked)
    // and what a wire from a missing block or pin reads.
    outs_.reserve(count + 2);
    outs_.assign({0.0, 1.0});
    std::vector<double> idle;  // per input: what the pin reads unwired
    idle.reserve(count * 2);
    params_.reserve(count * 2);
    bool anyRefs = false;
    for (std::uint32_t n = 0; n < count; ++n) {
        Node& node = nodes_[n];
        node.block = graph.blocks[order[n]];
        const Block& block = diagram.blocks[node.block];
        const KindInfo& row = info(block.kind);
        node.kind = block.kind;
        node.category = row.category;
        node.inputs = static_cast<std::uint8_t>(row.inputs.size());
        node.outputs = static_cast<std::uint8_t>(row.outputs.size());
        // The same offset serves `idle`, `sources_`, `ins_` and `sourceNode`, which all have one
        // entry per input cell.
        node.in = static_cast<std::uint32_t>(idle.size());
        for (const auto& pin : row.inputs) idle.push_back(pin.idle);
        if (node.inputs < 4) idle.resize(node.in + 4, 0.0);  // spare cells, see evaluate
        node.out = static_cast<std::uint32_t>(outs_.size());
        outs_.resize(outs_.size() + node.outputs, 0.0);
        // A negation counts only for an existing digital pin; pin numbers outside the kind's
        // inputs and analog pins are ignored.
        for (std::int64_t pin : block.negated)
            if (const auto* input = safeAt(row.inputs, pin); input && input->type == SignalType::digital)
                node.negated |= static_cast<std::uint8_t>(1u << pin);

        // Values are stored in the order of the kind's parameter list, since the slot table gives
        // positions in that list. The -1 means that no block is referenced.
        node.param = static_cast<std::uint32_t>(params_.size());
        for (const auto& spec : row.params) {
            auto stored = block.params.find(spec.key);
            params_.push_back({stored != block.params.end() ? stored->second : spec.initial, -1});
        }
        anyRefs = anyRefs || !block.refs.empty();
        // Has to follow the loop above: `storedParam` reads the values just appended for this
        // node.
        node.remanent = storedParam(node, sim::Key::rem) != 0;

        if (row.prefix) {
            const std::string address = *block.address();
            node.slot = static_cast<std::int32_t>(addr_.slot(address));
            // For a connector with an input, forcing the block also overwrites its address; one
            // without an input has only its output cell forced.
            node.forcesAddress = node.inputs == 1;
        }
    }

    // In diagram order, so that of two frequency inputs with one address the later one counts.
    for (std::uint32_t g = 0; g < count; ++g) {
        const Node& node = nodes_[nodeAt[g]];
        if (node.kind != BlockKind::input && node.kind != BlockKind::netInput) continue;
        const auto slot = static_cast<AddressMap::Slot>(node.slot);
        // A mode that cannot be made a whole number yields no value and matches none of the modes.
        const auto mode = truncToInt64(storedParam(node, sim::Key::mode));
        if (mode == 2 || mode == 4) addr_.set(slot, 1);  // normally closed
        if (mode == 3) setFrequency(addr_.key(slot), storedParam(node, sim::Key::freq));
    }

    // Later wires into one input win.
    sources_.assign(idle.size(), kUnwired);
    ins_.assign(idle.size(), 0.0);
    std::vector<std::uint32_t> sourceNode(idle.size(), kNone);
    for (const auto& link : graph.links) {
        const Node& target = nodes_[nodeAt[link.to]];
        // A wire to a pin the kind does not have is dropped, otherwise it would write into a spare
        // cell or the next node's inputs.
        if (link.toPin < 0 || link.toPin >= target.inputs) continue;
        // Stays in place when the source block or its pin does not exist: the input is wired but
        // reads 0.
        std::int32_t source = kZeroCell;
        if (link.from != kNone) {
            const Node& origin = nodes_[nodeAt[link.from]];
            if (link.fromPin >= 0 && link.fromPin < origin.outputs)
                source = static_cast<std::int32_t>(origin.out + link.fromPin);
        }
        sources_[target.in + link.toPin] = source;
        sourceNode[target.in + link.toPin] = link.from == kNone ? kNone : nodeAt[link.from];
    }

    for (Node& node : nodes_) {
        for (std::uint32_t i = 0; i < node.inputs; ++i) {
            std::int32_t& source = sources_[node.in + i];
            if (source != kUnwired) {
                node.wired |= static_cast<std::uint8_t>(1u << i);
                continue;
            }
            double value = idle[node.in + i];
            // The negation of an unwired pin is worked into its constant, so its bit must be
            // cleared afterwards or `evaluate` would negate again. A negated pin with idle value 0
            // ends up reading the cell that holds 1.
            if ((node.negated >> i) & 1u) value = value > 0 ? 0.0 : 1.0;
            node.negated &= static_cast<std::uint8_t>(~(1u << i));
            source = constantCell(value);
        }
        // The spare entries need a valid source too, because `evaluate` gathers four inputs
        // unconditionally.
        for (std::uint32_t i = node.inputs; i < 4; ++i) sources_[node.in + i] = kZeroCell;
    }

    // A plain gate depends on nothing but its inputs' reading: it becomes its truth table.
    for (Node& node : nodes_) {
        if (!isPlainGate(node.kind)) continue;
        node.gate = true;
        // Runs after the wiring is settled, as `node.wired` is passed along. Bit r of `truth` is
        // the result for reading r, and its 16 bits cover four inputs. A gate that is on only for
        // reading 3 gets truth 8; reading 2 then gives (8 >> 2) & 1 = 0. The readings are those
        // after negation.
        BlockState unused;
        for (unsigned reading = 0; reading < (1u << node.inputs); ++reading) {
            Run run(*this, node, unused, nullptr, node.wired, static_cast<std::uint8_t>(reading), 0, false);
            if (run.basic() > 0) node.truth |= static_cast<std::uint16_t>(1u << reading);
        }
    }

    // A counter whose counting input comes straight from a connector counts that address's
    // frequency pulses, as long as a frequency is fed into it.
    for (Node& node : nodes_) {
        // The counting input is pin 1 of the up/down counter and pin 0 of the frequency trigger.
        // Behind a negated pin the frequency is not followed and `Run::edges` counts rising edges.
        const int pin = node.kind == BlockKind::upDownCounter ? 1 : node.kind == BlockKind::frequencyTrigger ? 0 : -1;
        if (pin < 0 || (node.negated >> pin) & 1u) continue;
        if (const std::uint32_t from = sourceNode[node.in + pin]; from != kNone) node.fastSlot = nodes_[from].slot;
    }

    bool anyMathError = false;
    // `side` is an index into `trends_` or `sunTimes_` depending on the kind, so it may be used
    // only after checking the kind.
    for (Node& node : nodes_) {
        anyMathError = anyMathError || node.kind == BlockKind::mathError;
        if (node.kind == BlockKind::piController) {
            node.side = static_cast<std::int32_t>(trends_.size());
            // The ring gets its full length at once; `append` takes the remainder by its size,
            // which must not be 0.
            trends_.push_back({blockOf(node).id, std::vector<TrendPoint>(trendLength), 0, 0});
        } else if (node.kind == BlockKind::astroClock) {
            node.side = static_cast<std::int32_t>(sunTimes_.size());
            sunTimes_.emplace_back();
        }
    }

    // The number table is built only when something looks blocks up by number. A new use of
    // `nodeByNumber` has to extend this condition, or its lookups find nothing.
    if (anyRefs || anyMathError) {
        // A later block with a number replaces an earlier one: the stable sort keeps diagram
        // order within a number, and the lookup takes the last. A later duplicate of an id lends
        // its number to the first block with that id.
        for (const Block& block : diagram.blocks)
            if (!info(block.kind).prefix) byNumber_.emplace_back(block.number, nodeAt[*graph.indexOf.find(block.id)]);
        std::stable_sort(byNumber_.begin(), byNumber_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (anyRefs) resolveReferences();

    // Collected in diagram order, which the stable sort keeps for messages equal in priority and
    // number.
    for (std::uint32_t g = 0; g < count; ++g)
        if (nodes_[nodeAt[g]].kind == BlockKind::messageText) messageNodes_.push_back(nodeAt[g]);
    std::stable_sort(messageNodes_.begin(), messageNodes_.end(), [&](std::uint32_t a, std::uint32_t b) {
        // NaN ranks lowest, so that the order stays strict.
        const auto rank = [](double prio) { return std::isnan(prio) ? -INFINITY : prio; };
        const double pa = rank(storedParam(nodes_[a], sim::Key::prio));
        const double pb = rank(storedParam(nodes_[b], sim::Key::prio));
        // Higher priority first, then the lower block number.
        return pa > pb || (pa == pb && blockOf(nodes_[a]).number < blockOf(nodes_[b]).number);
    });
    messages_.reserve(messageNodes_.size());

    startupSlot_ = addr_.slot("M:M8");
    // From here on the index yields node numbers. The lookups above expect graph indices, so this
    // has to come after the last of them.
    graph.indexOf.remap([&](std::uint32_t g) { return nodeAt[g]; });
    nodeOf_ = std::move(graph.indexOf);
    st_.resize(count);
    softkeyOn_.assign(count, 0);
}

// Links each reference to its target node. A reference to an unknown number, or under a key the
// kind does not declare, leaves `ref` at -1, and the stored value goes on being used.
void Simulator::resolveReferences() {
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        Node& node = nodes_[n];
        const auto& specs = info(node.kind).params;
        for (const auto& [key, number] : blockOf(node).refs) {
            auto target = nodeByNumber(number);
            if (!target) continue;
            for (std::size_t i = 0; i < specs.size(); ++i) {
                if (specs[i].key != key) continue;
                params_[node.param + i].ref = static_cast<std::int32_t>(*target);
                node.selfRef = node.selfRef || *target == n;
            }
        }
    }
}

// `upper_bound` stops behind the last entry with the number, so the entry before it is the latest
// duplicate. With the numbers 3, 5, 5, a search for 5 takes the second 5; a search for 4 lands on
// 3 and finds nothing.
std::optional<std::uint32_t> Simulator::nodeByNumber(std::int64_t number) const {
    auto after = std::upper_bound(byNumber_.begin(), byNumber_.end(), number,
                                  [](std::int64_t value, const auto& entry) { return value < entry.first; });
    if (after == byNumber_.begin() || std::prev(after)->first != number) return std::nullopt;
    return std::prev(after)->second;
}

// Appending is possible because sources are indices, not pointers: growing `outs_` leaves them
// valid.
std::int32_t Simulator::constantCell(double value) {
    if (value == 0) return kZeroCell;
    if (value == 1) return kOneCell;
    outs_.push_back(value);  // an idle value other than 0 and 1
    return static_cast<std::int32_t>(outs_.size() - 1);
}

// Ignores any block reference, unlike `Run::p`, and so is usable while compiling and resetting,
// when no actual values exist yet.
double Simulator::storedParam(const Node& node, sim::Key key) const {
    const std::uint8_t slot = (*slots_)[index(node.kind)][static_cast<std::size_t>(key)];
    if (slot != sim::kNoSlot) return params_[node.param + slot].value;
    // A key the kind does not declare counts only when the document stores it.
    return blockOf(node).param(sim::keyText(key));
}

// Returns nodes to their start state and their outputs to 0. With `keepRetentive`, remanent nodes
// and the kinds that keep their state anyway are skipped entirely, output cells included.
void Simulator::resetStates(bool keepRetentive) {
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        const Node& node = nodes_[n];
        if (keepRetentive && (node.remanent || keepsStateWithoutParameter(node.kind))) continue;
        BlockState& state = st_[n];
        state = BlockState{};
        switch (node.kind) {
            case BlockKind::upDownCounter:
                state.v = storedParam(node, Key::Start);
                break;
            case BlockKind::hoursCounter: {
                const double interval = storedParam(node, Key::MI);
                const double total = storedParam(node, Key::OT);
                // `v2` holds the total and `v` the time left to the next multiple of the interval:
                // a total of 250 with an interval of 100 leaves 100 - 50 = 50. Without a positive
                // interval `v` is 0, which also avoids a remainder by 0.
                state.v2 = total;
                state.v = interval > 0 ? interval - std::fmod(total, interval) : 0;
                break;
            }
            case BlockKind::softkey:
                // The switch position is kept twice, by node for the evaluation and by id for
                // outside; both must be written together, as in `setSoftkey`.
                softkeyOn_[n] = storedParam(node, Key::state) != 0;
                softkeys_[blockOf(node).id] = softkeyOn_[n];
                break;
            case BlockKind::shiftRegister:
                // The register belongs to the simulator, not the block: blocks with the same "reg"
                // share it, and resetting one of them clears it.
                shift_[Run::registerIndex(storedParam(node, Key::reg))].fill(false);
                break;
            case BlockKind::analogFilter:
                state.buf.reserve();
                break;
            default:
                break;
        }
        std::fill_n(outs_.begin() + node.out, node.outputs, 0.0);
    }
}

// --- Running ---

void Simulator::advance(double seconds, std::int64_t maxCycles) {
    // Time short of a full cycle waits in `pending_` for the next call: 0.025 s at 0.01 s per
    // cycle runs 2 cycles and keeps 0.005 s. A sum that is not a number or clearly negative
    // changes nothing.
    const double total = pending_ + seconds;
    if (std::isnan(total)) return;
    // The small addition makes up for rounding in the division: 2.9999999999 still counts as 3
    // cycles. `pending_` may then be a hair below 0, which the next call evens out.
    const double due = std::floor(total / cycleTime + 1e-9);
    if (due < 0) return;
    std::int64_t run = 0;
    if (due < static_cast<double>(maxCycles)) {
        run = truncClamped(due, 0, maxCycles);  // whole and below maxCycles: the clamp never acts
        pending_ = total - static_cast<double>(run) * cycleTime;
    } else {
        // On reaching the limit the backlog is thrown away: 500 due cycles with a limit of 100 run
        // 100 and leave nothing pending. An infinite time ends here too, and a negative limit runs
        // nothing.
        run = std::max<std::int64_t>(maxCycles, 0);
        pending_ = 0;
    }
    for (std::int64_t i = 0; i < run; ++i) step();
}

void Simulator::step() {
    // Read once, so that all blocks of this cycle see the same value; the flag is cleared at the
    // end of the step.
    const bool jumped = clockJumped_;
    // Without power nothing is evaluated and `cycles_` stands still, but the running time and the
    // clock below go on.
    if (!powerOff_) {
        // The startup address is 1 during the first cycle after a start and 0 from the second on.
        // It is written before the latch, like the frequency levels.
        if (cycles_ == 0) addr_.set(startupSlot_, 1);
        if (cycles_ == 1) addr_.set(startupSlot_, 0);

        for (Frequency& f : frequencies_) {
            // The pulses are the whole periods completed within this cycle. At 250 Hz and 0.01 s
            // the first cycle goes from 0 to 2.5 periods and counts 2, the next from 2.5 to 5 and
            // counts 3, so no fraction is lost. The address is 1 in the first half of a period,
            // judged at the cycle's end.
            const double a = (time_ + cycleTime) * f.hertz;
            const double b = time_ * f.hertz;
            f.pulses = truncClamped(std::floor(a) - std::floor(b), 0, std::numeric_limits<std::int64_t>::max());
            addr_.set(f.slot, f.hertz > 0 && a - std::trunc(a) < 0.5 ? 1.0 : 0.0);
        }

        addr_.latch();

        for (std::uint32_t node = 0; node < nodes_.size(); ++node) evaluate(node, jumped);
        // After all blocks, because it reads the `on` state they have just computed.
        updateMessages();
        ++cycles_;
        insFilled_ = true;
    }
    time_ += cycleTime;
    clock_ = addSaturating(clock_, kCycle);
    clockJumped_ = false;
}

void Simulator::evaluate(std::uint32_t index, bool clockJumped) {
    Node& node = nodes_[index];
    // Every block has at least four input cells (the spare ones read the 0 cell), so the common
    // case runs without a loop whose end the processor would have to guess.
    const std::int32_t* source = sources_.data() + node.in;
    double* in = ins_.data() + node.in;
    std::uint8_t now = 0;
    const auto gather = [&](unsigned i) {
        // A digital reading is on above 0; a value that is not a number therefore reads as off.
        const double value = outs_[source[i]];
        in[i] = value;
        now |= static_cast<std::uint8_t>((value > 0) << i);
    };
    gather(0);
    gather(1);
    gather(2);
    gather(3);
    if (node.inputs > 4)
        for (unsigned i = 4; i < node.inputs; ++i) gather(i);
    // The values and the bits in `now` are negated separately and must agree, as behaviours may
    // use either.
    if (node.negated != 0) {
        for (unsigned i = 0; i < node.inputs; ++i)
            if ((node.negated >> i) & 1u) in[i] = in[i] > 0 ? 0.0 : 1.0;
        now ^= node.negated;
    }

    double result = 0;
    if (node.gate) {
        // Gates bypass `behave`, so their previous reading is recorded here to keep `state` and
        // `unchangedSince` up to date.
        st_[index].prev = BitList(node.inputs, now);
        result = (node.truth >> now) & 1u;
    } else {
        result = behave(index, now, clockJumped);
    }

    // Without an output, `node.out` is the position of whatever cell comes next, so nothing may be
    // written there.
    if (node.outputs == 0) return;
    // Forcing comes after the behaviour: the block's state runs on as usual, and only the result
    // and, where it applies, the address are replaced.
    if (node.forced) {
        result = node.forcedValue;
        if (node.forcesAddress) addr_.set(static_cast<AddressMap::Slot>(node.slot), result);
    }
    outs_[node.out] = result;
}

double Simulator::behave(std::uint32_t index, std::uint8_t now, bool clockJumped) {
    const Node& node = nodes_[index];
    // A block that refers to itself must see its old actual value while it computes the new
    // state; that value comes from `t`, `v` or its output, and the output stays until the end.
    BlockState& state = st_[index];
    if (node.selfRef) before_ = {index, state.t, state.v};
    // When the stored reading does not have this kind's number of inputs, all inputs count as
    // previously off, and one that is on now shows a rising edge. The old reading must be taken
    // before the next line replaces it.
    const std::uint8_t before = state.prev.size() == node.inputs ? state.prev.bits() : 0;
    state.prev = BitList(node.inputs, now);
    Run run(*this, node, state, ins_.data() + node.in, node.wired, now, before, clockJumped);
    const double result = this->run(run);
    // No index equals `kNone`, so from here on other blocks see the new state.
    if (node.selfRef) before_.node = kNone;
    return result;
}

double Simulator::run(Run& run) {
    switch (run.node.category) {
        case Category::connectors: return run.connector();
        case Category::basic: return run.basic();
        case Category::timers: return run.timer();
        case Category::counters: return run.counter();
        case Category::analog: return run.analog();
        case Category::misc: return run.misc();
    }
    return 0;
}

void Simulator::updateMessages() {
    messages_.clear();
    for (std::uint32_t n : messageNodes_)
        if (st_[n].on) messages_.push_back(blockOf(nodes_[n]).id);
}

// --- Reading ---

std::optional<std::uint32_t> Simulator::nodeOf(const Uuid& id) const { return nodeOf_.find(id); }

// A view into `outs_`, not a copy: its values change with the next step. An unknown id gives an
// empty span.
std::span<const double> Simulator::outs(const Uuid& id) const {
    auto n = nodeOf(id);
    if (!n) return {};
    return {outs_.data() + nodes_[*n].out, nodes_[*n].outputs};
}

std::span<const double> Simulator::ins(const Uuid& id) const {
    auto n = nodeOf(id);
    // Until a first cycle has run with power, the cells hold only the zeros from `compile`, so
    // nothing is returned.
    if (!n || !insFilled_) return {};
    return {ins_.data() + nodes_[*n].in, nodes_[*n].inputs};
}

const BlockState* Simulator::state(const Uuid& id) const {
    auto n = nodeOf(id);
    return n ? &st_[*n] : nullptr;
}

std::unordered_map<Uuid, std::vector<TrendPoint>> Simulator::trends() const {
    std::unordered_map<Uuid, std::vector<TrendPoint>> result;
    for (const Trend& trend : trends_)
        if (trend.size > 0) result.emplace(trend.id, trend.points());
    return result;
}

std::vector<TrendPoint> Simulator::trend(const Uuid& id) const {
    auto n = nodeOf(id);
    if (!n || nodes_[*n].kind != BlockKind::piController) return {};
    return trends_[static_cast<std::size_t>(nodes_[*n].side)].points();
}

// While the ring fills, `head` stays 0. Once full, the new sample lands on the oldest one and
// `head` moves on: with 3 places, all full and `head` 0, the fourth sample goes to place 0 and
// `head` becomes 1.
void Simulator::Trend::append(const TrendPoint& point) {
    ring[(head + size) % ring.size()] = point;
    if (size < ring.size()) ++size;
    else head = (head + 1) % ring.size();
}

// Oldest sample first, starting at `head` and wrapping around the ring's end.
std::vector<TrendPoint> Simulator::Trend::points() const {
    std::vector<TrendPoint> result;
    result.reserve(size);
    for (std::size_t i = 0; i < size; ++i) result.push_back(ring[(head + i) % ring.size()]);
    return result;
}

// The calendar is asked again only when the whole second changes. Setting the clock to another
// second is noticed by the same comparison, so `setClock` need not clear the cache.
const CalendarFields& Simulator::clockFields() {
    const std::int64_t second =
        std::chrono::floor<std::chrono::seconds>(clock_.time_since_epoch()).count();
    if (!fieldsValid_ || second != fieldsSecond_) {
        fields_ = calendar_->fields(clock_);
        fieldsSecond_ = second;
        fieldsValid_ = true;
    }
    return fields_;
}

std::map<std::string, double> Simulator::frequencies() const {
    std::map<std::string, double> result;
    for (const Frequency& f : frequencies_) result.emplace(addr_.key(f.slot), f.hertz);
    return result;
}

double Simulator::output(const PinRef& pin) const {
    const double* value = safeAt(outs(pin.block), pin.pin);
    return value ? *value : 0;
}

double Simulator::input(const PinRef& pin) const {
    const double* value = safeAt(ins(pin.block), pin.pin);
    return value ? *value : 0;
}

double Simulator::actualValue(const Block& block) const {
    auto n = nodeOf(block.id);
    return n ? actualValue(*n) : 0;
}

double Simulator::actualValue(std::uint32_t index) const {
    const Node& node = nodes_[index];
    // True only while a self-referring block is inside `behave`; its `t` and `v` then come from
    // the copy made before the behaviour began.
    const bool old = index == before_.node;  // the block asks for its own value
    const double t = old ? before_.t : st_[index].t;
    const double v = old ? before_.v : st_[index].v;
    switch (sim::actualOf(node.kind)) {
        case sim::Actual::time:
            return t;
        case sim::Actual::value:
            return v;
        case sim::Actual::hours:
            return v >= 0 ? v : 0;
        case sim::Actual::output:
            break;
    }
    return node.outputs > 0 ? outs_[node.out] : 0;
}

std::int32_t Simulator::frequencyOf(std::int32_t slot) const {
    const std::int32_t* frequency = safeAt(frequencyOfSlot_, slot);
    return frequency ? *frequency : -1;
}

// --- Operating ---

void Simulator::set(std::string_view key, double value) { addr_.set(key, value); }

// The position is remembered for an unknown id as well, but only a known block reacts to it.
void Simulator::setSoftkey(const Uuid& id, bool on) {
    softkeys_[id] = on;
    if (auto n = nodeOf(id)) softkeyOn_[*n] = on;
}

void Simulator::setFrequency(std::string_view key, double hertz) {
    // Written as a negated comparison so that not-a-number becomes 0 along with negative values.
    if (!(hertz >= 0)) hertz = 0;
    const auto slot = addr_.slot(key);
    // `slot` can return a position the table does not cover yet; new entries get -1, meaning no
    // frequency. An entry once made is reused, and at 0 Hz it gives no pulses and a level of 0.
    if (frequencyOfSlot_.size() <= slot) frequencyOfSlot_.resize(addr_.slotCount(), -1);
    if (frequencyOfSlot_[slot] < 0) {
        frequencyOfSlot_[slot] = static_cast<std::int32_t>(frequencies_.size());
        frequencies_.push_back({slot, hertz, 0});
    } else {
        frequencies_[frequencyOfSlot_[slot]].hertz = hertz;
    }
}

// An empty value releases the pin. Requests are noted in `forced_` for any pin, but only pin 0 of
// a known block takes effect, from its next evaluation.
void Simulator::force(const PinRef& pin, std::optional<double> value) {
    if (value) forced_[pin] = *value;
    else forced_.erase(pin);
    auto n = nodeOf(pin.block);
    if (!n || pin.pin != 0) return;  // no kind has a second output
    nodes_[*n].forced = value.has_value();
    nodes_[*n].forcedValue = value.value_or(0);
}

// Switching off clears outputs, inputs, output addresses and messages at once but leaves the block
// states alone. They are reset on switching on, where the retentive ones are spared.
void Simulator::setPower(bool on) {
    powerOff_ = !on;
    if (!on) {
        for (const Node& node : nodes_) std::fill_n(outs_.begin() + node.out, node.outputs, 0.0);
        std::fill(ins_.begin(), ins_.end(), 0.0);
        for (AddressMap::Slot slot = 0; slot < addr_.slotCount(); ++slot)
            if (addr_.present(slot) && addr_.area(slot) == AddressMap::Area::output) addr_.set(slot, 0);
        messages_.clear();
        return;
    }
    resetStates(true);
    // Input addresses keep their values, since they are set from outside; the other areas start
    // again from 0.
    for (AddressMap::Slot slot = 0; slot < addr_.slotCount(); ++slot)
        if (addr_.present(slot) && addr_.area(slot) != AddressMap::Area::input) addr_.set(slot, 0);
    // Makes `step` give the startup signal again.
    cycles_ = 0;
    clockJumped_ = true;
}

void Simulator::setClock(Date date) {
    clock_ = date;
    clockJumped_ = true;
}

// --- Many runs of one diagram ---

Simulator Simulator::copy(RandomSource rng) const {
    // Copies the whole running state; only the constant diagram and calendar are shared. The new
    // random source keeps the copy from repeating this simulator's random numbers.
    Simulator result(*this);
    result.rng_ = rng;
    return result;
}

namespace {

// Compares element by element and takes over what differs; true when nothing did.
template <typename T>
bool takeOver(std::vector<T>& kept, const std::vector<T>& now) {
    if (kept.size() != now.size()) {
        kept = now;
        return false;
    }
    bool same = true;
    // Does not stop at the first difference, because `kept` must equal `now` afterwards. A value
    // that is not a number differs even from itself and so always reports a change.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!(kept[i] == now[i])) {
            kept[i] = now[i];
            same = false;
        }
    return same;
}

}  // namespace

bool Simulator::unchangedSince(Snapshot& snapshot) const {
    bool same = takeOver(snapshot.st, st_);
    // `takeOver` stands left of && so that it runs even when a difference is already known; the
    // other way round the snapshot would stay partly old.
    same = takeOver(snapshot.outs, outs_) && same;
    const std::size_t slots = addr_.slotCount();
    if (snapshot.addr.size() != slots) {
        snapshot.addr.assign(slots, 0.0);
        snapshot.present.assign(slots, 0);
        same = false;
    }
    // Only states, output cells and addresses are compared; running time, clock, trends and the
    // random source may have moved on although the result is true.
    for (AddressMap::Slot slot = 0; slot < slots; ++slot) {
        const double value = addr_.value(slot);
        const char present = addr_.present(slot);
        if (snapshot.addr[slot] != value || snapshot.present[slot] != present) {
            snapshot.addr[slot] = value;
            snapshot.present[slot] = present;
            same = false;
        }
    }
    return same;
}

// --- Shared parts of every behaviour ---

std::int64_t Simulator::Run::mathErrorOf(double number) const {
    const auto block = truncToInt64(number);
    // A number that cannot be made whole, names no block or names one of another kind gives 0, the
    // same as a block without an error.
    if (!block) return 0;
    const auto target = simulator.nodeByNumber(*block);
    if (!target || simulator.nodes_[*target].kind != BlockKind::analogMath) return 0;
    return simulator.st_[*target].err;
}

std::int64_t Simulator::Run::edges(int i) const {
    // A frequency takes precedence over the wire's level, because one cycle can hold many pulses:
    // 1000 Hz brings 10 in 0.01 s, where edge detection sees one at most.
    const std::int32_t frequency = simulator.frequencyOf(node.fastSlot);
    if (frequency >= 0) return simulator.frequencies_[frequency].pulses;
    return rose(i) ? 1 : 0;
}

}  // namespace gatterbau
