#include "panels/online_model.hpp"
