#pragma once
// The trend line chart of a PI controller.

namespace gatterbau {}  // namespace gatterbau
