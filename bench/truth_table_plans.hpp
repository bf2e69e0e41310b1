#pragma once
// The two 10-input plans of the truth-table benchmarks: one of plain gates that settles at
// once, one of timers beside a free-running pulse that never settles.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/document.hpp"
#include "support/diagram_builder.hpp"

namespace gatterbau::bench {

using K = BlockKind;

constexpr std::uint32_t kSeed = 20240611;

// Inputs I1 ... I10 and 100 gates, each fed by two earlier signals; the last eight drive Q1 ... Q8.
inline Diagram staticPlan() {
    testing::DiagramBuilder b;
    std::vector<Uuid> signals;
    for (std::int64_t n = 1; n <= 10; ++n) signals.push_back(b.add(K::input, n));
    std::mt19937 random(kSeed);
    const K kinds[] = {K::and_, K::or_, K::xor_, K::nand, K::nor};
    for (std::int64_t g = 0; g < 100; ++g) {
        const Uuid gate = b.add(kinds[g % 5], g + 1);
        for (std::int64_t pin = 0; pin < 2; ++pin) {
            std::uniform_int_distribution<std::size_t> pick(0, signals.size() - 1);
            b.wire(signals[pick(random)], 0, gate, pin);
        }
        signals.push_back(gate);
    }
    for (std::int64_t q = 1; q <= 8; ++q) b.wire(signals[signals.size() - q], 0, b.add(K::output, q), 0);
    return b.diagram();
}

// Ten inputs into five timers whose times add up to 60 s, beside a pulse that runs on its own, so
// no row ever settles: 6100 cycles a row.
inline Diagram restlessPlan() {
    testing::DiagramBuilder b;
    std::vector<Uuid> in;
    for (std::int64_t n = 1; n <= 10; ++n) in.push_back(b.add(K::input, n));
    std::int64_t number = 1;
    std::int64_t q = 1;
    const auto timer = [&](K kind, std::map<std::string, double> params, const Uuid& trigger) {
        const Uuid block = b.add(kind, number++);
        for (const auto& [key, value] : params) b.last().params[key] = value;
        b.wire(trigger, 0, block, 0);
        b.wire(block, 0, b.add(K::output, q++), 0);
        return block;
    };
    const auto gate = [&](K kind, std::vector<Uuid> inputs) {
        const Uuid block = b.add(kind, number++);
        for (std::size_t i = 0; i < inputs.size(); ++i) b.wire(inputs[i], 0, block, static_cast<std::int64_t>(i));
        return block;
    };
    timer(K::onDelay, {{"T", 10}}, gate(K::or_, {in[0], in[1], in[2]}));
    timer(K::offDelay, {{"T", 10}}, gate(K::and_, {in[3], in[4]}));
    timer(K::onOffDelay, {{"TH", 5}, {"TL", 5}}, in[5]);
    timer(K::intervalRelay, {{"T", 10}}, gate(K::xor_, {in[6], in[7]}));
    timer(K::retentiveOnDelay, {{"T", 10}}, gate(K::nand, {in[8], in[9]}));
    const Uuid pulse = timer(K::asyncPulse, {{"TH", 5}, {"TL", 5}}, b.add(K::high, 0));
    b.wire(gate(K::and_, {pulse, in[8]}), 0, b.add(K::output, q++), 0);
    b.wire(gate(K::xor_, {pulse, in[9]}), 0, b.add(K::flag, 1), 0);
    return b.diagram();
}

}  // namespace gatterbau::bench
