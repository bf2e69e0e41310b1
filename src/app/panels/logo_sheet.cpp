#include "panels/logo_sheet.hpp"

namespace gatterbau {

LogoSheet::LogoSheet(Diagram, std::string, Dialogs&, QWidget* parent) : QDialog(parent) {}

void LogoSheet::setDiagram(Diagram) {}

void LogoSheet::setName(std::string) {}

}  // namespace gatterbau
