#include "inspector/block_inspector.hpp"
