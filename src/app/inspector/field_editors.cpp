#include "inspector/field_editors.hpp"
