#pragma once
// Waiting for a shown widget's window, offscreen as on a screen.

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace gatterbau::bench {

// Repaints reach a widget only once its window is exposed; then the events its showing queued.
inline void waitUntilExposed(QWidget& widget) {
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed()) QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace gatterbau::bench
