#include "canvas/plan_window.hpp"

#include <QApplication>
#include <QMainWindow>

int runEditor(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Gatterbau");
    QMainWindow window;
    window.setWindowTitle("Gatterbau");
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
