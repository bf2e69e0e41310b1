/*
 * Draws one block in two parts: the figure, which is its body with outline, shadow and symbol, and
 * the optional chrome, which is the caption above and the footer below. paintBlock first tries
 * blitFigure, which copies the figure from a per-thread cache of images; when that declines,
 * paintFigure draws it directly with the same code that fills the cache. Caption and footer are
 * drawn afresh each time, since their text varies from block to block. footerRect repeats
 * paintFooter's choice of text and font, so the two must change together. Coordinates inside the
 * helpers are block coordinates, with the frame's top-left corner at the origin.
 */
#include "paint/block_view.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "model/catalog.hpp"
#include "model/geo.hpp"
#include "model/param_summary.hpp"
#include "pictograms/pictograms.hpp"
#include "util/hashing.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace gatterbau::paint {

namespace {

// Used as it stands as a y coordinate, where 0 is the frame's top edge and y grows downwards, so
// it has to be negative to put the caption above the block.
constexpr double kCaptionTop = Geo::captionOffset;  // the caption's top edge above the block
constexpr double kFooterBelow = Geo::footerOffset;  // the footer's bottom edge below the block
constexpr double kTextLine = Geo::textHeight;
constexpr double kRowSpacing = 4;
constexpr double kLampSize = 12;
constexpr double kOutputGap = 6;  // room left of an output's label, balancing its lamp
// A label shrinks no further than this and is elided instead: 11 pixels become 6.6 at the least, 9
// become 5.4.
constexpr double kMinLabelScale = 0.6;

// A blurred drop shadow: rings of growing width and falling opacity stand in for the blur,
// darkest at the outline; the body covers what lies inside.
void drawShadow(QPainter& p, const QPainterPath& path, double opacity, double radius, QPointF offset) {
    p.save();
    p.translate(offset);
    p.setBrush(Qt::NoBrush);
    // One ring for each two units of radius, and at least one. A radius of 8 gives four rings, 8,
    // 6, 4 and 2 wide, each with a fifth of the opacity. As a pen is centred on the path, the
    // widest reaches 4 beyond the outline, and the rings overlap most close to it.
    const int rings = std::max(1, static_cast<int>(std::ceil(radius / 2)));
    for (int k = rings; k >= 1; --k) {
        const double spread = radius * k / rings;
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity / (rings + 1))), spread,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.restore();
}

QPen outlinePen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Keeps the tag's corners pointed instead of bevelled; the sharpest, beside the notch, measure
    // about 50 degrees.
    pen.setMiterLimit(10);
    return pen;
}

// An output that is on counts only during a simulation. FigureKey stores this result rather than
// the two flags, so a change of outputOn outside a simulation does not call for another image.
bool lit(const BlockViewFlags& f) { return f.outputOn && f.simulating; }

void paintTerminal(QPainter& p, const Block& block, const KindInfo& row, const BlockViewFlags& f, QSizeF s,
                   const Colors& c) {
    const bool hasInputs = !row.inputs.empty();
    const QPainterPath tag = tagPath(QRectF(QPointF(0, 0), s), !hasInputs);
    drawShadow(p, tag, 0.08, 1.5, {0, 1});
    p.setPen(Qt::NoPen);
    p.setBrush(hasInputs ? c.connectorOut : c.connectorIn);
    p.drawPath(tag);
    p.setBrush(Qt::NoBrush);
    p.setPen(f.selected ? outlinePen(c.accent, 2) : outlinePen(withAlpha(c.ink, 0.8), 1.1));
    p.drawPath(tag);

    const bool lamp = block.kind == BlockKind::output || block.kind == BlockKind::netOutput;
    const bool switches = block.kind == BlockKind::input || block.kind == BlockKind::cursorKey ||
                          block.kind == BlockKind::functionKey || block.kind == BlockKind::netInput;
    // Taken off the width before the row is centred, so the contents move left by half of it: 4
    // units away from the arrow point, or 1 in a notched tag.
    const double padding = hasInputs ? 2 : 8;

    const std::string label = block.label();
    const int size = terminalLabelSize(label);
    const QFont& labelFont = font(Face::mono, size, QFont::Bold);
    const QFontMetricsF& fm = metrics(Face::mono, size, QFont::Bold);
    QString text = QString::fromStdString(label);

    // The width the row needs besides the label. With a lamp it is 6 + 4 + 4 + 12 = 26: the
    // balancing gap, a space on either side of the label, and the lamp. The steps of x further
    // down must add up to the same parts, or the row is no longer centred.
    double others = 0;
    if (lamp) others += kOutputGap + kRowSpacing + kRowSpacing + kLampSize;
    if (switches) others += kRowSpacing + kSwitchGlyphSize.width();
    const double room = std::max(0.0, s.width() - padding - others);
    double labelWidth = fm.horizontalAdvance(text);
    double scale = 1;
    if (labelWidth > room && labelWidth > 0) {
        // Shrinks first and elides second. With room for 30, a label of 40 is scaled by 0.75 and
        // fits. A label of 60 would need 0.5, stops at 0.6 and would still take 36, so it is
        // elided to 30 / 0.6 = 50 unscaled units, which are 30 once drawn.
        scale = std::max(kMinLabelScale, room / labelWidth);
        if (labelWidth * scale > room) text = fm.elidedText(text, Qt::ElideRight, room / scale);
        // Measured again because eliding may have changed the text; the centring and the place of
        // the lamp or switch depend on the width as drawn.
        labelWidth = fm.horizontalAdvance(text) * scale;
    }

    const double midY = s.height() / 2;
    double x = (s.width() - padding - others - labelWidth) / 2;
    if (lamp) x += kOutputGap + kRowSpacing;
    p.save();
    // The origin moves to the label's left end on the centre line before scaling, so a shrunken
    // label stays vertically centred and starts at x.
    p.translate(x, midY);
    p.scale(scale, scale);
    p.setPen(lit(f) ? c.signal : c.ink);
    drawTextLeft(p, labelFont, fm, 0, 0, text);
    p.restore();
    x += labelWidth + kRowSpacing;
    if (lamp) drawLampGlyph(p, QRectF(x, midY - kLampSize / 2, kLampSize, kLampSize), lit(f), c.appearance);
    if (switches)
        drawSwitchGlyph(p, QRectF(QPointF(x, midY - kSwitchGlyphSize.height() / 2), kSwitchGlyphSize), lit(f), c.appearance);
}

void paintFunction(QPainter& p, const Block& block, const KindInfo& row, const BlockViewFlags& f, QSizeF s,
                   const Colors& c) {
    const bool basic = row.category == Category::basic;
    const QRectF r(QPointF(0, 0), s);
    QPainterPath body;
    body.addRoundedRect(r, 3, 3);
    if (f.selected)
        drawShadow(p, body, 0.22, 8, {0, 4});
    else
        drawShadow(p, body, 0.10, 2, {0, 1});
    p.setPen(Qt::NoPen);
    if (c.bodyTop == c.body) {
        p.setBrush(c.body);
    } else {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, c.bodyTop);
        gradient.setColorAt(1, c.body);
        p.setBrush(gradient);
    }
    p.drawPath(body);

    // The border lies inside the body, as a stroke inset by half its width.
    const double width = f.selected ? 2 : 1.1;
    p.setBrush(Qt::NoBrush);
    p.setPen(f.selected ? outlinePen(c.accent, width) : outlinePen(withAlpha(c.ink, 0.85), width));
    const double inset = width / 2;
    // The corner radius shrinks with the inset so that the stroke's outer edge follows the body's
    // corner of radius 3: a selected block has width 2, inset 1 and radius 2.
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), 3 - inset, 3 - inset);

    if (!basic && !row.inputs.empty()) {
        const QFont& pinFont = font(Face::mono, 7, QFont::Medium);
        const QFontMetricsF& fm = metrics(Face::mono, 7, QFont::Medium);
        p.setPen(c.inkSoft);
        const double n = static_cast<double>(row.inputs.size());
        // The inputs share a column of slots one pitch high, centred on the block. With three
        // inputs the names sit one pitch above the middle, on it and one pitch below. An input
        // without a name still takes up its slot, so the names after it keep their places.
        const double top = s.height() / 2 - n * Geo::pitch / 2;
        for (std::size_t i = 0; i < row.inputs.size(); ++i) {
            if (row.inputs[i].name.empty()) continue;
            const double midY = top + (static_cast<double>(i) + 0.5) * Geo::pitch;
            drawTextLeft(p, pinFont, fm, 3, midY, QString::fromStdString(row.inputs[i].name));
        }
    }

    const QSizeF glyph(30, basic ? 22 : 20);
    QPointF centre = r.center();
    // Moves the pictogram right to leave space for the pin names at the left edge. Basic blocks
    // show no names and keep it in the centre.
    if (!basic && !row.inputs.empty()) centre.rx() += 7;
    drawBlockGlyph(p, QRectF(centre - QPointF(glyph.width() / 2, glyph.height() / 2), glyph), block.kind,
              lit(f) ? c.signal : c.ink);
}

// A connector already shows its label inside the tag, so its caption is the comment alone, elided
// to the block's width. Other blocks show label and comment, which are not shortened and may run
// past the right edge.
void paintCaption(QPainter& p, const Block& block, const KindInfo& row, QSizeF s, const Colors& c) {
    const double midY = kCaptionTop + kTextLine / 2;
    const QFont& sans = font(Face::sans, 9);
    const QFontMetricsF& sansMetrics = metrics(Face::sans, 9);
    p.setPen(c.inkSoft);
    if (row.isConnector()) {
        if (block.comment.empty()) return;
        const QString text = sansMetrics.elidedText(oneLine(block.comment), Qt::ElideRight, s.width());
        drawTextLeft(p, sans, sansMetrics, 0, midY, text);
        return;
    }
    const QString label = QString::fromStdString(block.label());
    const QFontMetricsF& labelMetrics = metrics(Face::mono, 9, QFont::Bold);
    drawTextLeft(p, font(Face::mono, 9, QFont::Bold), labelMetrics, 0, midY, label);
    if (!block.comment.empty())
        drawTextLeft(p, sans, sansMetrics, labelMetrics.horizontalAdvance(label) + Geo::captionGap, midY,
                     oneLine(block.comment));
}

// Shared by painting, by the area test and by footerRect, so that the reported rectangle stays on
// the line where the text is drawn.
double footerMidY(QSizeF s) { return s.height() + kFooterBelow - kTextLine / 2; }

const QFont& liveFont() { return font(Face::mono, 9, QFont::DemiBold); }
const QFontMetricsF& liveMetrics() { return metrics(Face::mono, 9, QFont::DemiBold); }

void paintFooter(QPainter& p, const Block& block, const BlockViewFlags& f, QSizeF s, const Colors& c) {
    const double midY = footerMidY(s);
    // The live text needs both the value and a running simulation; a block without a live value
    // falls back to its parameter summary even while simulating.
    if (f.live && f.simulating) {
        p.setPen(c.signal);
        drawTextLeft(p, liveFont(), liveMetrics(), 0, midY, oneLine(*f.live));
        return;
    }
    const auto summary = ParamSummary::short_(block);
    if (!summary) return;
    p.setPen(c.inkSoft);
    drawTextLeft(p, font(Face::mono, 9), metrics(Face::mono, 9), 0, midY, oneLine(*summary));
}

// The enlargement of a selected block about the centre of its frame.
QTransform enlargement(const BlockViewFlags& f, QSizeF s) {
    if (!f.selected) return {};
    const QPointF centre(s.width() / 2, s.height() / 2);
    // Qt applies the leftmost factor first: the centre goes to the origin, the scale acts, and the
    // centre goes back. A frame 100 wide then runs from -1.75 to 101.75.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(kSelectedScale, kSelectedScale) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void enlargeWhenSelected(QPainter& p, const BlockViewFlags& f, QSizeF s) {
    // Combined with the painter's present transform, so the painter must already stand at the
    // block's top-left corner; otherwise the block would grow about the wrong point.
    if (f.selected) p.setTransform(enlargement(f, s), true);
}

// The block itself without caption and footer, its frame at the painter's origin.
void paintFigure(QPainter& p, const Block& block, const KindInfo& row, const BlockViewFlags& f, QSizeF s,
                 const Colors& c) {
    enlargeWhenSelected(p, f, s);
    if (row.isConnector())
        paintTerminal(p, block, row, f, s, c);
    else
        paintFunction(p, block, row, f, s, c);
}

// Figures drawn into raster images are kept as pixels: a canvas shows the same few figures
// hundreds of times, and their shadows and outlines are what costs when painting. Only the label
// of a terminal makes two figures of one kind differ.
constexpr double kFigureMargin = 16;  // room for shadows, the lamp's glow and the enlargement
// Above this scale figures are drawn directly, since the size of an image grows with the square of
// the scale.
constexpr double kMaxCachedScale = 4;
constexpr qsizetype kMaxFigureBytes = qsizetype(32) << 20;
constexpr int kPhases = 4;            // sub-pixel positions, per axis

// Whatever changes the pixels that paintFigure produces must be part of this key, or a block would
// be shown with another's image. The size is absent because it follows from the kind. The label
// stays empty for blocks that are not connectors, so those of one kind can share an image.
struct FigureKey {
    BlockKind kind;
    bool selected;
    bool lit;
    int phaseX;
    int phaseY;
    double scale;
    std::size_t colours;
    std::string label;
    bool operator==(const FigureKey&) const = default;
};

struct FigureKeyHash {
    std::size_t operator()(const FigureKey& k) const noexcept {
        std::size_t h = std::hash<std::string>()(k.label);
        hashCombine(h, static_cast<std::size_t>(k.kind));
        hashCombine(h, static_cast<std::size_t>(k.selected) | static_cast<std::size_t>(k.lit) << 1);
        // Gives each pair of phases its own number from 0 to 15: phases 1 and 2 make 1 * 4 + 2 =
        // 6.
        hashCombine(h, static_cast<std::size_t>(k.phaseX * kPhases + k.phaseY));
        hashCombine(h, hashDouble(k.scale));
        hashCombine(h, k.colours);
        return h;
    }
};

// Stands for the palette in the key. A colour that figures begin to use has to be added here, or a
// change of that colour alone would go on showing the old images.
std::size_t figureColours(const Colors& c) {
    std::size_t h = static_cast<std::size_t>(c.appearance);
    for (const QColor* colour : {&c.ink, &c.inkSoft, &c.body, &c.bodyTop, &c.signal, &c.lampOn, &c.connectorIn,
                                 &c.connectorOut, &c.accent})
        hashCombine(h, colour->rgba64());
    return h;
}

// Returns true when the figure is dealt with, which includes the case that it lies out of reach
// and nothing is drawn, and false when the caller has to paint it directly.
bool blitFigure(QPainter& p, const Block& block, const KindInfo& row, const BlockViewFlags& f, QSizeF s,
                QPointF topLeft, const Colors& c) {
    const std::optional<double> raster = rasterScale(p);
    // A finished image can replace the single strokes under SourceOver, where its transparent
    // margin leaves the target as it is; a mode such as Source would write that margin too.
    if (!raster || *raster > kMaxCachedScale || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double scale = *raster;
    const double ratio = p.device()->devicePixelRatioF();
    const QPointF device = p.worldTransform().map(topLeft) * ratio;
    // Far outside any image (or not a number): nothing of it could show.
    const QRectF reach = QRectF(0, 0, p.device()->width() * ratio, p.device()->height() * ratio)
                             .adjusted(-(s.width() + 2 * kFigureMargin) * scale, -(s.height() + 2 * kFigureMargin) * scale, 0, 0);
    if (!reach.contains(device)) return true;
    // Splits a device coordinate into a whole pixel and a quarter. 10.3 gives pixel 10 and phase
    // 1, so it is drawn at 10.25. 10.9 rounds up to phase 4, which is carried over as pixel 11 and
    // phase 0. Taking the floor keeps the phase from going negative: -0.3 gives pixel -1 and phase
    // 3.
    const auto phase = [](double v, int& whole) {
        const double base = std::floor(v);
        int q = static_cast<int>(roundClamped((v - base) * kPhases, 0, kPhases));
        whole = static_cast<int>(truncClamped(base, -1'000'000, 1'000'000));
        if (q == kPhases) {
            ++whole;
            q = 0;
        }
        return q;
    };
    int x = 0;
    int y = 0;
    FigureKey key{block.kind, f.selected, lit(f), phase(device.x(), x), phase(device.y(), y), scale, figureColours(c),
                  row.isConnector() ? block.label() : std::string()};

    // Each thread has its own images and its own byte count, so no lock is needed.
    thread_local std::unordered_map<FigureKey, QImage, FigureKeyHash> figures;
    thread_local qsizetype bytes = 0;
    const int margin = static_cast<int>(std::ceil(kFigureMargin * scale));
    auto found = figures.find(key);
    if (found == figures.end()) {
        // Checked before an image is added, so the total can pass the limit by the last image. The
        // whole cache is then dropped, and figures still in use are drawn again when next asked
        // for.
        if (bytes > kMaxFigureBytes) {
            figures.clear();
            bytes = 0;
        }
        // The extra pixel takes up the shift by the phase, at most 0.75. A figure 60 wide at scale
        // 1.5 has a margin of 24 and an image 90 + 48 + 1 = 139 pixels wide.
        const QSize pixels(static_cast<int>(std::ceil(s.width() * scale)) + 2 * margin + 1,
                           static_cast<int>(std::ceil(s.height() * scale)) + 2 * margin + 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter fp(&image);
        fp.setRenderHint(QPainter::Antialiasing);
        fp.setRenderHint(QPainter::TextAntialiasing);
        fp.translate(margin + double(key.phaseX) / kPhases, margin + double(key.phaseY) / kPhases);
        fp.scale(scale, scale);
        paintFigure(fp, block, row, f, s, c);
        // The painter has to let go of the image before the image is moved into the map.
        fp.end();
        bytes += image.sizeInBytes();
        found = figures.emplace(std::move(key), std::move(image)).first;
    }
    p.save();
    // x and y are already device pixels, so the caller's transform must not act again. Dividing by
    // the ratio undoes the device's own scaling: with a ratio of 2, pixel 69 is addressed as 34.5.
    p.setWorldTransform(QTransform());
    // One image pixel on one device pixel, also where the device has a pixel ratio.
    const QImage& image = found->second;
    p.drawImage(QRectF((x - margin) / ratio, (y - margin) / ratio, image.width() / ratio, image.height() / ratio), image);
    p.restore();
    return true;
}

// The width of a one-line text in the live font. The font is monospaced: plain ASCII is counted
// instead of measured, as a simulating canvas asks for every changed live text in every frame.
double liveTextWidth(const QString& text) {
    const QFontMetricsF& fm = liveMetrics();
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; });
    static const double advance = fm.horizontalAdvance(QLatin1Char('0'));
    // Counting is valid only if the font found really has one width, so a narrow, a wide and a
    // blank character are compared with the digit. The result is kept from the first call; if they
    // differ, texts are measured.
    static const bool fixedPitch = fm.horizontalAdvance(QLatin1Char('M')) == advance &&
                                   fm.horizontalAdvance(QLatin1Char('i')) == advance &&
                                   fm.horizontalAdvance(QLatin1Char(' ')) == advance;
    if (!ascii || !fixedPitch) return fm.horizontalAdvance(text);
    return advance * static_cast<double>(text.size());
}

// The line box of a text line centred on `midY`, two points larger each way for antialiasing and
// overhanging glyphs, `width` long from the left edge.
QRectF textLine(double midY, double height, double width) { return {-2, midY - height / 2 - 2, width + 4, height + 4}; }

// Room for a caption or footer line of any length.
constexpr double kAnyWidth = 1e7;

// Whether `area` meets `local` (block coordinates) placed at `topLeft` and enlarged as drawn.
bool meets(const std::optional<QRectF>& area, const BlockViewFlags& f, QSizeF s, QPointF topLeft, const QRectF& local) {
    // Without an area everything counts as met. The enlargement comes before the shift to topLeft,
    // as it does for the painter, so the test covers the place where the part is drawn.
    return !area || area->intersects(enlargement(f, s).mapRect(local).translated(topLeft));
}

}  // namespace

int terminalLabelSize(std::string_view label) { return characterCount(label) <= 4 ? 11 : 9; }

QPainterPath tagPath(const QRectF& r, bool pointRight) {
    // The depth of the point or notch follows the height: a tag 24 high has one 10 deep.
    const double n = r.height() / 2.4;
    QPainterPath path;
    if (pointRight) {
        path.moveTo(r.left() + 3, r.top());
        path.lineTo(r.right() - n, r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.right() - n, r.bottom());
        path.lineTo(r.left() + 3, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 3);
        path.lineTo(r.left(), r.top() + 3);
        path.quadTo(r.left(), r.top(), r.left() + 3, r.top());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - 3, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + 3);
        path.lineTo(r.right(), r.bottom() - 3);
        path.quadTo(r.right(), r.bottom(), r.right() - 3, r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.lineTo(r.left() + n, r.center().y());
    }
    path.closeSubpath();
    return path;
}

// Returns the rectangle with the enlargement of a selected block included, and nothing when there
// is no text to show.
std::optional<QRectF> footerRect(const Block& block, const BlockViewFlags& f, QPointF topLeft) {
    if (!f.chrome) return std::nullopt;
    const Size size = Geo::size(block.kind);
    const QSizeF s(size.width, size.height);
    QRectF line;
    if (f.live && f.simulating) {
        line = textLine(footerMidY(s), liveMetrics().height(), liveTextWidth(oneLine(*f.live)));
    } else {
        const auto summary = ParamSummary::short_(block);
        if (!summary) return std::nullopt;
        const QFontMetricsF& fm = metrics(Face::mono, 9);
        line = textLine(footerMidY(s), fm.height(), fm.horizontalAdvance(oneLine(*summary)));
    }
    return enlargement(f, s).mapRect(line).translated(topLeft);
}

void paintBlock(QPainter& p, const Block& block, const BlockViewFlags& f, QPointF topLeft, const Colors& c,
                const std::optional<QRectF>& area) {
    const KindInfo& row = info(block.kind);
    const Size size = Geo::size(block.kind);
    const QSizeF s(size.width, size.height);
    const QRectF figure = QRectF(QPointF(0, 0), s).adjusted(-kFigureMargin, -kFigureMargin, kFigureMargin, kFigureMargin);
    // The area is tested first, so a figure outside it is neither drawn nor put into the cache.
    if (meets(area, f, s, topLeft, figure) && !blitFigure(p, block, row, f, s, topLeft, c)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(topLeft);
        paintFigure(p, block, row, f, s, c);
        p.restore();
    }
    if (f.chrome) {
        const double textHeight = std::max(metrics(Face::sans, 9).height(), metrics(Face::mono, 9, QFont::Bold).height());
        // The width is not measured here: the line is taken as a band running far to the right, so
        // a long text is not dropped just because the area begins beyond the block's right edge.
        const bool caption = meets(area, f, s, topLeft, textLine(kCaptionTop + kTextLine / 2, textHeight, kAnyWidth));
        const bool footer = meets(area, f, s, topLeft, textLine(footerMidY(s), textHeight, kAnyWidth));
        if (!caption && !footer) return;
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(topLeft);
        enlargeWhenSelected(p, f, s);
        if (caption) paintCaption(p, block, row, s, c);
        if (footer) paintFooter(p, block, f, s, c);
        p.restore();
    }
}

}  // namespace gatterbau::paint
