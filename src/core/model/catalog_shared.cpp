// Parameter lists that several catalogue rows share.

#include "model/catalog.hpp"

namespace gatterbau::catalog {

// Function-local statics: built once on first use, safe from any thread.

const std::vector<ParamSpec>& retentive() {
    static const std::vector<ParamSpec> list = {
        {"rem", "Remanenz", ParamType::toggle(), 0},
    };
    return list;
}

const std::vector<ParamSpec>& gainOffset() {
    static const std::vector<ParamSpec> list = {
        {"A", "Verstärkung A", ParamType::number(-10, 10, 2), 1},
        {"B", "Offset B", ParamType::number(-10000, 10000, 0), 0},
        {"p", "Nachkommastellen", ParamType::number(0, 3, 0), 0},
    };
    return list;
}

}  // namespace gatterbau::catalog
