#pragma once
// The parameter list as a spreadsheet file, and the one-line parameter text it shares with the PDF.

#include <QByteArray>
#include <string>

#include "model/document.hpp"

namespace Exporter {

// UTF-8 with byte-order mark, ";"-separated, every block field quoted, CR LF between lines and
// none after the last; terminals first, then function blocks, each by label. Locale-free.
QByteArray csv(const gatterbau::Diagram& diagram);
// Every parameter of the block's kind as "Label: value", joined with " · "; empty for kinds
// without parameters.
std::string paramText(const gatterbau::Block& block);

}  // namespace Exporter
