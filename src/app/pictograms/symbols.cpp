// Symbol images: our own SVGs, coloured by replacing their colour placeholder, so they look the
// same on every machine and stay vectors in PDF.
#include "pictograms/glyph_parts.hpp"
#include "pictograms/pictograms.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

// The resources of a static library are registered by hand; outside any namespace.
static void registerPictogramResources() { Q_INIT_RESOURCE(pictograms); }

namespace gatterbau {

namespace {

constexpr const char* kPlaceholder = "currentColor";

// The SVG sources by name, read once from the resources.
const std::map<QString, QByteArray>& sources() {
    static const std::map<QString, QByteArray> all = [] {
        registerPictogramResources();
        std::map<QString, QByteArray> read;
        for (const QString& name : symbolNames()) {
            QFile file(symbolResource(name));
            if (file.open(QIODevice::ReadOnly)) read.emplace(name, file.readAll());
        }
        return read;
    }();
    return all;
}

// Renderers per thread, by name and colour: a canvas draws the same few over and over.
QSvgRenderer* renderer(const QString& name, const QColor& opaque) {
    thread_local std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> cache;
    const QString key = name + opaque.name(QColor::HexRgb);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    const QByteArray svg = glyph::symbolSvg(name, opaque);
    if (svg.isEmpty()) return nullptr;
    if (cache.size() >= 64) cache.clear();
    auto made = std::make_unique<QSvgRenderer>(svg);
    if (!made->isValid()) return nullptr;
    return cache.emplace(key, std::move(made)).first->second.get();
}

}  // namespace

const std::vector<QString>& symbolNames() {
    static const std::vector<QString> names{
        "clock",  "calendar",    "sun.horizon", "stopwatch", "clock.arrow.circlepath",
        "text.bubble", "button.horizontal.top.press",
    };
    return names;
}

QString symbolResource(const QString& name) {
    const auto& names = symbolNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return {};
    return QStringLiteral(":/pictograms/") + name + QStringLiteral(".svg");
}

namespace glyph {

QByteArray symbolSvg(const QString& name, const QColor& colour) {
    const auto& all = sources();
    const auto it = all.find(name);
    if (it == all.end()) return {};
    QByteArray svg = it->second;
    return svg.replace(kPlaceholder, colour.name(QColor::HexRgb).toLatin1());
}

void drawSymbol(QPainter& painter, const QRectF& frame, const QString& name, const QColor& colour) {
    const double side = std::min({BlockGlyph::kSymbolSize, frame.width(), frame.height()});
    if (!(side > 0)) return;
    const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    QColor opaque = colour;
    opaque.setAlpha(255);
    QSvgRenderer* svg = renderer(name, opaque);
    if (svg == nullptr) return;
    if (colour.alpha() == 255) {
        svg->render(&painter, square);
        return;
    }
    // A translucent colour goes through one layer, so overlapping strokes do not darken.
    const QTransform device = painter.deviceTransform();
    const double scale = std::clamp(std::sqrt(std::abs(device.determinant())), 1.0, 16.0);
    const int pixels = static_cast<int>(std::ceil(side * scale));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, pixels, pixels));
    }
    painter.save();
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(square, layer);
    painter.restore();
}

}  // namespace glyph

}  // namespace gatterbau
