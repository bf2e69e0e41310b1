#pragma once
// The zoom steps of the toolbar and the menu: by 1.2 within the canvas's zoom range.

#include <string>

#include "canvas/diagram_canvas.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::zoom {

inline constexpr double step = 1.2;
inline constexpr double minimum = DiagramCanvas::minZoom;
inline constexpr double maximum = DiagramCanvas::maxZoom;

inline double in(double zoom) { return zoom * step < maximum ? zoom * step : maximum; }
inline double out(double zoom) { return zoom / step > minimum ? zoom / step : minimum; }

// "144 %": the zoom in percent, rounded half away from zero.
inline std::string percentText(double zoom) {
    return numberText(roundClamped(zoom * 100, 0, 100000, 100)) + " %";
}

}  // namespace gatterbau::zoom
