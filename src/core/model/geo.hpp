#pragma once
// Where things are on the diagram's plane, in canvas points with y growing downward: the grid,
// block sizes, pin anchors, a fallback wire path and the rectangles of captions and summaries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/document.hpp"

namespace gatterbau {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Half-open: the low edges belong to the rectangle, the high ones do not, so neighbours
    // sharing an edge never both claim a point.
    bool contains(double px, double py) const { return px >= minX() && px < maxX() && py >= minY() && py < maxY(); }
    // Grown by dx on the left and right and dy on the top and bottom (negative shrinks).
    Rect grown(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
    bool operator==(const Rect&) const = default;
};

namespace Geo {

inline constexpr double grid = 8;
inline constexpr double pitch = 16;
inline constexpr double stub = 8;
inline constexpr double textSize = 9;
inline constexpr double captionOffset = -14;
inline constexpr double footerOffset = 14;
inline constexpr double captionGap = 4;
inline constexpr double textHeight = 11;

// The nearest multiple of the grid, halves away from zero.
double snap(double value);
Size size(BlockKind kind);
Rect frame(const Block& block);
Point inputPoint(const Block& block, std::int64_t index);
Point outputPoint(const Block& block, std::int64_t index);
// An orthogonal path from an output anchor to an input anchor; `lane` shifts its vertical part.
std::vector<Point> route(Point from, Point to, std::int64_t lane);
// The caption rectangle (if any), then the summary rectangle (if any).
std::vector<Rect> textRects(const Block& block);
// Width of a one-line text in the comment font at `textSize`.
double textWidth(std::string_view text);

}  // namespace Geo

}  // namespace gatterbau
