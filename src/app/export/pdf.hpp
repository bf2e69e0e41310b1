#pragma once
// The printable document: diagram page, parameter list and terminal list.

#include <QByteArray>
#include <string>

#include "model/document.hpp"

namespace Exporter {

// Empty bytes when no PDF could be made.
QByteArray pdf(const gatterbau::Diagram& diagram, const std::string& name);

}  // namespace Exporter
