#include "paint/wire_layer.hpp"

#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <unordered_map>

#include "model/catalog.hpp"
#include "model/format.hpp"
#include "util/safe_at.hpp"

namespace gatterbau::paint {

namespace {

constexpr double kStubWidth = 1.2;
constexpr double kBubble = 6;
constexpr double kJunction = 6;
constexpr double kHoverRing = 9;

QPointF qt(Point p) { return {p.x, p.y}; }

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

QPen roundPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The blocks by id, the first of a repeated id winning, each with the shift of a drag.
struct Placed {
    const Block* block;
    QPointF shift;
};

std::unordered_map<Uuid, Placed> placeBlocks(const WireScene& s) {
    std::unordered_map<Uuid, Placed> placed;
    placed.reserve(s.diagram.blocks.size());
    const QPointF drag(s.dragOffset.width, s.dragOffset.height);
    for (const Block& b : s.diagram.blocks) {
        const bool moved = s.selection != nullptr && s.selection->contains(b.id);
        placed.try_emplace(b.id, Placed{&b, moved ? drag : QPointF()});
    }
    return placed;
}

QPointF anchor(const Placed& placed, const PinRef& pin, bool output) {
    const Point a = output ? Geo::outputPoint(*placed.block, pin.pin) : Geo::inputPoint(*placed.block, pin.pin);
    return qt(a) + placed.shift;
}

void paintWireStrokes(QPainter& p, const WireScene& s, const std::unordered_map<Uuid, Placed>& placed,
                      const Colors& c) {
    const QPen halo = roundPen(withAlpha(c.accent, 0.35), 6);
    const QPen idleDigital = roundPen(c.wire, 1.4);
    const QPen idleAnalog = roundPen(withAlpha(c.analog, 0.75), 1.6);
    const QPen liveAnalog = roundPen(c.analog, 1.6);
    const QPen glow = roundPen(withAlpha(c.signal, 0.22), 5);
    const QPen high = roundPen(c.signal, 2);
    const QPen low = roundPen(c.wireLow, 1.4);
    const QFont& labelFont = font(Face::mono, 9, QFont::Bold);
    const QFontMetricsF& labelMetrics = metrics(Face::mono, 9, QFont::Bold);

    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    for (const Wire& wire : s.diagram.wires) {
        const auto source = placed.find(wire.from.block);
        if (source == placed.end()) continue;
        const auto path = s.routes.paths.find(wire.id);
        if (path == s.routes.paths.end() || path->second.size() < 2) continue;
        const bool analog = analogPin(info(source->second.block->kind).outputs, wire.from.pin);
        const double value = s.sim != nullptr ? s.sim->output(wire.from) : 0;

        line.resize(static_cast<qsizetype>(path->second.size()));
        for (std::size_t i = 0; i < path->second.size(); ++i) line[static_cast<qsizetype>(i)] = qt(path->second[i]);

        if (s.selectedWire == wire.id) {
            p.setPen(halo);
            p.drawPolyline(line);
        }
        if (s.sim == nullptr) {
            p.setPen(analog ? idleAnalog : idleDigital);
            p.drawPolyline(line);
        } else if (analog) {
            p.setPen(liveAnalog);
            p.drawPolyline(line);
            const QString text = QString::fromStdString(Format::num(value, 0));
            drawTextLeft(p, labelFont, labelMetrics, line[0].x() + 4, line[0].y() - 7, text);
        } else if (value > 0) {
            p.setPen(glow);
            p.drawPolyline(line);
            p.setPen(high);
            p.drawPolyline(line);
        } else {
            p.setPen(low);
            p.drawPolyline(line);
        }
    }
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
    const PendingWire& pending = *s.pendingWire;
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
    for (const Point& point : points) line << qt(point);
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

}  // namespace

bool negatesOutput(BlockKind kind) {
    return kind == BlockKind::nand || kind == BlockKind::nandEdge || kind == BlockKind::nor ||
           kind == BlockKind::not_;
}

void paintPinStubs(QPainter& p, const Block& block, QPointF shift, std::span<const double> inputs,
                   std::span<const double> outputs, const Colors& c) {
    const KindInfo& row = info(block.kind);
    const Rect f = Geo::frame(block);
    const double left = f.minX() + shift.x();
    const double right = f.maxX() + shift.x();
    p.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < row.inputs.size(); ++i) {
        const QPointF a = qt(Geo::inputPoint(block, static_cast<std::int64_t>(i))) + shift;
        p.setPen(QPen(pinColor(row.inputs, i, inputs, c), kStubWidth, Qt::SolidLine, Qt::FlatCap));
        if (block.negated.contains(static_cast<std::int64_t>(i))) {
            p.drawLine(a, QPointF(left - kBubble, a.y()));
            p.drawEllipse(QRectF(left - kBubble, a.y() - kBubble / 2, kBubble, kBubble));
        } else {
            p.drawLine(a, QPointF(left, a.y()));
        }
    }
    const bool bubble = negatesOutput(block.kind);
    for (std::size_t j = 0; j < row.outputs.size(); ++j) {
        const QPointF a = qt(Geo::outputPoint(block, static_cast<std::int64_t>(j))) + shift;
        p.setPen(QPen(pinColor(row.outputs, j, outputs, c), kStubWidth, Qt::SolidLine, Qt::FlatCap));
        if (bubble) {
            p.drawLine(QPointF(right + kBubble, a.y()), a);
            p.drawEllipse(QRectF(right, a.y() - kBubble / 2, kBubble, kBubble));
        } else {
            p.drawLine(QPointF(right, a.y()), a);
        }
    }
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

    paintWireStrokes(p, s, placed, c);

    p.setPen(Qt::NoPen);
    for (const Point& j : s.routes.junctions) {
        p.setBrush(junctionColor(j, s.diagram, s.routes, s.sim, c));
        p.drawEllipse(QPointF(j.x, j.y), kJunction / 2, kJunction / 2);
    }

    for (const Block& block : s.diagram.blocks) {
        const bool moved = s.selection != nullptr && s.selection->contains(block.id);
        const QPointF shift = moved ? QPointF(s.dragOffset.width, s.dragOffset.height) : QPointF();
        if (s.sim != nullptr)
            paintPinStubs(p, block, shift, s.sim->ins(block.id), s.sim->outs(block.id), c);
        else
            paintPinStubs(p, block, shift, {}, {}, c);
    }

    paintHoverRing(p, s, placed, c);
    paintPendingWire(p, s, placed, c);
    p.restore();
}

void paintWires(QPainter& p, const WireScene& s) { paintWires(p, s, Colors::current()); }

void paintWires(QPainter& p, const Diagram& diagram, EditorModel& editor) {
    const Router::Result& routes = editor.routes(diagram);
    const QSizeF drag = editor.dragOffset();
    const WireScene scene{diagram,
                          routes,
                          editor.simCore(),
                          &editor.selection(),
                          Size{drag.width(), drag.height()},
                          editor.selectedWire(),
                          editor.hoverPin(),
                          editor.pendingWire()};
    paintWires(p, scene);
}

}  // namespace gatterbau::paint
