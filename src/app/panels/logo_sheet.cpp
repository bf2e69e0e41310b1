#include "panels/logo_sheet.hpp"
