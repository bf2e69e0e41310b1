#include "export/pdf.hpp"

namespace Exporter {

QByteArray pdf(const gatterbau::Diagram&, const std::string&) { return {}; }

}  // namespace Exporter
