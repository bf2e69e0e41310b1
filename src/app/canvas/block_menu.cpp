#include "canvas/block_menu.hpp"
