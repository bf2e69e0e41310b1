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

// A dark palette as a desktop's dark scheme gives one (Breeze Dark's main colours).
// Disabled texts stay as Qt derives them from button and window.
inline QPalette darkPalette() {
    QPalette dark(QColor(0x31, 0x36, 0x3B), QColor(0x2A, 0x2E, 0x32));
    dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            dark.setColor(group, role, QColor(0xFC, 0xFC, 0xFC));
        dark.setColor(group, QPalette::PlaceholderText, QColor(0xA1, 0xA9, 0xB1));
        dark.setColor(group, QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    }
    return dark;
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
