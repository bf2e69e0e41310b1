#pragma once
// The one-line summary of the main parameters, drawn under a function block.

#include <optional>
#include <string>

#include "model/document.hpp"

namespace gatterbau::ParamSummary {

// The summary of a block, or none for kinds that have no summary.
std::optional<std::string> short_(const Block& block);
// A date stored as YYYYMMDD, as "DD.MM.YY".
std::string date(double value);

}  // namespace gatterbau::ParamSummary
