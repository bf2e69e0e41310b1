#include "canvas/block_placement.hpp"
