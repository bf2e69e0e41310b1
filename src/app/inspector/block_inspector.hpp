#pragma once

namespace gatterbau {}  // namespace gatterbau
