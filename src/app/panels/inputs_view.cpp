#include "panels/inputs_view.hpp"
