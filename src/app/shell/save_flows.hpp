#pragma once
// Carrying an export from a window to a file or to the printer: the bytes are made first, then
// the user chooses where they go. Main thread; every question goes through Dialogs.

#include <string>
#include <vector>

#include <QString>

#include "model/document.hpp"

class QPrinter;
class QWidget;

namespace gatterbau {
class Dialogs;
}

namespace Exporter {

// Save flows: PDF ("<name>.pdf"), CSV ("<name> Parameterliste.csv"), .lsc ("<name>.lsc", after
// the warnings alert) and the PNG picture at scale 3 ("<name>.png"; a beep and no dialog when no
// picture can be made). A failed write shows an error and leaves an existing file as it was.
void exportPDF(const gatterbau::Diagram& diagram, const std::string& name, gatterbau::Dialogs& dialogs,
               QWidget* parent);
void exportCSV(const gatterbau::Diagram& diagram, const std::string& name, gatterbau::Dialogs& dialogs,
               QWidget* parent);
void exportLSC(const gatterbau::Diagram& diagram, const std::string& name, gatterbau::Dialogs& dialogs,
               QWidget* parent);
void exportPNG(const gatterbau::Diagram& diagram, const std::string& name, gatterbau::Dialogs& dialogs,
               QWidget* parent);

// Prints the PDF document's pages after the print dialog: landscape, 18-point margins, each page
// scaled to fit the paper.
void print(const gatterbau::Diagram& diagram, const std::string& name, gatterbau::Dialogs& dialogs,
           QWidget* parent);
// The printing itself on a printer the dialog has set up; false when nothing was printed.
bool printPages(QPrinter& printer, const gatterbau::Diagram& diagram, const std::string& name);

// The informative text of the .lsc warnings alert: the first twelve warnings, then
// "… und <n> weitere".
QString lscWarningText(const std::vector<std::string>& warnungen);

}  // namespace Exporter
