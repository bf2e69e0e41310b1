#include "export/csv.hpp"

namespace Exporter {

QByteArray csv(const gatterbau::Diagram&) { return {}; }
std::string paramText(const gatterbau::Block&) { return {}; }

}  // namespace Exporter
