#include "shell/save_flows.hpp"

namespace Exporter {

void exportPDF(const gatterbau::Diagram&, const std::string&, gatterbau::Dialogs&, QWidget*) {}
void exportCSV(const gatterbau::Diagram&, const std::string&, gatterbau::Dialogs&, QWidget*) {}
void exportLSC(const gatterbau::Diagram&, const std::string&, gatterbau::Dialogs&, QWidget*) {}
void exportPNG(const gatterbau::Diagram&, const std::string&, gatterbau::Dialogs&, QWidget*) {}
void print(const gatterbau::Diagram&, const std::string&, gatterbau::Dialogs&, QWidget*) {}
bool printPages(QPrinter&, const gatterbau::Diagram&, const std::string&) { return false; }
QString lscWarningText(const std::vector<std::string>&) { return {}; }

}  // namespace Exporter
