#pragma once
// The sheet that computes the truth table of a window's plan in the background and shows it by
// instant and row filter, or the reason there is none; the table can be saved as CSV.

#include <string>

#include <QDialog>

#include "model/document.hpp"

namespace gatterbau {

class Dialogs;

class WahrheitstabelleSheet final : public QDialog {
    Q_OBJECT

public:
    // Starts computing the table of `diagram` when first shown. Closing does not wait for the
    // computation; its late progress and result are dropped.
    WahrheitstabelleSheet(Diagram diagram, std::string name, Dialogs& dialogs, QWidget* parent = nullptr);

    // The window's plan or name changed while the sheet is open: width, subtitle and the
    // suggested file name follow; the table is not computed again.
    void setDiagram(Diagram diagram);
    void setName(std::string name);

    // The sheet's width for a plan: 64 points per distinct digital terminal address plus 109,
    // held in 760...1400.
    static int breite(const Diagram& diagram);
};

}  // namespace gatterbau
