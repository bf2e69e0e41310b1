#include "theme/theme.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QThread>

namespace gatterbau {

namespace {
// Depth of the light scopes open on this thread; per thread, so an export on a worker never
// changes what the windows draw.
thread_local int lightScopeDepth = 0;
}  // namespace

QColor rgbColor(std::uint32_t value) {
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                           static_cast<int>(value & 0xFF));
}

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QColor DynColor::in(Appearance appearance) const {
    return rgbColor(appearance == Appearance::dark ? dark : light);
}

QColor DynColor::operator()() const { return in(Theme::current()); }

Appearance Theme::appearanceOf(const QColor& windowColour) {
    // HSL lightness below the middle grey reads as a dark scheme.
    return windowColour.lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance Theme::current() {
    if (lightScopeDepth > 0) return Appearance::light;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || qobject_cast<const QGuiApplication*>(app) == nullptr) return Appearance::light;
    if (QThread::currentThread() != app->thread()) return Appearance::light;
    return appearanceOf(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
}

void Theme::useIconsForAppearance() {
    // The palette's, not current(): an export's light scope must not change the windows' icons.
    if (qobject_cast<const QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    const Appearance appearance = appearanceOf(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    const QString wanted = appearance == Appearance::dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    if (QIcon::fallbackThemeName() == wanted) return;
    QIcon::setFallbackThemeName(wanted);
    // Qt keeps what it found under the old name until its icon themes are read afresh; setting
    // the search paths again is what makes it look again.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
}

Theme::LightScope::LightScope() { ++lightScopeDepth; }
Theme::LightScope::~LightScope() { --lightScopeDepth; }

}  // namespace gatterbau
