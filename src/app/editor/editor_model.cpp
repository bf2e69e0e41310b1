#include "editor/editor_model.hpp"
