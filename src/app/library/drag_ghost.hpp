#pragma once
// The picture of a block dragged out of the library.

namespace gatterbau {}  // namespace gatterbau
