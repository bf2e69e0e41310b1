#pragma once
// The window's document as the view tests hold it: the binding reads the plan and counts the
// writes, so that a test sees whether a view wrote at all.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QSize>

#include "editor/diagram_binding.hpp"
#include "editor/editor_model.hpp"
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

// A view of a document window (made from the binding and the editor model) over the held plan,
// shown at a size; a simulation a test leaves running is stopped.
template <class View>
class HeldView : public ::testing::Test, protected HeldDiagram {
protected:
    EditorModel editor;
    std::unique_ptr<View> view;

    void show(Diagram plan, QSize size) {
        diagram = std::move(plan);
        view = std::make_unique<View>(binding(), editor);
        view->resize(size);
        view->show();
    }
    void TearDown() override {
        if (editor.simulating()) editor.stopSimulation();
    }
};

}  // namespace gatterbau::testing
