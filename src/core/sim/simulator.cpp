#include "sim/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/run.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

using sim::Key;

constexpr auto kCycle = std::chrono::milliseconds(10);

bool keepsStateWithoutParameter(BlockKind kind) {
    return kind == BlockKind::weeklyTimer || kind == BlockKind::yearlyTimer ||
           kind == BlockKind::hoursCounter || kind == BlockKind::piController;
}

// Register index 0...3 of a shift-register block or bit from its "reg" parameter.
std::size_t registerIndex(double reg) { return static_cast<std::size_t>(truncClamped(reg, 1, 4, 1) - 1); }

// Kahn's sort over node indices; `edges` are (from, to) pairs of known nodes in wire order.
std::vector<std::uint32_t> sortNodes(std::size_t count,
                                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
    std::vector<std::uint32_t> inDegree(count, 0);
    std::vector<std::uint32_t> start(count + 1, 0);
    for (const auto& [from, to] : edges) {
        ++inDegree[to];
        ++start[from + 1];
    }
    for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> successors(edges.size());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [from, to] : edges) successors[fill[from]++] = to;
    }

    std::vector<std::uint32_t> result;
    result.reserve(count);
    std::vector<char> visited(count, 0);
    for (std::uint32_t i = 0; i < count; ++i)
        if (inDegree[i] == 0) result.push_back(i);
    for (std::size_t head = 0; head < result.size(); ++head) {
        const std::uint32_t node = result[head];
        visited[node] = 1;
        for (std::uint32_t k = start[node]; k < start[node + 1]; ++k)
            if (--inDegree[successors[k]] == 0) result.push_back(successors[k]);
    }
    for (std::uint32_t i = 0; i < count; ++i)
        if (!visited[i]) result.push_back(i);
    return result;
}

// The first block of each id, and where each id lives.
struct UniqueBlocks {
    std::vector<std::uint32_t> blocks;
    std::unordered_map<Uuid, std::uint32_t> nodeOf;

    explicit UniqueBlocks(const Diagram& diagram) {
        blocks.reserve(diagram.blocks.size());
        nodeOf.reserve(diagram.blocks.size());
        for (std::size_t i = 0; i < diagram.blocks.size(); ++i)
            if (nodeOf.emplace(diagram.blocks[i].id, static_cast<std::uint32_t>(blocks.size())).second)
                blocks.push_back(static_cast<std::uint32_t>(i));
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges(const Diagram& diagram) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> result;
        result.reserve(diagram.wires.size());
        for (const auto& wire : diagram.wires) {
            auto to = nodeOf.find(wire.to.block);
            if (to == nodeOf.end()) continue;
            auto from = nodeOf.find(wire.from.block);
            if (from == nodeOf.end()) continue;
            result.emplace_back(from->second, to->second);
        }
        return result;
    }
};

}  // namespace

Simulator::Simulator(std::shared_ptr<const Diagram> diagram, Date clock, RandomSource rng,
                     std::shared_ptr<const Calendar> calendar)
    : diagram_(std::move(diagram)), calendar_(std::move(calendar)), rng_(rng), clock_(clock) {
    compile();
    resetStates(false);
}

Simulator::Simulator(Diagram diagram, Date clock, RandomSource rng, std::shared_ptr<const Calendar> calendar)
    : Simulator(std::make_shared<const Diagram>(std::move(diagram)), clock, rng, std::move(calendar)) {}

Simulator::~Simulator() = default;

std::vector<std::size_t> Simulator::topoSort(const Diagram& diagram) {
    const UniqueBlocks unique(diagram);
    std::vector<std::size_t> result;
    for (std::uint32_t node : sortNodes(unique.blocks.size(), unique.edges(diagram)))
        result.push_back(unique.blocks[node]);
    return result;
}

void Simulator::compile() {
    const Diagram& diagram = *diagram_;
    UniqueBlocks unique(diagram);
    const std::size_t count = unique.blocks.size();
    nodes_.resize(count);
    outs_.assign(1, 0.0);

    bool anyRefs = false;
    for (std::uint32_t n = 0; n < count; ++n) {
        Node& node = nodes_[n];
        const Block& block = diagram.blocks[unique.blocks[n]];
        const KindInfo& row = info(block.kind);
        node.block = unique.blocks[n];
        node.kind = block.kind;
        node.category = row.category;
        node.inputs = static_cast<std::uint8_t>(row.inputs.size());
        node.outputs = static_cast<std::uint8_t>(row.outputs.size());
        node.in = static_cast<std::uint32_t>(idle_.size());
        for (const auto& pin : row.inputs) idle_.push_back(pin.idle);
        node.out = static_cast<std::uint32_t>(outs_.size());
        outs_.resize(outs_.size() + node.outputs, 0.0);
        for (std::int64_t pin : block.negated)
            if (pin >= 0 && pin < node.inputs && row.inputs[pin].type == SignalType::digital)
                node.negated |= static_cast<std::uint8_t>(1u << pin);
        node.remanent = block.param("rem") != 0;

        node.param = static_cast<std::uint32_t>(params_.size());
        for (const auto& spec : row.params) {
            auto stored = block.params.find(spec.key);
            params_.push_back({stored != block.params.end() ? stored->second : spec.initial, -1});
        }
        anyRefs = anyRefs || !block.refs.empty();

        if (row.prefix) {
            const auto address = *block.address();
            node.slot = static_cast<std::int32_t>(addr_.slot(address));
            node.forcesAddress = node.inputs == 1;
            if (block.kind == BlockKind::input || block.kind == BlockKind::netInput) {
                const auto mode = truncToInt64(block.param("mode"));
                if (mode == 2 || mode == 4) addr_.set(address, 1);  // normally closed
                if (mode == 3) setFrequency(address, block.param("freq"));
            }
        }
    }

    sources_.assign(idle_.size(), -1);
    ins_.assign(idle_.size(), 0.0);
    for (const auto& wire : diagram.wires) {
        auto to = unique.nodeOf.find(wire.to.block);
        if (to == unique.nodeOf.end()) continue;
        const Node& target = nodes_[to->second];
        if (wire.to.pin < 0 || wire.to.pin >= target.inputs) continue;
        std::int32_t source = 0;  // the constant 0 of a missing block or pin
        if (auto from = unique.nodeOf.find(wire.from.block); from != unique.nodeOf.end()) {
            const Node& origin = nodes_[from->second];
            if (wire.from.pin >= 0 && wire.from.pin < origin.outputs)
                source = static_cast<std::int32_t>(origin.out + wire.from.pin);
        }
        sources_[target.in + wire.to.pin] = source;
    }

    // A counter whose counting input comes straight from a connector counts that address's
    // frequency pulses, as long as a frequency is fed into it.
    for (Node& node : nodes_) {
        int pin = node.kind == BlockKind::upDownCounter ? 1 : node.kind == BlockKind::frequencyTrigger ? 0 : -1;
        if (pin < 0 || (node.negated >> pin) & 1u) continue;
        const Block& block = blockOf(node);
        for (auto it = diagram.wires.rbegin(); it != diagram.wires.rend(); ++it) {
            if (it->to.block != block.id || it->to.pin != pin) continue;
            if (auto from = unique.nodeOf.find(it->from.block); from != unique.nodeOf.end())
                node.fastSlot = nodes_[from->second].slot;
            break;
        }
    }

    if (anyRefs) {
        // Function blocks by number; a later block with a number replaces an earlier one.
        std::unordered_map<std::int64_t, std::uint32_t> byNumber;
        for (const Block& block : diagram.blocks)
            if (!info(block.kind).prefix) byNumber[block.number] = unique.nodeOf.at(block.id);
        for (std::uint32_t n = 0; n < count; ++n) {
            Node& node = nodes_[n];
            const auto& specs = info(node.kind).params;
            for (const auto& [key, number] : blockOf(node).refs) {
                auto target = byNumber.find(number);
                if (target == byNumber.end()) continue;
                for (std::size_t i = 0; i < specs.size(); ++i) {
                    if (specs[i].key != key) continue;
                    const auto referenced = target->second;
                    params_[node.param + i].ref = static_cast<std::int32_t>(referenced);
                    node.selfRef = node.selfRef || referenced == n;
                }
            }
        }
    }

    for (std::uint32_t n = 0; n < count; ++n)
        if (nodes_[n].kind == BlockKind::messageText) messageNodes_.push_back(n);
    std::stable_sort(messageNodes_.begin(), messageNodes_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Block& x = blockOf(nodes_[a]);
        const Block& y = blockOf(nodes_[b]);
        // NaN ranks lowest, so that the order stays strict.
        const double px = std::isnan(x.param("prio")) ? -INFINITY : x.param("prio");
        const double py = std::isnan(y.param("prio")) ? -INFINITY : y.param("prio");
        return px > py || (px == py && x.number < y.number);
    });
    messages_.reserve(messageNodes_.size());

    startupSlot_ = addr_.slot("M:M8");
    order_ = sortNodes(count, unique.edges(diagram));
    nodeOf_ = std::move(unique.nodeOf);
    st_.resize(count);
    softkeyOn_.assign(count, 0);
}

void Simulator::resetStates(bool keepRetentive) {
    for (std::uint32_t n = 0; n < nodes_.size(); ++n) {
        const Node& node = nodes_[n];
        if (keepRetentive && (node.remanent || keepsStateWithoutParameter(node.kind))) continue;
        const Block& block = blockOf(node);
        BlockState& state = st_[n];
        state = BlockState{};
        switch (node.kind) {
            case BlockKind::upDownCounter:
                state.v = block.param("Start");
                break;
            case BlockKind::hoursCounter: {
                const double interval = block.param("MI");
                const double total = block.param("OT");
                state.v2 = total;
                state.v = interval > 0 ? interval - std::fmod(total, interval) : 0;
                break;
            }
            case BlockKind::softkey:
                softkeyOn_[n] = block.param("state") != 0;
                softkeys_[block.id] = softkeyOn_[n];
                break;
            case BlockKind::shiftRegister:
                shift_[registerIndex(block.param("reg"))].fill(false);
                break;
            default:
                break;
        }
        std::fill_n(outs_.begin() + node.out, node.outputs, 0.0);
    }
}

// --- Running ---

void Simulator::advance(double seconds, std::int64_t maxCycles) {
    const double total = pending_ + seconds;
    if (std::isnan(total)) return;
    const double due = std::floor(total / cycleTime + 1e-9);
    if (due < 0) return;
    std::int64_t run = 0;
    if (due < static_cast<double>(maxCycles)) {
        run = static_cast<std::int64_t>(due);  // below maxCycles, so it fits
        pending_ = total - static_cast<double>(run) * cycleTime;
    } else {
        run = std::max<std::int64_t>(maxCycles, 0);
        pending_ = 0;
    }
    for (std::int64_t i = 0; i < run; ++i) step();
}

void Simulator::step() {
    const bool jumped = clockJumped_;
    if (!powerOff_) {
        if (cycles_ == 0) addr_.set(startupSlot_, 1);
        if (cycles_ == 1) addr_.set(startupSlot_, 0);

        for (Frequency& f : frequencies_) {
            const double a = (time_ + cycleTime) * f.hertz;
            const double b = time_ * f.hertz;
            f.pulses = truncClamped(std::floor(a) - std::floor(b), 0, std::numeric_limits<std::int64_t>::max());
            addr_.set(f.slot, f.hertz > 0 && a - std::trunc(a) < 0.5 ? 1.0 : 0.0);
        }

        const auto& values = addr_.values();
        if (latch_.size() != values.size()) latch_.resize(values.size());
        std::copy(values.begin(), values.end(), latch_.begin());

        for (std::uint32_t node : order_) evaluate(node, jumped);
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
    std::uint8_t wired = 0;
    std::uint8_t now = 0;
    for (std::uint32_t i = 0; i < node.inputs; ++i) {
        const std::uint32_t k = node.in + i;
        const std::int32_t source = sources_[k];
        double value = idle_[k];
        if (source >= 0) {
            value = outs_[source];
            wired |= static_cast<std::uint8_t>(1u << i);
        }
        if ((node.negated >> i) & 1u) value = value > 0 ? 0.0 : 1.0;
        ins_[k] = value;
        if (value > 0) now |= static_cast<std::uint8_t>(1u << i);
    }

    // A block that refers to itself must see its old state while it computes the new one.
    BlockState& state = node.selfRef ? (scratch_ = st_[index]) : st_[index];
    const std::uint8_t before = state.prev.size() == node.inputs ? state.prev.bits() : 0;
    state.prev = BitList(node.inputs, now);
    Run run(*this, node, state, ins_.data() + node.in, wired, now, before, clockJumped);
    double result = this->run(run);
    if (node.selfRef) std::swap(st_[index], scratch_);

    if (node.outputs == 0) return;
    if (node.forced) {
        result = node.forcedValue;
        if (node.forcesAddress) addr_.set(static_cast<AddressMap::Slot>(node.slot), result);
    }
    outs_[node.out] = result;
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

std::optional<std::uint32_t> Simulator::nodeOf(const Uuid& id) const {
    auto it = nodeOf_.find(id);
    if (it == nodeOf_.end()) return std::nullopt;
    return it->second;
}

std::span<const double> Simulator::outs(const Uuid& id) const {
    auto n = nodeOf(id);
    if (!n) return {};
    return {outs_.data() + nodes_[*n].out, nodes_[*n].outputs};
}

std::span<const double> Simulator::ins(const Uuid& id) const {
    auto n = nodeOf(id);
    if (!n || !insFilled_) return {};
    return {ins_.data() + nodes_[*n].in, nodes_[*n].inputs};
}

const BlockState* Simulator::state(const Uuid& id) const {
    auto n = nodeOf(id);
    return n ? &st_[*n] : nullptr;
}

std::map<std::string, double> Simulator::frequencies() const {
    std::map<std::string, double> result;
    for (const Frequency& f : frequencies_) result.emplace(addr_.key(f.slot), f.hertz);
    return result;
}

double Simulator::output(const PinRef& pin) const {
    auto values = outs(pin.block);
    return pin.pin >= 0 && pin.pin < static_cast<std::int64_t>(values.size()) ? values[pin.pin] : 0;
}

double Simulator::input(const PinRef& pin) const {
    auto values = ins(pin.block);
    return pin.pin >= 0 && pin.pin < static_cast<std::int64_t>(values.size()) ? values[pin.pin] : 0;
}

double Simulator::actualValue(const Block& block) const {
    auto n = nodeOf(block.id);
    return n ? actualValue(*n) : 0;
}

double Simulator::actualValue(std::uint32_t index) const {
    const Node& node = nodes_[index];
    const BlockState& state = st_[index];
    switch (node.kind) {
        case BlockKind::onDelay: case BlockKind::offDelay: case BlockKind::onOffDelay:
        case BlockKind::retentiveOnDelay: case BlockKind::intervalRelay:
        case BlockKind::edgeIntervalRelay: case BlockKind::asyncPulse:
        case BlockKind::randomGenerator: case BlockKind::stairwell: case BlockKind::multiSwitch:
            return state.t;
        case BlockKind::upDownCounter: case BlockKind::frequencyTrigger:
        case BlockKind::analogThreshold: case BlockKind::analogDiffTrigger:
        case BlockKind::analogComparator:
            return state.v;
        case BlockKind::hoursCounter:
            return state.v >= 0 ? state.v : 0;
        default:
            return node.outputs > 0 ? outs_[node.out] : 0;
    }
}

std::int32_t Simulator::frequencyOf(std::int32_t slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= frequencyOfSlot_.size()) return -1;
    return frequencyOfSlot_[slot];
}

// --- Operating ---

void Simulator::set(std::string_view key, double value) { addr_.set(key, value); }

void Simulator::setSoftkey(const Uuid& id, bool on) {
    softkeys_[id] = on;
    if (auto n = nodeOf(id)) softkeyOn_[*n] = on;
}

void Simulator::setFrequency(std::string_view key, double hertz) {
    if (!(hertz >= 0)) hertz = 0;
    const auto slot = addr_.slot(key);
    if (frequencyOfSlot_.size() <= slot) frequencyOfSlot_.resize(addr_.slotCount(), -1);
    if (frequencyOfSlot_[slot] < 0) {
        frequencyOfSlot_[slot] = static_cast<std::int32_t>(frequencies_.size());
        frequencies_.push_back({slot, hertz, 0});
    } else {
        frequencies_[frequencyOfSlot_[slot]].hertz = hertz;
    }
}

void Simulator::force(const PinRef& pin, std::optional<double> value) {
    if (value) forced_[pin] = *value;
    else forced_.erase(pin);
    auto n = nodeOf(pin.block);
    if (!n || pin.pin != 0) return;  // no kind has a second output
    nodes_[*n].forced = value.has_value();
    nodes_[*n].forcedValue = value.value_or(0);
}

void Simulator::setPower(bool on) {
    powerOff_ = !on;
    if (!on) {
        std::fill(outs_.begin(), outs_.end(), 0.0);
        std::fill(ins_.begin(), ins_.end(), 0.0);
        for (AddressMap::Slot slot = 0; slot < addr_.slotCount(); ++slot)
            if (addr_.present(slot) && addr_.area(slot) == AddressMap::Area::output) addr_.set(slot, 0);
        messages_.clear();
        return;
    }
    resetStates(true);
    for (AddressMap::Slot slot = 0; slot < addr_.slotCount(); ++slot)
        if (addr_.present(slot) && addr_.area(slot) != AddressMap::Area::input) addr_.set(slot, 0);
    cycles_ = 0;
    clockJumped_ = true;
}

void Simulator::setClock(Date date) {
    clock_ = date;
    clockJumped_ = true;
}

// --- Shared parts of every behaviour ---

double Simulator::Run::param(Key key) const {
    const std::uint8_t slot = sim::paramSlot(node.kind, key);
    return slot == sim::kNoSlot ? 0 : simulator.params_[node.param + slot].value;
}

double Simulator::Run::p(Key key) const {
    const std::uint8_t slot = sim::paramSlot(node.kind, key);
    if (slot == sim::kNoSlot) return 0;
    const Param& param = simulator.params_[node.param + slot];
    return param.ref >= 0 ? simulator.actualValue(static_cast<std::uint32_t>(param.ref)) : param.value;
}

std::int64_t Simulator::Run::edges(int i) const {
    const std::int32_t frequency = simulator.frequencyOf(node.fastSlot);
    if (frequency >= 0) return simulator.frequencies_[frequency].pulses;
    return rose(i) ? 1 : 0;
}

}  // namespace gatterbau
