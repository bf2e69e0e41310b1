#pragma once
// The small drawing inside every function block, and the lamp and switch of terminals.
//
// Free painter functions with no widget behind them: the canvas, the library, PNG, PDF and
// printing all draw through them. Every glyph stays inside the frame it is given, except the
// glow of a lit lamp (kLampGlow points around it).

#include "model/catalog.hpp"
#include "theme/theme.hpp"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <variant>
#include <vector>

class QPainter;

namespace gatterbau {

// What a block's pictogram shows. Coordinates of strokes run 0…1 in both directions, y downwards.
class Picto {
public:
    // A two-lane timing diagram; instants are fractions of the width, above 1 means "never".
    struct Waves {
        std::vector<double> inputs;
        std::vector<double> outputs;
    };
    using Polyline = std::vector<QPointF>;
    // A line drawing: dim polylines dashed underneath, bright ones solid on top.
    struct Strokes {
        std::vector<Polyline> bright;
        std::vector<Polyline> dim;
    };
    // A short text, one line, shrunk to fit.
    struct Text {
        QString text;
    };
    // One of our own symbol images, by name (see symbolNames()).
    struct Symbol {
        QString name;
    };

    enum class Case { waves, strokes, text, symbol };

    std::variant<Waves, Strokes, Text, Symbol> value;

    Case kind() const { return static_cast<Case>(value.index()); }
    const Waves* waves() const { return std::get_if<Waves>(&value); }
    const Strokes* strokes() const { return std::get_if<Strokes>(&value); }
    const Text* text() const { return std::get_if<Text>(&value); }
    const Symbol* symbol() const { return std::get_if<Symbol>(&value); }

    // The pictogram of a kind, from a table built once; total over all kinds.
    static const Picto& of(BlockKind kind);
};

// Path builders of the block glyph, shared by its drawing and by tests.
struct BlockGlyph {
    BlockGlyph() = delete;

    // One timing lane: starts low, toggles at each instant t <= 1 (at t * width), ends at width.
    // High is y = top, low y = top + h.
    static QPainterPath wave(const std::vector<double>& instants, double width, double top, double h);
    // One polyline from unit-square points scaled to size.
    static QPainterPath poly(const Picto::Polyline& points, QSizeF size);

    // Point size of the text and symbol pictograms before any shrinking.
    static constexpr double kTextSize = 15;
    // Side of the square a symbol image is drawn in (less when the frame is smaller).
    static constexpr double kSymbolSize = 18;
};

// The pictogram of a kind in the given tint, inside frame (30 x 20 or 30 x 22 in a block).
void drawBlockGlyph(QPainter& painter, const QRectF& frame, BlockKind kind, const QColor& tint);
// Any pictogram; what drawBlockGlyph draws for Picto::of(kind).
void drawPicto(QPainter& painter, const QRectF& frame, const Picto& picto, const QColor& tint);

// How far the glow of a lit lamp reaches beyond its frame.
inline constexpr double kLampGlow = 6;
// The lamp of an output terminal: a ring with a diagonal cross, filled and glowing when on.
// Drawn in a square of side min(width, height) centred in frame.
// Colours of the current appearance, or of the one given (a painter that resolved its own).
void drawLampGlyph(QPainter& painter, const QRectF& frame, bool on);
void drawLampGlyph(QPainter& painter, const QRectF& frame, bool on, Appearance appearance);

// The natural size of the switch glyph.
inline constexpr QSizeF kSwitchGlyphSize{12, 8};
// The switch of an input terminal: two contact stubs and a lever, closed and red when on.
void drawSwitchGlyph(QPainter& painter, const QRectF& frame, bool on);
void drawSwitchGlyph(QPainter& painter, const QRectF& frame, bool on, Appearance appearance);

// The names of the symbol images the pictograms use, each backed by an SVG resource.
const std::vector<QString>& symbolNames();
// The resource path of a symbol's SVG (":/pictograms/<name>.svg"); empty for an unknown name.
QString symbolResource(const QString& name);

}  // namespace gatterbau
