#pragma once
// Builds the template project LscVorlagen.lsc of the .lsc export from its design
// (docs/lsc-template.md). The result depends on nothing but the catalogue: same bytes every time.

#include "transfer/lsc_datei.hpp"
#include "util/bytes.hpp"

namespace gatterbau::lsc {

Datei vorlagenProjekt();
Bytes vorlagenErzeugen();

}  // namespace gatterbau::lsc
