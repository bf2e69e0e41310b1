/*
 * Runs the editor window around one diagram, which the window owns and the canvas reads and
 * replaces through two callbacks. Canvas edits pass through setDiagram, which marks the window
 * modified; a successful save clears the mark. The canvas and the simulation switch share one
 * editor model. runEditor creates the application, then the window, and hands over to Qt's event
 * loop.
 */
#include "canvas/plan_window.hpp"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>

#include <iostream>
#include <memory>
#include <utility>

#include "model/document_file.hpp"
#include "model/document_json.hpp"

namespace gatterbau {

PlanWindow::PlanWindow(QWidget* parent) : QMainWindow(parent) { build(); }

// The file is loaded before build runs, so a DocumentError leaves the constructor before the
// canvas exists; runEditor catches it.
PlanWindow::PlanWindow(const std::filesystem::path& file, QWidget* parent)
    : QMainWindow(parent), diagram_(loadDiagram(file)), file_(file) {
    build();
}

void PlanWindow::build() {
    // The canvas reads the diagram by reference but hands back a whole new one.
    canvas_ = new DiagramCanvas(DiagramBinding{[this]() -> const Diagram& { return diagram_; },
                                               [this](Diagram d) { setDiagram(std::move(d)); }},
                                editor_, this);
    setCentralWidget(canvas_);

    auto* save = new QAction(QStringLiteral("Sichern"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { this->save(); });
    // Adding the action to the window makes its shortcut work without a menu or toolbar.
    addAction(save);

    auto* simulate = new QAction(QStringLiteral("Simulation starten"), this);
    simulate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(simulate, &QAction::triggered, this, [this] { toggleSimulation(); });
    addAction(simulate);

    resize(1200, 800);
    updateTitle();
}

void PlanWindow::setDiagram(Diagram diagram) {
    diagram_ = std::move(diagram);
    setWindowModified(true);
}

void PlanWindow::updateTitle() {
    const QString name = file_ ? QFile::decodeName(file_->filename().c_str()) : QStringLiteral("Unbenannt");
    // Qt shows the modified mark in place of "[*]".
    setWindowTitle(name + QStringLiteral("[*] – Gatterbau"));
}

// Returns true only once the file is written; a dismissed dialog or a DocumentError gives false
// and leaves the modified mark alone.
bool PlanWindow::save() {
    if (!file_) {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Sichern"), QString(),
                                                            QStringLiteral("Gatterbau-Plan (*.gatterbau)"));
        if (chosen.isEmpty()) return false;
        // encodeName turns the name into the bytes the file system uses; updateTitle decodes them
        // again.
        file_ = std::filesystem::path(QFile::encodeName(chosen).toStdString());
    }
    try {
        saveDiagram(diagram_, *file_);
    } catch (const DocumentError& error) {
        QMessageBox::warning(this, QStringLiteral("Sichern fehlgeschlagen"), QString::fromStdString(error.description));
        return false;
    }
    setWindowModified(false);
    updateTitle();
    return true;
}

// The editor's own state decides the direction, so no second flag can drift from it.
void PlanWindow::toggleSimulation() {
    if (editor_.simulating())
        editor_.stopSimulation();
    else
        editor_.startSimulation(diagram_);
}

}  // namespace gatterbau

int runEditor(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Gatterbau");
    // Declared after app, so the window is destroyed before it, as Qt requires of widgets.
    std::unique_ptr<gatterbau::PlanWindow> window;
    if (argc > 1) {
        try {
            window = std::make_unique<gatterbau::PlanWindow>(std::filesystem::path(argv[1]));
        } catch (const gatterbau::DocumentError& error) {
            // No window exists yet, so the message goes to standard error and the program ends
            // with code 1.
            std::cerr << error.description << '\n';
            return 1;
        }
    } else {
        window = std::make_unique<gatterbau::PlanWindow>();
    }
    window->show();
    return QApplication::exec();
}
