// The simulation cycle and the building of a simulator, on seeded plans.
//
// Global operator new is replaced by a counting one, so every benchmark can report how many heap
// allocations its timed work made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "model/document.hpp"
#include "sim/simulator.hpp"
#include "util/number_text.hpp"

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

    // Source terminals I1... (switched from outside) and flags M1... (fed later, so they close
    // loops through the one-cycle delay). M8 is the start-up flag and is left out.
    void addTerminals(int inputs, int flags) {
        for (int n = 1; n <= inputs; ++n) {
            sources_.push_back(add(BlockKind::input, n));
            inputKeys.push_back("I:I" + numberText(std::int64_t{n}));
        }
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
