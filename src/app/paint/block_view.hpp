#pragma once
// One block as the canvas, the inspector, the library's drag preview and the exports draw it: a
// terminal as a tag, every other block as a rounded box with its pin names and pictogram, with
// the caption above and the parameter summary or live value below. Pins and wires are the wire
// layer's.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

#include "model/document.hpp"
#include "paint/paint_style.hpp"

class QPainter;

namespace gatterbau::paint {

// What a caller tells the block view besides the block.
struct BlockViewFlags {
    bool selected = false;              // accent outline, stronger shadow, enlarged
    bool outputOn = false;              // the simulated output counts as on
    std::optional<std::string> live;    // shown instead of the summary while simulating
    bool simulating = false;            // signal colours and live text only while true
    bool chrome = false;                // caption above and footer below the block
};

// How much a selected block is enlarged, about the centre of its frame.
inline constexpr double kSelectedScale = 1.035;

// Draws the block with the top-left corner of its frame at `topLeft`. With an `area` (in the
// painter's coordinates), figure, caption and footer that miss it are left out.
void paintBlock(QPainter& painter, const Block& block, const BlockViewFlags& flags, QPointF topLeft,
                const Colors& colors, const std::optional<QRectF>& area = std::nullopt);

// Where the text under the block lies, in the painter's coordinates of `paintBlock`: the live
// text while simulating, else the parameter summary; none without either or without chrome. A
// simulating canvas repaints this much when the text changes.
std::optional<QRectF> footerRect(const Block& block, const BlockViewFlags& flags, QPointF topLeft);

// The outline of a terminal: an arrow point on the right, or a notch in the left side.
QPainterPath tagPath(const QRectF& rect, bool pointRight);

// The pixel size of a terminal's label before it shrinks to fit: 11 up to 4 characters, else 9.
int terminalLabelSize(std::string_view label);

}  // namespace gatterbau::paint
