#include "canvas/gesture_controller.hpp"
