// The simulation cycle and the building of a simulator, on seeded plans.
//
// Global operator new is replaced by a counting one, so every benchmark can report how many heap
// allocations its timed work made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "model/document.hpp"
#include "sim/simulator.hpp"
#include "support/sim_clock.hpp"

// --- Counting allocator ---

namespace {
std::atomic<std::uint64_t> gAllocations{0};

void* countedAlloc(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return countedAlignedAlloc(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAlignedAlloc(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace gatterbau;

constexpr std::uint32_t kSeed = 20240611;

// --- Seeded plans ---

// Builds a plan block by block; wires go through Diagram::connect, like the editor's.
class PlanBuilder {
public:
    explicit PlanBuilder(std::uint32_t seed) : rng_(seed) {}

    Diagram diagram;
    std::vector<std::string> inputKeys;  // addresses of the switched inputs, "I:I1", ...

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    double between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    std::size_t add(BlockKind kind, std::int64_t number) {
        const auto i = static_cast<double>(diagram.blocks.size());
        diagram.blocks.emplace_back(kind, std::fmod(i, 40) * 96.0, std::floor(i / 40) * 80.0, number);
        return diagram.blocks.size() - 1;
    }

    void wire(std::size_t from, std::size_t to, std::int64_t pin) {
        diagram.connect(PinRef(diagram.blocks[from].id, 0), PinRef(diagram.blocks[to].id, pin));
    }

    // A terminal switched from outside; its address joins `inputKeys`.
    std::size_t addSwitched(BlockKind kind, std::int64_t number) {
        const std::size_t b = add(kind, number);
        inputKeys.push_back(*diagram.blocks[b].address());
        return b;
    }

    // Source terminals I1... (switched from outside) and flags M1... (fed later, so they close
    // loops through the one-cycle delay). M8 is the start-up flag and is left out.
    void addTerminals(int inputs, int flags) {
        for (int n = 1; n <= inputs; ++n) sources_.push_back(addSwitched(BlockKind::input, n));
        for (int n = 1, made = 0; made < flags; ++n) {
            if (n == 8) continue;
            flags_.push_back(add(BlockKind::flag, n));
            sources_.push_back(flags_.back());
            ++made;
        }
        inputCount_ = static_cast<std::size_t>(inputs);
    }

    // A source for a new block's input: mostly a recent function block, so the plan has depth.
    std::size_t source() {
        if (functions_.empty() || chance(0.3)) return sources_[static_cast<std::size_t>(pick(static_cast<int>(sources_.size())))];
        const int recent = std::min<int>(static_cast<int>(functions_.size()), 30);
        return functions_[functions_.size() - 1 - static_cast<std::size_t>(pick(recent))];
    }
    std::size_t inputTerminal() { return sources_[static_cast<std::size_t>(pick(static_cast<int>(inputCount_)))]; }

    // A function block whose inputs are wired from earlier blocks; some stay open, some negated.
    std::size_t addFunction(BlockKind kind, double openShare = 0.1) {
        const std::size_t b = add(kind, static_cast<std::int64_t>(functions_.size()) + 1);
        const auto pins = static_cast<std::int64_t>(info(kind).inputs.size());
        for (std::int64_t pin = 0; pin < pins; ++pin) {
            if (chance(openShare)) continue;
            wire(source(), b, pin);
            if (chance(0.1)) diagram.blocks[b].negated.insert(pin);
        }
        functions_.push_back(b);
        return b;
    }

    // Flags and outputs Q1... read random function blocks.
    void addSinks(int outputs) {
        for (std::size_t f : flags_) wire(anyFunction(), f, 0);
        for (int n = 1; n <= outputs; ++n) wire(anyFunction(), add(BlockKind::output, n), 0);
    }

    std::size_t anyFunction() { return functions_[static_cast<std::size_t>(pick(static_cast<int>(functions_.size())))]; }

    template <typename T>
    void shuffle(std::vector<T>& items) { std::shuffle(items.begin(), items.end(), rng_); }

    // Which input to switch before each cycle (-1: none), a seeded schedule of 4096 cycles.
    std::vector<int> schedule(double share) {
        std::vector<int> result(4096, -1);
        for (int& entry : result)
            if (chance(share)) entry = pick(static_cast<int>(inputKeys.size()));
        return result;
    }

private:
    std::mt19937 rng_;
    std::vector<std::size_t> sources_;
    std::vector<std::size_t> flags_;
    std::vector<std::size_t> functions_;
    std::size_t inputCount_ = 0;
};

constexpr BlockKind kGates[] = {BlockKind::and_, BlockKind::or_, BlockKind::nand, BlockKind::nor,
                                BlockKind::xor_, BlockKind::not_, BlockKind::andEdge, BlockKind::nandEdge};

// `total` blocks: 24 inputs, 16 flags, 16 outputs, the rest logic gates.
PlanBuilder gateNetwork(int total) {
    PlanBuilder plan(kSeed);
    plan.addTerminals(24, 16);
    const int gates = total - 24 - 16 - 16;
    for (int i = 0; i < gates; ++i) plan.addFunction(kGates[plan.pick(static_cast<int>(std::size(kGates)))]);
    plan.addSinks(16);
    return plan;
}

// A plan like a real one, `total` blocks: about 12 % inputs, 8 % flags, 8 % outputs, 40 % gates,
// 20 % timers with short times, 12 % counters. The last input runs in frequency mode at 50 Hz.
PlanBuilder realPlan(int total) {
    PlanBuilder plan(kSeed + 1);
    const int inputs = std::min(24, total * 12 / 100);
    const int flags = std::min(60, total * 8 / 100);
    const int outputs = std::min(20, total * 8 / 100);
    plan.addTerminals(inputs, flags);
    Block& frequency = plan.diagram.blocks[static_cast<std::size_t>(inputs - 1)];
    frequency.params["mode"] = 3;
    frequency.params["freq"] = 50;
    plan.inputKeys.pop_back();  // driven by its frequency, not switched

    // Per 72 function blocks: 40 gates, 20 timers, 12 counters; shuffled.
    constexpr std::pair<BlockKind, int> mix[] = {
        {BlockKind::onDelay, 3}, {BlockKind::offDelay, 2}, {BlockKind::onOffDelay, 2},
        {BlockKind::retentiveOnDelay, 2}, {BlockKind::intervalRelay, 2},
        {BlockKind::edgeIntervalRelay, 1}, {BlockKind::stairwell, 4}, {BlockKind::asyncPulse, 4},
        {BlockKind::upDownCounter, 5}, {BlockKind::hoursCounter, 3}, {BlockKind::frequencyTrigger, 4},
    };
    const int functions = total - inputs - flags - outputs;
    std::vector<BlockKind> kinds;
    for (const auto& [kind, share] : mix) kinds.insert(kinds.end(), static_cast<std::size_t>(share * functions / 72), kind);
    while (static_cast<int>(kinds.size()) < functions) kinds.push_back(kGates[plan.pick(static_cast<int>(std::size(kGates)))]);
    plan.shuffle(kinds);

    for (const BlockKind kind : kinds) {
        if (info(kind).category == Category::basic) {
            plan.addFunction(kind);
        } else if (info(kind).category == Category::timers) {
            const std::size_t b = plan.addFunction(kind, 0.3);
            Block& block = plan.diagram.blocks[b];
            // Short times, so the timers really run out within a few hundred cycles.
            block.params["T"] = plan.between(0.05, 1.5);
            block.params["TH"] = plan.between(0.02, 0.3);
            block.params["TL"] = plan.between(0.02, 0.3);
            if (kind == BlockKind::stairwell) {
                block.params["Tw"] = block.params["T"] / 3;
                block.params["TwL"] = block.params["T"] / 10;
            }
            // Trg or En straight from a switched input, so the timer starts again and again.
            if (kind == BlockKind::onDelay || kind == BlockKind::stairwell || kind == BlockKind::asyncPulse)
                plan.wire(plan.inputTerminal(), b, 0);
        } else {
            const std::size_t b = plan.addFunction(kind, 0.3);
            Block& block = plan.diagram.blocks[b];
            if (kind == BlockKind::upDownCounter) {
                block.params["On"] = 3 + plan.pick(8);
                block.params["Off"] = plan.pick(3);
                plan.wire(plan.chance(0.5) ? plan.inputTerminal() : static_cast<std::size_t>(inputs - 1), b, 1);
            } else if (kind == BlockKind::frequencyTrigger) {
                block.params["G_T"] = plan.between(0.1, 0.5);
                block.params["On"] = 3;
                block.params["Off"] = 1;
                plan.wire(static_cast<std::size_t>(inputs - 1), b, 0);  // counts the 50 Hz
            } else {
                block.params["MI"] = 0.0005;  // 1.8 s, so the interval runs out while measured
                plan.wire(plan.inputTerminal(), b, 1);  // En
            }
        }
    }
    plan.addSinks(outputs);
    return plan;
}

// 100 blocks of analog and clock kinds: 8 switches, 8 analog inputs, weekly and yearly timers,
// astronomical clocks, filters over 256 samples, PI controllers, ramps, arithmetic with error
// blocks and the other analog kinds; their results go to analog outputs and flags.
PlanBuilder analogClockMix() {
    using K = BlockKind;
    PlanBuilder plan(kSeed + 2);
    std::vector<std::size_t> digital;
    std::vector<std::size_t> analog;
    for (int n = 1; n <= 8; ++n) digital.push_back(plan.addSwitched(K::input, n));
    for (int n = 1; n <= 8; ++n) analog.push_back(plan.addSwitched(K::analogInput, n));
    std::int64_t number = 0;
    const auto pickFrom = [&](const std::vector<std::size_t>& from) {
        return from[static_cast<std::size_t>(plan.pick(static_cast<int>(from.size())))];
    };
    // A function block of `kind` with its digital pins fed from digital sources and its analog
    // pins from analog ones; an analog result becomes an analog source.
    const auto function = [&](K kind, std::map<std::string, double> params = {}) {
        const std::size_t b = plan.add(kind, ++number);
        plan.diagram.blocks[b].params = std::move(params);
        const auto& row = info(kind);
        for (std::size_t pin = 0; pin < row.inputs.size(); ++pin)
            plan.wire(pickFrom(row.inputs[pin].type == SignalType::analog ? analog : digital), b,
                      static_cast<std::int64_t>(pin));
        if (!row.outputs.empty()) (row.outputs[0].type == SignalType::analog ? analog : digital).push_back(b);
        return b;
    };

    for (int i = 0; i < 8; ++i)
        function(K::weeklyTimer, {{"d1", 31}, {"on1", 360 + i}, {"off1", 1320}, {"d2", 96}, {"on2", 480}, {"off2", 720 + i}});
    function(K::yearlyTimer, {{"onD", 20260101}, {"offD", 20261231}});
    function(K::yearlyTimer, {{"onD", 20261224}, {"offD", 20270107}, {"yearly", 1}});
    function(K::astroClock);
    function(K::astroClock, {{"dst", 1}});
    for (int i = 0; i < 12; ++i) function(K::analogFilter, {{"Sn", 5}});
    for (int i = 0; i < 4; ++i) function(K::piController, {{"SP", 400 + 50 * i}, {"KC", 1.5}, {"TI", 20}});
    for (int i = 0; i < 4; ++i) function(K::analogRamp, {{"L1", 800}, {"L2", 300}, {"Rate", 200}});
    for (int i = 0; i < 8; ++i) function(K::analogMath, {{"op1", i % 4}, {"op2", 2}, {"pr1", 2}, {"pr2", 1}});
    for (int i = 0; i < 2; ++i) function(K::mathError, {{"ref", 29 + i}, {"err", 2}});
    for (K kind : {K::analogThreshold, K::analogDiffTrigger, K::analogComparator, K::analogWatchdog,
                   K::analogThreshold, K::analogComparator})
        function(kind);
    for (int i = 0; i < 4; ++i) function(K::analogAmplifier, {{"A", 0.5}, {"B", 10}});
    for (int i = 0; i < 4; ++i) function(K::pwm, {{"T", 0.5}});
    for (K kind : {K::analogMux, K::analogMux, K::maxMin, K::maxMin, K::average, K::average}) function(kind);
    for (K kind : {K::latchingRelay, K::pulseRelay, K::pulseRelay, K::and_, K::or_, K::xor_}) function(kind);
    const int flags = 100 - static_cast<int>(plan.diagram.blocks.size());
    for (int n = 1; n <= flags; ++n) plan.wire(pickFrom(analog), plan.add(K::analogFlag, n), 0);
    return plan;
}

Date mondayMorning() { return testing::at(2026, 1, 5, 5, 58); }

Simulator makeSimulator(const Diagram& diagram) {
    return Simulator(std::make_shared<const Diagram>(diagram), Date{}, RandomSource(1));
}

// Steps the simulator, switching inputs by the schedule; reports allocations per step and the
// allocations of the very first cycle.
void runCycles(benchmark::State& state, const PlanBuilder& plan, const std::vector<int>& schedule) {
    Simulator sim = makeSimulator(plan.diagram);
    std::vector<double> levels(plan.inputKeys.size(), 0.0);

    const std::uint64_t beforeFirst = gAllocations.load(std::memory_order_relaxed);
    sim.step();
    const std::uint64_t firstStep = gAllocations.load(std::memory_order_relaxed) - beforeFirst;
    sim.advance(5.0, 500);  // past start-up: timers and counters in their working range

    // A key no block uses gets its cells when it is named, not in the next cycle.
    sim.set("M:M99", 1);
    const std::uint64_t beforeNewKey = gAllocations.load(std::memory_order_relaxed);
    sim.step();
    const std::uint64_t newKeyStep = gAllocations.load(std::memory_order_relaxed) - beforeNewKey;

    std::size_t cycle = 0;
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        const int input = schedule[cycle++ & 4095];
        if (input >= 0) {
            auto& level = levels[static_cast<std::size_t>(input)];
            level = 1.0 - level;
            sim.set(plan.inputKeys[static_cast<std::size_t>(input)], level);
        }
        sim.step();
    }
    const std::uint64_t allocations = gAllocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(sim.cycles());

    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocs_first_step"] = static_cast<double>(firstStep);
    state.counters["allocs_after_new_key"] = static_cast<double>(newKeyStep);
}

// --- Benchmarks ---

// Target: at most 8 ns per block evaluation.
void BM_GateNetworkStep(benchmark::State& state) {
    const auto total = static_cast<int>(state.range(0));
    PlanBuilder plan = gateNetwork(total);
    const std::vector<int> schedule = plan.schedule(0.5);
    runCycles(state, plan, schedule);
    state.counters["blocks"] = static_cast<double>(plan.diagram.blocks.size());
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(plan.diagram.blocks.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GateNetworkStep)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Target: at least 600,000 cycles per second.
void BM_RealPlanStep(benchmark::State& state) {
    const auto total = static_cast<int>(state.range(0));
    PlanBuilder plan = realPlan(total);
    const std::vector<int> schedule = plan.schedule(0.25);
    runCycles(state, plan, schedule);
    state.counters["blocks"] = static_cast<double>(plan.diagram.blocks.size());
    state.counters["cycles"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RealPlanStep)->Arg(100)->Unit(benchmark::kNanosecond);

// Target: at least 300,000 cycles per second, and at most one calendar split per 100 cycles.
void BM_AnalogClockMixStep(benchmark::State& state) {
    const PlanBuilder plan = analogClockMix();
    auto calendar = std::make_shared<testing::CountingCalendar>(Calendar::local());
    Simulator sim(std::make_shared<const Diagram>(plan.diagram), mondayMorning(), RandomSource(1), calendar);
    sim.advance(5.0, 500);
    // Switches toggle; analog inputs take seeded values between 0 and 1000.
    std::mt19937 rng(kSeed);
    std::vector<std::pair<std::size_t, double>> changes(4096, {SIZE_MAX, 0.0});
    for (auto& change : changes)
        if (rng() % 4 == 0) change = {rng() % plan.inputKeys.size(), static_cast<double>(rng() % 1001)};
    std::vector<double> levels(plan.inputKeys.size(), 0.0);

    std::size_t cycle = 0;
    const std::uint64_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
    const std::uint64_t callsBefore = calendar->calls;
    for (auto _ : state) {
        const auto& [input, value] = changes[cycle++ & 4095];
        if (input != SIZE_MAX) {
            double& level = levels[input];
            level = plan.inputKeys[input][0] == 'A' ? value : 1.0 - level;
            sim.set(plan.inputKeys[input], level);
        }
        sim.step();
    }
    benchmark::DoNotOptimize(sim.cycles());
    state.counters["allocs_per_step"] = benchmark::Counter(
        static_cast<double>(gAllocations.load(std::memory_order_relaxed) - allocationsBefore),
        benchmark::Counter::kAvgIterations);
    state.counters["calendar_per_100_cycles"] = benchmark::Counter(
        static_cast<double>(calendar->calls - callsBefore) * 100, benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = static_cast<double>(plan.diagram.blocks.size());
    state.counters["cycles"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalogClockMixStep)->Unit(benchmark::kNanosecond);

// Target: at most 20 µs per replay. Each iteration sets the clock, so the weekly timer rebuilds
// its state from its three cams in the next cycle.
void BM_WeeklyTimerReplay(benchmark::State& state) {
    Diagram diagram;
    diagram.blocks.emplace_back(BlockKind::weeklyTimer, 0.0, 0.0, 1);
    diagram.blocks.back().params = {{"d1", 31}, {"on1", 360}, {"off1", 1320}, {"d2", 96},  {"on2", 480},
                                    {"off2", 720}, {"d3", 127}, {"on3", 1380}, {"off3", 1410}};
    Simulator sim(std::move(diagram), mondayMorning(), RandomSource(1), Calendar::fixedOffset({}));
    std::int64_t minute = 0;
    for (auto _ : state) {
        minute = (minute + 97) % 10080;
        sim.setClock(mondayMorning() + std::chrono::minutes(minute));
        sim.step();
    }
    benchmark::DoNotOptimize(sim.cycles());
}
BENCHMARK(BM_WeeklyTimerReplay)->Unit(benchmark::kNanosecond);

// Builds (and drops) one simulator per iteration; reports allocations per build.
template <typename Build>
void measureBuilds(benchmark::State& state, std::size_t blocks, Build build) {
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        Simulator sim = build();
        benchmark::DoNotOptimize(&sim);
    }
    state.counters["allocs_per_build"] = benchmark::Counter(
        static_cast<double>(gAllocations.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = static_cast<double>(blocks);
}

// Target: a simulator for 400 blocks in at most 100 µs. The diagram is shared, not copied.
void BM_BuildShared(benchmark::State& state) {
    const auto diagram = std::make_shared<const Diagram>(realPlan(static_cast<int>(state.range(0))).diagram);
    const RandomSource rng(1);
    measureBuilds(state, diagram->blocks.size(), [&] { return Simulator(diagram, Date{}, rng); });
}
BENCHMARK(BM_BuildShared)->Arg(400)->Unit(benchmark::kMicrosecond);

// The same with the diagram copied into the simulator.
void BM_BuildCopied(benchmark::State& state) {
    const Diagram diagram = realPlan(static_cast<int>(state.range(0))).diagram;
    const RandomSource rng(1);
    measureBuilds(state, diagram.blocks.size(), [&] { return Simulator(diagram, Date{}, rng); });
}
BENCHMARK(BM_BuildCopied)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
