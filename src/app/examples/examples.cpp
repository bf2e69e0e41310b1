#include "examples/examples.hpp"

namespace Examples {

const std::vector<Entry>& all() {
    static const std::vector<Entry> entries;
    return entries;
}

}  // namespace Examples
