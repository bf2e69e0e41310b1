#pragma once
// The five built-in example plans.

#include <string>
#include <vector>

#include "model/document.hpp"

namespace Examples {

struct Entry {
    std::string name;
    gatterbau::Diagram (*build)();
};

// In menu order; "beispiel:<n>" counts from 1 in this order.
const std::vector<Entry>& all();

}  // namespace Examples
