#include "inspector/program_inspector.hpp"
