#pragma once
// Pixel checks for the desktop program's tests: antialiasing and blending move a channel by a
// few steps, and a test that changes the application palette must not colour the next one.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>

namespace gatterbau::testing {

// Red, green and blue each within `tolerance`; alpha is left to the caller.
inline bool colourNear(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Puts the application palette back as it was when the guard was made.
class PaletteGuard {
public:
    PaletteGuard() = default;
    ~PaletteGuard() { QGuiApplication::setPalette(saved_); }
    PaletteGuard(const PaletteGuard&) = delete;
    PaletteGuard& operator=(const PaletteGuard&) = delete;

private:
    QPalette saved_ = QGuiApplication::palette();
};

}  // namespace gatterbau::testing
