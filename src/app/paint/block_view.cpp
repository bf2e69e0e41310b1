#include "paint/block_view.hpp"
