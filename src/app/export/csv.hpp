#pragma once
// The parameter list as a spreadsheet file, and the one-line parameter text it shares with the PDF.

#include <QByteArray>
#include <string>

#include "model/document.hpp"

namespace Exporter {

QByteArray csv(const gatterbau::Diagram& diagram);
std::string paramText(const gatterbau::Block& block);

}  // namespace Exporter
