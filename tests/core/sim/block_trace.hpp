#pragma once
// One block under test, each input pin fed by its own input block, and a runner for rows of
// (input changes by cycle -> expected output by cycle).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "sim/simulator.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau::testing {

// From `cycle` on (1 = the first cycle), input pin `pin` reads `value`; or, with `hertz`, the
// pin's input is fed that frequency.
struct Change {
    int cycle;
    int pin;
    double value;
    bool hertz = false;
};

// The output in every cycle from `first` to `last`.
struct Span {
    int first;
    int last;
    double value;
};

// Checks `trace` (the output by cycle, index 0 unused) against every span; a span reports its
// first wrong cycle only.
inline void expectSpans(const std::vector<double>& trace, const std::vector<Span>& expected) {
    for (const Span& span : expected)
        for (int cycle = span.first; cycle <= span.last; ++cycle) {
            const auto i = static_cast<std::size_t>(cycle);
            const double actual = i < trace.size() ? trace[i] : std::nan("");
            if (actual != span.value) {
                ADD_FAILURE() << "cycle " << cycle << ": output " << actual << ", expected " << span.value
                              << " in cycles " << span.first << "-" << span.last;
                break;
            }
        }
}

// Output 0 of block `id`.
inline double out(const Simulator& sim, const Uuid& id) { return sim.output(PinRef(id, 0)); }

// Pins 0 ... count-1.
inline std::vector<int> firstPins(std::size_t count) {
    std::vector<int> pins(count);
    std::iota(pins.begin(), pins.end(), 0);
    return pins;
}

// Block B1 of `kind` with `params`; of its inputs only `wired` are fed, pin i by input I<i+1>.
inline Uuid addPartlyWired(DiagramBuilder& b, BlockKind kind, const std::map<std::string, double>& params,
                           const std::vector<int>& wired) {
    std::vector<Uuid> inputs;
    for (int pin : wired) inputs.push_back(b.add(BlockKind::input, pin + 1));
    const Uuid block = b.add(kind, 1);
    for (const auto& [key, value] : params) b.last().params[key] = value;
    for (std::size_t i = 0; i < wired.size(); ++i) b.wire(inputs[i], 0, block, wired[i]);
    return block;
}

// A simulator of the built diagram, started at the epoch in UTC with a seeded random source.
inline Simulator simulate(const DiagramBuilder& builder, std::uint64_t seed = 1) {
    return Simulator(builder.diagram(), Date{}, RandomSource(seed), Calendar::fixedOffset({}));
}

// `count` pulses of one cycle at `pin`, the first in cycle `first`, one every `every` cycles.
inline std::vector<Change> pulses(int pin, int first, int count, int every = 2) {
    std::vector<Change> result;
    for (int i = 0; i < count; ++i) {
        result.push_back({first + i * every, pin, 1});
        result.push_back({first + i * every + 1, pin, 0});
    }
    return result;
}

inline std::vector<Change> operator+(std::vector<Change> a, const std::vector<Change>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Block B1 of `kind` with `params` stored; input pin i is fed by input block I<i+1>.
class BlockUnderTest {
public:
    explicit BlockUnderTest(BlockKind kind, const std::map<std::string, double>& params = {},
                            std::uint64_t seed = 1) {
        DiagramBuilder builder;
        id_ = addPartlyWired(builder, kind, params, firstPins(info(kind).inputs.size()));
        sim_.emplace(simulate(builder, seed));
    }

    static std::string address(int pin) { return "I:I" + std::to_string(pin + 1); }
    const Uuid& id() const { return id_; }
    Simulator& sim() { return *sim_; }
    const BlockState& state() const { return *sim_->state(id_); }

    void run(const std::vector<Change>& changes, const std::vector<Span>& expected);

private:
    Uuid id_;
    std::optional<Simulator> sim_;
};

// Sets input I<pin+1> as `changes` say for `cycle`.
inline void applyChanges(Simulator& sim, const std::vector<Change>& changes, int cycle) {
    for (const Change& change : changes)
        if (change.cycle != cycle) continue;
        else if (change.hertz) sim.setFrequency(BlockUnderTest::address(change.pin), change.value);
        else sim.set(BlockUnderTest::address(change.pin), change.value);
}

// Runs the next cycles, numbered from 1 to the last expected one, applying `changes` before
// their cycle, and checks the output of `block` against every span.
inline void runTrace(Simulator& sim, const Uuid& block, const std::vector<Change>& changes,
                     const std::vector<Span>& expected) {
    int last = 0;
    for (const Span& span : expected) last = std::max(last, span.last);
    std::vector<double> trace(static_cast<std::size_t>(last) + 1, 0.0);
    for (int cycle = 1; cycle <= last; ++cycle) {
        applyChanges(sim, changes, cycle);
        sim.step();
        trace[static_cast<std::size_t>(cycle)] = out(sim, block);
    }
    expectSpans(trace, expected);
}

inline void BlockUnderTest::run(const std::vector<Change>& changes, const std::vector<Span>& expected) {
    runTrace(*sim_, id_, changes, expected);
}

// A row of a behaviour table.
struct TraceCase {
    const char* name;
    BlockKind kind;
    std::map<std::string, double> params;
    std::vector<Change> changes;
    std::vector<Span> expected;
    std::optional<double> v = std::nullopt;   // the state's v after the last cycle
    std::optional<double> v2 = std::nullopt;  // ... and v2
};

inline void runCases(const std::vector<TraceCase>& cases) {
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockUnderTest block(c.kind, c.params);
        block.run(c.changes, c.expected);
        if (c.v) {
            EXPECT_NEAR(block.state().v, *c.v, 1e-9);
        }
        if (c.v2) {
            EXPECT_NEAR(block.state().v2, *c.v2, 1e-9);
        }
    }
}

}  // namespace gatterbau::testing
