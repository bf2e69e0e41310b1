#pragma once
// How a view of a document window reaches the window's diagram: reading gives the current
// value, writing replaces it (the window keeps the document, its modified flag and undo).

#include <functional>

#include "model/document.hpp"

namespace gatterbau {

struct DiagramBinding {
    std::function<const Diagram&()> get;
    std::function<void(Diagram)> set;
};

}  // namespace gatterbau
