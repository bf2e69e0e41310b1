#pragma once
// A view of a document window over a held plan, for the view tests.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QSize>

#include "editor/editor_model.hpp"
#include "model/document.hpp"
#include "support/held_binding.hpp"

namespace gatterbau::testing {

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
