#include "canvas/diagram_canvas.hpp"
