#pragma once
// The editors of single parameter values.

namespace gatterbau {}  // namespace gatterbau
