#include "panels/truth_table_view.hpp"
