#include "panels/online_panel.hpp"
