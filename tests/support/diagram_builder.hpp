#pragma once
// Builds fixture diagrams in a few lines.

#include <cstdint>

#include "model/document.hpp"

namespace gatterbau::testing {

class DiagramBuilder {
public:
    // Appends a block and returns its id.
    Uuid add(BlockKind kind, std::int64_t number = 0, double x = 0, double y = 0) {
        diagram_.blocks.emplace_back(kind, x, y, number);
        return diagram_.blocks.back().id;
    }
    Block& last() { return diagram_.blocks.back(); }
    // Wires output `outPin` of `from` to input `inPin` of `to`.
    DiagramBuilder& wire(const Uuid& from, std::int64_t outPin, const Uuid& to, std::int64_t inPin) {
        diagram_.wires.emplace_back(PinRef(from, outPin), PinRef(to, inPin));
        return *this;
    }
    DiagramBuilder& title(std::string text) {
        diagram_.title = std::move(text);
        return *this;
    }
    const Diagram& diagram() const { return diagram_; }

private:
    Diagram diagram_;
};

// I1 wired straight to Q1: the smallest plan whose output follows an input.
inline Diagram inputToOutput() {
    DiagramBuilder b;
    const Uuid input = b.add(BlockKind::input, 1);
    const Uuid output = b.add(BlockKind::output, 1);
    b.wire(input, 0, output, 0);
    return b.diagram();
}

}  // namespace gatterbau::testing
