#include "window/plan_window.hpp"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QSplitter>

#include <iostream>
#include <memory>
#include <utility>

#include "model/document_file.hpp"
#include "model/document_json.hpp"

namespace gatterbau {

PlanWindow::PlanWindow(QWidget* parent) : QMainWindow(parent) { build(); }

PlanWindow::PlanWindow(const std::filesystem::path& file, QWidget* parent)
    : QMainWindow(parent), diagram_(loadDiagram(file)), file_(file) {
    build();
}

void PlanWindow::build() {
    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setChildrenCollapsible(false);
    library_ = new LibraryView(bindingFor(View::library), editor_, columns);
    library_->setMinimumWidth(220);
    library_->setMaximumWidth(340);
    canvas_ = new DiagramCanvas(bindingFor(View::canvas), editor_, columns);
    inspector_ = new InspectorView(bindingFor(View::inspector), editor_, columns);
    inspector_->setMinimumWidth(270);
    inspector_->setMaximumWidth(420);
    inspector_->setVisible(editor_.showInspector());
    connect(canvas_, &DiagramCanvas::libraryDropped, library_, &LibraryView::drop);
    connect(&editor_, &EditorModel::showInspectorChanged, this,
            [this] { inspector_->setVisible(editor_.showInspector()); });
    columns->addWidget(library_);
    columns->addWidget(canvas_);
    columns->addWidget(inspector_);
    columns->setStretchFactor(1, 1);
    columns->setSizes({260, 1380 - 260 - 310, 310});
    setCentralWidget(columns);

    auto* save = new QAction(QStringLiteral("Sichern"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { this->save(); });
    addAction(save);

    auto* simulate = new QAction(QStringLiteral("Simulation starten"), this);
    simulate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(simulate, &QAction::triggered, this, [this] { toggleSimulation(); });
    addAction(simulate);

    resize(1380, 860);
    updateTitle();
}

DiagramBinding PlanWindow::bindingFor(View source) {
    return DiagramBinding{[this]() -> const Diagram& { return diagram_; },
                          [this, source](Diagram d) { setDiagram(std::move(d), source); }};
}

void PlanWindow::setDiagram(Diagram diagram, View source) {
    diagram_ = std::move(diagram);
    setWindowModified(true);
    if (source != View::canvas) canvas_->diagramChanged();
    if (source != View::inspector) inspector_->diagramChanged();
}

void PlanWindow::updateTitle() {
    const QString name = file_ ? QFile::decodeName(file_->filename().c_str()) : QStringLiteral("Unbenannt");
    // Qt shows the modified mark in place of "[*]".
    setWindowTitle(name + QStringLiteral("[*] – Gatterbau"));
}

bool PlanWindow::save() {
    if (!file_) {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Sichern"), QString(),
                                                            QStringLiteral("Gatterbau-Plan (*.gatterbau)"));
        if (chosen.isEmpty()) return false;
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
    // Icons the desktop's own theme lacks (or all of them, without a desktop) come from Breeze.
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    std::unique_ptr<gatterbau::PlanWindow> window;
    if (argc > 1) {
        try {
            window = std::make_unique<gatterbau::PlanWindow>(std::filesystem::path(argv[1]));
        } catch (const gatterbau::DocumentError& error) {
            std::cerr << error.description << '\n';
            return 1;
        }
    } else {
        window = std::make_unique<gatterbau::PlanWindow>();
    }
    window->show();
    return QApplication::exec();
}
