#include "panels/clock_editor.hpp"
