#pragma once
// "Auf LOGO! übertragen": the three ways onto a real LOGO! 8, with the keypad entry guide as a
// checklist that can be saved as text.

#include <string>

#include <QDialog>

#include "model/document.hpp"

namespace gatterbau {

class Dialogs;

class LogoSheet final : public QDialog {
    Q_OBJECT

public:
    LogoSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent = nullptr);

    // The window's plan or name changed while the sheet is open.
    void setDiagram(Diagram diagram);
    void setName(std::string name);
};

}  // namespace gatterbau
