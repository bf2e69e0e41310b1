#pragma once
// The named colours of every view, light and dark.
//
// A view names a colour (`Theme::signal()`) and never looks at the appearance itself: the colour
// is resolved when it is drawn, so an open window follows a switch of the system appearance on
// its next repaint.

#include <QColor>

#include <cstdint>

namespace gatterbau {

enum class Appearance : std::uint8_t { light, dark };

// One named colour: a dark and a light 0xRRGGBB value.
struct DynColor {
    std::uint32_t dark = 0;
    std::uint32_t light = 0;

    // The value for the given appearance, opaque sRGB.
    QColor in(Appearance appearance) const;
    // The value for the current appearance (Theme::current()).
    QColor operator()() const;
    operator QColor() const { return (*this)(); }

    bool operator==(const DynColor&) const = default;
};

// 0xRRGGBB as an opaque sRGB colour.
QColor rgbColor(std::uint32_t value);

// colour with its alpha multiplied by opacity.
QColor withAlpha(QColor colour, double opacity);

class Theme {
public:
    Theme() = delete;

    // A colour that follows the appearance; the dark value comes first, as in the table below.
    static constexpr DynColor dyn(std::uint32_t dark, std::uint32_t light) { return {dark, light}; }

    static constexpr DynColor paper{0x14171C, 0xF5F2EA};
    static constexpr DynColor dot{0x2C333D, 0xCDC6B5};
    static constexpr DynColor majorLine{0x1C2128, 0xE6E0D2};
    static constexpr DynColor body{0x1F242B, 0xFFFFFF};
    static constexpr DynColor bodyTop{0x262C35, 0xFFFFFF};
    static constexpr DynColor ink{0xD9DEE6, 0x23272E};
    static constexpr DynColor inkSoft{0x8D97A5, 0x6B6F76};
    static constexpr DynColor wire{0x7D8798, 0x41464E};
    static constexpr DynColor wireLow{0x5E8FD6, 0x3B6DB3};
    static constexpr DynColor signal{0xFF5B4F, 0xE0362C};
    static constexpr DynColor analog{0x3CCFBE, 0x0B8A7D};
    static constexpr DynColor lampOn{0xFFC247, 0xFFB020};
    static constexpr DynColor connectorIn{0x1E2A38, 0xE8EEF6};
    static constexpr DynColor connectorOut{0x352719, 0xF6EDE4};

    // The appearance colours resolve to now. Light inside a LightScope on this thread; otherwise
    // dark when the application palette's window colour is dark. Off the GUI thread, or without
    // an application object, light: only exports draw there, and exports draw light.
    static Appearance current();

    // The appearance a palette stands for: dark when its window colour is dark.
    static Appearance appearanceOf(const QColor& windowColour);

    // Makes the fallback icon set the one for the application palette: Breeze, or Breeze Dark
    // on a dark one. Icons already made load from the new set when next drawn.
    static void useIconsForAppearance();

    // Forces the light appearance on this thread while it lives (PNG, PDF and printing).
    // Scopes nest.
    class LightScope {
    public:
        LightScope();
        ~LightScope();
        LightScope(const LightScope&) = delete;
        LightScope& operator=(const LightScope&) = delete;
    };
};

}  // namespace gatterbau
