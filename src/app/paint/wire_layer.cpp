#include "paint/wire_layer.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "model/catalog.hpp"
#include "model/format.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"

namespace gatterbau::paint {

namespace {

constexpr double kStubWidth = 1.2;
constexpr double kBubble = 6;
constexpr double kJunction = 6;
constexpr double kHoverRing = 9;
// Half the halo's width, and a pixel for antialiasing and rounding to device pixels.
constexpr double kWireReach = 3 + 1.5;
// The analog label: left edge and middle relative to the route's start.
constexpr double kLabelDx = 4;
constexpr double kLabelDy = -7;

const QFont& labelFont() { return font(Face::mono, 9, QFont::Bold); }
const QFontMetricsF& labelMetrics() { return metrics(Face::mono, 9, QFont::Bold); }

bool analogPin(const std::vector<PinSpec>& pins, std::int64_t index) {
    const PinSpec* pin = safeAt(pins, index);
    return pin != nullptr && pin->type == SignalType::analog;
}

QColor pinColor(const std::vector<PinSpec>& pins, std::size_t index, std::span<const double> values,
                const Colors& c) {
    const bool analog = pins[index].type == SignalType::analog;
    const double* value = safeAt(values, static_cast<std::int64_t>(index));
    if (!analog && value != nullptr && *value > 0) return c.signal;
    return analog ? c.analog : c.ink;
}

// Fills `line` with the points of a route, reusing its storage.
void setPolyline(QPolygonF& line, const std::vector<Point>& points) {
    line.resize(static_cast<qsizetype>(points.size()));
    std::transform(points.begin(), points.end(), line.begin(), [](Point p) { return toQt(p); });
}

QPen roundPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The router's polylines are orthogonal. Thin ones are drawn on raster devices as the rectangles
// of their segments, which the raster engine fills several times faster than it strokes; their
// square corners then stray from round ones by about half a pixel at most. Thick lines, other
// devices (PDF, printing) and slanted segments are stroked with round caps and joins.
class Strokes {
public:
    // `area`: where drawing shows; rectangles are cut to it, a few device pixels beyond it so
    // that antialiasing at the cut never reaches into it.
    explicit Strokes(const QPainter& p, const std::optional<QRectF>& area = std::nullopt)
        : scale_(rasterScale(p).value_or(0)), toDevice_(p.deviceTransform()) {
        if (area && scale_ > 0) {
            const double margin = kCutMargin / scale_;
            cut_ = area->adjusted(-margin, -margin, margin, margin);
            deviceCut_ = toDevice_.mapRect(*cut_).toAlignedRect();
        }
    }

    // Fills device pixel rectangles (from `addTranslucent`) with the painter's brush, without
    // antialiasing.
    void fillPixels(QPainter& p, const std::vector<QRect>& pixels) const {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        // A world transform under which the painter's coordinates are the device's pixels.
        p.setWorldTransform(toDevice_.inverted() * p.worldTransform());
        p.drawRects(pixels.data(), static_cast<int>(pixels.size()));
        p.restore();
    }

    // Whether a rectangle is drawn at all, and cut to the area.
    bool cut(QRectF& r) const {
        if (!cut_) return true;
        r = r & *cut_;
        return !r.isEmpty();
    }

    // `caps` false ends the line flat at its end points (pin stubs).
    void draw(QPainter& p, const QPolygonF& line, const QColor& colour, double width, bool caps = true) {
        if (!(width * scale_ <= kMaxRectWidth) || !orthogonal(line)) {
            QPen pen = roundPen(colour, width);
            if (!caps) pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line);
            return;
        }
        const double half = width / 2;
        rects_.clear();
        for (qsizetype i = 1; i < line.size(); ++i) {
            QRectF r = QRectF(line[i - 1], line[i]).normalized().adjusted(-half, -half, half, half);
            if (!caps) {
                if (line[i - 1].y() == line[i].y())
                    r.adjust(half, 0, -half, 0);
                else
                    r.adjust(0, half, 0, -half);
            }
            if (cut(r)) rects_.push_back(r);
        }
        if (rects_.empty()) return;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (colour.alpha() == 255) {
            p.drawRects(rects_.data(), static_cast<int>(rects_.size()));
            return;
        }
        // Overlapping corners of a translucent line must not blend twice: one filled outline.
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        for (const QRectF& r : rects_) outline.addRect(r);
        p.drawPath(outline);
    }

    // A translucent wide line (the glow of a lit wire). On raster devices an orthogonal line
    // becomes rectangles of device pixels that do not overlap, each corner square belonging to
    // one segment only, added to `pixels` for one fill of all glows (`fillPixels`): a fraction of
    // the cost of stroking each line or filling one outline path. Their square corners stand in
    // for round ones, which at glow strength don't show. Other lines are stroked at once.
    void addTranslucent(QPainter& p, std::vector<QRect>& pixels, const QPolygonF& line, const QColor& colour,
                        double width) {
        if (scale_ == 0 || !orthogonal(line)) {
            draw(p, line, colour, width);
            return;
        }
        // Filled without antialiasing, so its edges are whole device pixels: the same number on
        // both sides of the line.
        const double half = std::ceil(width * scale_ / 2) / scale_;
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1];
            const QPointF b = line[i];
            if (a == b) continue;
            // Unit step along the segment, so the start square can be left to the previous one.
            const QPointF along = a.x() == b.x() ? QPointF(0, b.y() > a.y() ? 1 : -1) : QPointF(b.x() > a.x() ? 1 : -1, 0);
            const QPointF from = i == 1 ? a - along * half : a + along * half;
            const QPointF to = b + along * half;
            QRectF r = QRectF(from, to).normalized();
            if (a.x() == b.x())
                r.adjust(-half, 0, half, 0);
            else
                r.adjust(0, -half, 0, half);
            if (r.isEmpty()) continue;
            // The pixels whose centres the rectangle holds, as an aliased fill covers them, found
            // before it is cut or split: any part of a repaint then fills what the whole would.
            const QRectF d = toDevice_.mapRect(r);
            const auto edge = [](double v) {
                return static_cast<int>(truncClamped(std::ceil(v - 0.5), -kFarPixels, kFarPixels));
            };
            QRect whole(QPoint(edge(d.left()), edge(d.top())), QPoint(edge(d.right()) - 1, edge(d.bottom()) - 1));
            if (deviceCut_) whole &= *deviceCut_;
            if (whole.isEmpty()) continue;
            // Qt's raster engine fills a translucent rectangle row by row and hands more than
            // 95 rows at once to its thread pool, whose wake-ups cost more than the fill: tall
            // ones go in strips.
            while (whole.height() > kMaxStripRows) {
                pixels.emplace_back(whole.left(), whole.top(), whole.width(), kMaxStripRows);
                whole.setTop(whole.top() + kMaxStripRows);
            }
            pixels.push_back(whole);
        }
    }

private:
    static constexpr double kMaxRectWidth = 3;  // device pixels
    static constexpr double kCutMargin = 3;     // device pixels
    static constexpr int kMaxStripRows = 64;    // device pixels
    static constexpr int kFarPixels = 1 << 28;  // beyond any device

    static bool orthogonal(const QPolygonF& line) {
        for (qsizetype i = 1; i < line.size(); ++i)
            if (line[i - 1].x() != line[i].x() && line[i - 1].y() != line[i].y()) return false;
        return true;
    }

    double scale_ = 0;  // 0: always stroke
    QTransform toDevice_;
    std::optional<QRectF> cut_;
    std::optional<QRect> deviceCut_;
    std::vector<QRectF> rects_;
};

// How far a drag moves the block: the drag offset for a selected block, else nothing.
QPointF dragShift(const WireScene& s, const Uuid& id) {
    const bool moved = s.selection != nullptr && s.selection->contains(id);
    return moved ? QPointF(s.dragOffset.width, s.dragOffset.height) : QPointF();
}

// The blocks by id, the first of a repeated id winning, each with the shift of a drag.
struct Placed {
    const Block* block;
    QPointF shift;
};

std::unordered_map<Uuid, Placed> placeBlocks(const WireScene& s) {
    std::unordered_map<Uuid, Placed> placed;
    placed.reserve(s.diagram.blocks.size());
    for (const Block& b : s.diagram.blocks) placed.try_emplace(b.id, Placed{&b, dragShift(s, b.id)});
    return placed;
}

QPointF anchor(const Placed& placed, const PinRef& pin, bool output) {
    const Point a = output ? Geo::outputPoint(*placed.block, pin.pin) : Geo::inputPoint(*placed.block, pin.pin);
    return toQt(a) + placed.shift;
}

void paintWireStrokes(QPainter& p, const WireScene& s, const std::unordered_map<Uuid, Placed>& placed,
                      Strokes& strokes, const Colors& c) {
    const QColor halo = withAlpha(c.accent, 0.35);
    const QColor idleAnalog = withAlpha(c.analog, 0.75);
    const QColor glow = withAlpha(c.signal, 0.22);

    QPolygonF line;
    // Lit wires: their glows are filled at once, then their lines drawn above them.
    std::vector<QRect> glows;
    std::vector<QPolygonF> lit;
    for (const Wire& wire : s.diagram.wires) {
        const auto source = placed.find(wire.from.block);
        if (source == placed.end()) continue;
        const auto path = s.routes.paths.find(wire.id);
        if (path == s.routes.paths.end() || path->second.size() < 2) continue;
        const bool analog = analogPin(info(source->second.block->kind).outputs, wire.from.pin);
        const double value = s.sim != nullptr ? s.sim->output(wire.from) : 0;
        QString label;
        if (s.sim != nullptr && analog) label = analogLabel(value);
        if (s.area) {
            QRectF reach = wireBounds(path->second);
            if (!label.isEmpty()) reach |= analogLabelRect(path->second.front(), label);
            if (!s.area->intersects(reach)) continue;
        }

        setPolyline(line, path->second);

        if (s.selectedWire == wire.id) strokes.draw(p, line, halo, 6);
        if (s.sim == nullptr) {
            if (analog)
                strokes.draw(p, line, idleAnalog, 1.6);
            else
                strokes.draw(p, line, c.wire, 1.4);
        } else if (analog) {
            strokes.draw(p, line, c.analog, 1.6);
            p.setPen(c.analog);
            drawTextLeft(p, labelFont(), labelMetrics(), line[0].x() + kLabelDx, line[0].y() + kLabelDy, label);
        } else if (value > 0) {
            strokes.addTranslucent(p, glows, line, glow, 5);
            lit.push_back(line);
        } else {
            strokes.draw(p, line, c.wireLow, 1.4);
        }
    }
    if (lit.empty()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    strokes.fillPixels(p, glows);
    for (const QPolygonF& litLine : lit) strokes.draw(p, litLine, c.signal, 2);
}

void paintHoverRing(QPainter& p, const WireScene& s, const std::unordered_map<Uuid, Placed>& placed,
                    const Colors& c) {
    if (!s.hoverPin) return;
    const auto hovered = placed.find(s.hoverPin->pin.block);
    if (hovered == placed.end()) return;
    const QPointF a = anchor(hovered->second, s.hoverPin->pin, s.hoverPin->output);
    const QRectF ring(a.x() - kHoverRing / 2, a.y() - kHoverRing / 2, kHoverRing, kHoverRing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.accent, 0.25));
    p.drawEllipse(ring);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.accent, 1.5));
    p.drawEllipse(ring);
}

void paintPendingWire(QPainter& p, const WireScene& s, const std::unordered_map<Uuid, Placed>& placed,
                      const Colors& c) {
    if (!s.pendingWire) return;
    const DraftWire& pending = *s.pendingWire;
    QPointF end = pending.end;
    // The band snaps to the pin it would connect: one of the other direction.
    if (s.hoverPin && s.hoverPin->output != pending.fromOutput) {
        const auto target = placed.find(s.hoverPin->pin.block);
        if (target != placed.end()) end = anchor(target->second, s.hoverPin->pin, s.hoverPin->output);
    }
    const Point a{pending.start.x(), pending.start.y()};
    const Point e{end.x(), end.y()};
    const auto points = pending.fromOutput ? Geo::route(a, e, 0) : Geo::route(e, a, 0);
    QPolygonF line;
    setPolyline(line, points);
    QPen pen = roundPen(c.accent, 1.8);
    pen.setDashPattern({6 / 1.8, 3 / 1.8});  // in units of the pen's width
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
}

bool onSegment(Point at, Point a, Point b) {
    constexpr double tolerance = 0.5;
    if (std::abs(a.x - b.x) < tolerance)
        return std::abs(at.x - a.x) < tolerance && std::min(a.y, b.y) - tolerance <= at.y &&
               at.y <= std::max(a.y, b.y) + tolerance;
    if (std::abs(a.y - b.y) < tolerance)
        return std::abs(at.y - a.y) < tolerance && std::min(a.x, b.x) - tolerance <= at.x &&
               at.x <= std::max(a.x, b.x) + tolerance;
    return false;
}

// A negation bubble: a circle outline of diameter 6.
void bubble(QPainter& p, QPointF centre, const QColor& colour) {
    p.setPen(QPen(colour, kStubWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, kBubble / 2, kBubble / 2);
}

// Whether the kind draws a negation bubble on its output.
bool negatesOutput(BlockKind kind) {
    return kind == BlockKind::nand || kind == BlockKind::nandEdge || kind == BlockKind::nor ||
           kind == BlockKind::not_;
}

void drawStubs(QPainter& p, Strokes& strokes, const Block& block, QPointF shift, std::span<const double> inputs,
               std::span<const double> outputs, const Colors& c) {
    const KindInfo& row = info(block.kind);
    const Rect f = Geo::frame(block);
    const double left = f.minX() + shift.x();
    const double right = f.maxX() + shift.x();
    for (std::size_t i = 0; i < row.inputs.size(); ++i) {
        const QPointF a = toQt(Geo::inputPoint(block, static_cast<std::int64_t>(i))) + shift;
        const QColor colour = pinColor(row.inputs, i, inputs, c);
        if (block.negated.contains(static_cast<std::int64_t>(i))) {
            strokes.draw(p, QPolygonF{a, QPointF(left - kBubble, a.y())}, colour, kStubWidth, false);
            bubble(p, QPointF(left - kBubble / 2, a.y()), colour);
        } else {
            strokes.draw(p, QPolygonF{a, QPointF(left, a.y())}, colour, kStubWidth, false);
        }
    }
    const bool negated = negatesOutput(block.kind);
    for (std::size_t j = 0; j < row.outputs.size(); ++j) {
        const QPointF a = toQt(Geo::outputPoint(block, static_cast<std::int64_t>(j))) + shift;
        const QColor colour = pinColor(row.outputs, j, outputs, c);
        if (negated) {
            strokes.draw(p, QPolygonF{QPointF(right + kBubble, a.y()), a}, colour, kStubWidth, false);
            bubble(p, QPointF(right + kBubble / 2, a.y()), colour);
        } else {
            strokes.draw(p, QPolygonF{QPointF(right, a.y()), a}, colour, kStubWidth, false);
        }
    }
}

}  // namespace

void paintPinStubs(QPainter& p, const Block& block, QPointF shift, std::span<const double> inputs,
                   std::span<const double> outputs, const Colors& c) {
    Strokes strokes(p);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    drawStubs(p, strokes, block, shift, inputs, outputs, c);
    p.restore();
}

QColor junctionColor(Point at, const Diagram& diagram, const Router::Result& routes, const Simulator* sim,
                     const Colors& c) {
    for (const Wire& wire : diagram.wires) {
        const auto path = routes.paths.find(wire.id);
        if (path == routes.paths.end()) continue;
        const auto& points = path->second;
        bool through = false;
        for (std::size_t i = 1; i < points.size() && !through; ++i) through = onSegment(at, points[i - 1], points[i]);
        if (!through) continue;
        // The source as stored, not shifted by a drag.
        const Block* source = diagram.block(wire.from.block);
        if (source == nullptr) return c.wire;
        if (analogPin(info(source->kind).outputs, wire.from.pin)) return c.analog;
        if (sim != nullptr) return sim->output(wire.from) > 0 ? c.signal : c.wireLow;
        return c.wire;
    }
    return c.wire;
}

void paintWires(QPainter& p, const WireScene& s, const Colors& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto placed = placeBlocks(s);
    Strokes strokes(p, s.area);

    paintWireStrokes(p, s, placed, strokes, c);

    p.setPen(Qt::NoPen);
    for (const Point& j : s.routes.junctions) {
        if (s.area && !s.area->intersects(QRectF(j.x - kJunction, j.y - kJunction, 2 * kJunction, 2 * kJunction)))
            continue;
        p.setBrush(junctionColor(j, s.diagram, s.routes, s.sim, c));
        p.drawEllipse(QPointF(j.x, j.y), kJunction / 2, kJunction / 2);
    }

    // Stubs and bubbles reach a stub plus a bubble beyond the frame.
    constexpr double stubReach = Geo::stub + kBubble + 2;
    for (const Block& block : s.diagram.blocks) {
        const QPointF shift = dragShift(s, block.id);
        if (s.area &&
            !s.area->intersects(toQt(Geo::frame(block)).translated(shift).adjusted(-stubReach, -stubReach, stubReach, stubReach)))
            continue;
        if (s.sim != nullptr)
            drawStubs(p, strokes, block, shift, s.sim->ins(block.id), s.sim->outs(block.id), c);
        else
            drawStubs(p, strokes, block, shift, {}, {}, c);
    }

    paintHoverRing(p, s, placed, c);
    paintPendingWire(p, s, placed, c);
    p.restore();
}

QRectF wireBounds(const std::vector<Point>& route) {
    if (route.empty()) return {};
    double left = route.front().x, right = left, top = route.front().y, bottom = top;
    for (const Point& point : route) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    return QRectF(left, top, right - left, bottom - top).adjusted(-kWireReach, -kWireReach, kWireReach, kWireReach);
}

QRectF analogLabelRect(Point start, const QString& text) {
    const QFontMetricsF& fm = labelMetrics();
    const double midY = start.y + kLabelDy;
    return {start.x + kLabelDx - 2, midY - fm.height() / 2 - 2, fm.horizontalAdvance(text) + 4, fm.height() + 4};
}

QString analogLabel(double value) { return QString::fromStdString(Format::num(value, 0)); }

}  // namespace gatterbau::paint
