#include "panels/truth_table_sheet.hpp"
