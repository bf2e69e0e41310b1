#pragma once
// Paints into an image at a known scale and reads colours back at diagram points.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRectF>

#include <functional>

#include "paint/paint_style.hpp"
#include "support/colour_test.hpp"
#include "theme/theme.hpp"

namespace gatterbau::testing {

// An accent that no theme colour comes near, so a pixel of it can only be the selection's.
inline const QColor kTestAccent(0, 200, 0);

class PaintTest : public ::testing::Test {
    // Declared first so the palette is put back after everything else is gone.
    PaletteGuard palette_;

protected:
    // Pixels per diagram point.
    double scale = 4;

    void SetUp() override {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, kTestAccent);
        QApplication::setPalette(palette);
        colors = paint::Colors::current();
    }

    // Paints the diagram region `area` on the paper colour.
    void render(const QRectF& area, const std::function<void(QPainter&)>& draw) {
        area_ = area;
        image = QImage((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.paper);
        QPainter p(&image);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        draw(p);
    }

    QColor at(double x, double y) const {
        return image.pixelColor(static_cast<int>((x - area_.x()) * scale), static_cast<int>((y - area_.y()) * scale));
    }

    static bool near(const QColor& a, const QColor& b, int tolerance = 24) { return colourNear(a, b, tolerance); }

    // `top` at `opacity` over `under`.
    static QColor blend(const QColor& top, double opacity, const QColor& under) {
        const auto mix = [&](double a, double b) { return static_cast<float>(opacity * a + (1 - opacity) * b); };
        return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                                mix(top.blueF(), under.blueF()));
    }

    // How many pixels of the diagram rectangle are near `colour`.
    int count(const QRectF& rect, const QColor& colour, int tolerance = 24) const {
        int n = 0;
        const QRect pixels = pixelsOf(rect);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (near(image.pixelColor(x, y), colour, tolerance)) ++n;
        return n;
    }
    // How many pixels differ from the paper.
    int inked(const QRectF& rect) const {
        const QRect pixels = pixelsOf(rect);
        return pixels.width() * pixels.height() - count(rect, colors.paper, 3);
    }

    Theme::LightScope light_;
    paint::Colors colors;
    QImage image;

private:
    // The image's pixels under a diagram rectangle.
    QRect pixelsOf(const QRectF& rect) const {
        return QRectF((rect.topLeft() - area_.topLeft()) * scale, rect.size() * scale).toRect() & image.rect();
    }

    QRectF area_;
};

}  // namespace gatterbau::testing
