#pragma once
// Readable failure messages for the geometry values.

#include <ostream>

#include "model/geo.hpp"

namespace gatterbau {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

}  // namespace gatterbau
