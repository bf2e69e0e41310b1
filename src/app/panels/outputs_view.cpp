#include "panels/outputs_view.hpp"
