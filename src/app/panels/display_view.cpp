#include "panels/display_view.hpp"
