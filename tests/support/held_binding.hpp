#pragma once
// The window's document as tests and benchmarks hold it: the binding reads the plan and counts
// the writes, so that a test sees whether a view wrote at all.

#include <utility>

#include "editor/diagram_binding.hpp"
#include "model/document.hpp"

namespace gatterbau::testing {

struct HeldDiagram {
    Diagram diagram;
    int writes = 0;

    DiagramBinding binding() {
        return {[this]() -> const Diagram& { return diagram; },
                [this](Diagram d) {
                    diagram = std::move(d);
                    ++writes;
                }};
    }
};

}  // namespace gatterbau::testing
