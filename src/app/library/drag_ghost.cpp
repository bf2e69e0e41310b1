#include "library/drag_ghost.hpp"
