/*
 * Resolves theme colours into plain values, hands out fonts with their metrics, and helps painters
 * place text and read their scale. A Colors value is a snapshot: a theme change during a drawing
 * doesn't reach it. font() and metrics() read the same per-thread entry, so text is measured with
 * the very font it is drawn in.
 */
#include "paint/paint_style.hpp"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "fonts/bundled_fonts.hpp"

namespace gatterbau::paint {

Colors Colors::resolve(Appearance a) {
    Colors c;
    c.paper = Theme::paper.in(a);
    c.dot = Theme::dot.in(a);
    c.majorLine = Theme::majorLine.in(a);
    c.body = Theme::body.in(a);
    c.bodyTop = Theme::bodyTop.in(a);
    c.ink = Theme::ink.in(a);
    c.inkSoft = Theme::inkSoft.in(a);
    c.wire = Theme::wire.in(a);
    c.wireLow = Theme::wireLow.in(a);
    c.signal = Theme::signal.in(a);
    c.analog = Theme::analog.in(a);
    c.lampOn = Theme::lampOn.in(a);
    c.connectorIn = Theme::connectorIn.in(a);
    c.connectorOut = Theme::connectorOut.in(a);
    // Follows the application's palette, not `a`: resolving light while the application is dark
    // still gives the palette's present highlight.
    c.accent = accentColor();
    c.appearance = a;
    return c;
}

Colors Colors::current() { return resolve(Theme::current()); }

QColor accentColor() {
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no palette.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return QColor(0x30, 0x8C, 0xF7);
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

namespace {

struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
    explicit FontEntry(const QFont& f) : font(f), metrics(f) {}
};

// Painters run on the GUI thread, or on one export thread at a time each with its own table.
FontEntry& entry(Face face, int pixelSize, QFont::Weight weight) {
    // Entries are never erased, so the references handed out stay valid until their thread ends,
    // but no longer.
    thread_local std::map<std::tuple<Face, int, int>, std::unique_ptr<FontEntry>> fonts;
    auto& slot = fonts[{face, pixelSize, static_cast<int>(weight)}];
    if (!slot) {
        QFont f(face == Face::mono ? fonts::monoFamily() : fonts::sansFamily());
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setStyleHint(face == Face::mono ? QFont::Monospace : QFont::SansSerif);
        slot = std::make_unique<FontEntry>(f);
    }
    return *slot;
}

}  // namespace

const QFont& font(Face face, int pixelSize, QFont::Weight weight) { return entry(face, pixelSize, weight).font; }

const QFontMetricsF& metrics(Face face, int pixelSize, QFont::Weight weight) {
    return entry(face, pixelSize, weight).metrics;
}

QString oneLine(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (QChar& c : text) {
        // Replaced one for one, so the length stays the same and "\r\n" becomes two spaces.
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

std::optional<double> rasterScale(const QPainter& p) {
    const QPaintEngine* engine = p.paintEngine();
    // A view transform is not part of worldTransform(), so the scale below would miss it.
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || p.viewTransformEnabled()) return std::nullopt;
    // The world transform leaves out the pixel ratio of a high-density device.
    const QTransform t = p.worldTransform();
    // A zoom of 1.5 on a device of pixel ratio 2 gives 3.
    const double scale = t.m11() * p.device()->devicePixelRatioF();
    // Translation passes; mirroring fails on the sign, and the negated comparison also catches
    // NaN.
    if (t.type() > QTransform::TxScale || t.m22() != t.m11() || !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    return scale;
}

void drawTextLeft(QPainter& painter, const QFont& f, const QFontMetricsF& fm, double left, double midY,
                  const QString& text) {
    painter.setFont(f);
    // With ascent 9, descent 3 and midY 20 the baseline is 23, and the box spans 14 to 26.
    const double baseline = midY + (fm.ascent() - fm.descent()) / 2;
    painter.drawText(QPointF(left, baseline), text);
}

}  // namespace gatterbau::paint
