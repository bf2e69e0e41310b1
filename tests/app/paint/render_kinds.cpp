// Paints every block kind twice, at rest and as if simulated (inputs on, outputs lit, analog
// values), in a labelled grid, so that anyone can look at all of them at once:
//   gatterbau-render-kinds OUT.png [--dark] [--scale S] [--columns N] [--kinds and,or,...]
// With --wired it paints a small wired plan instead, on the grid: as exported, simulated, and
// with a selected block and wire, a hovered pin and a wire being drawn.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/block_placement.hpp"
#include "fonts/bundled_fonts.hpp"
#include "model/catalog.hpp"
#include "model/document.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/grid.hpp"
#include "paint/paint_style.hpp"
#include "paint/wire_layer.hpp"
#include "router/router.hpp"
#include "sim/simulator.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

using namespace gatterbau;

namespace {

constexpr double kCellWidth = 170;  // one copy of a block with its pins, caption and footer
constexpr double kRowHeight = 150;
constexpr double kMargin = 24;
constexpr double kAnalogIn = 512;
// Differs from kAnalogIn, so that in the picture a forced output can be told from a value that was
// fed in.
constexpr double kAnalogOut = 1234;

// An empty list of kinds stands for all of them; parse() fills it in before it returns, so the
// painting code needs no special case.
struct Options {
    std::string out;
    bool dark = false;
    bool wired = false;
    double scale = 1;
    int columns = 5;  // kinds per row, each with two copies
    std::vector<BlockKind> kinds;
};

// Options may come in any order. One that lacks its value, such as a final --scale, matches no
// branch and is refused like an unknown option. A repeated --scale or --columns replaces the
// earlier value, a repeated --kinds adds to the list, and a second output path is an error.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dark") {
            o.dark = true;
        } else if (arg == "--wired") {
            o.wired = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            const auto scale = parseDouble(argv[++i]);
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too.
            if (!scale || !(*scale > 0 && *scale <= 8)) return std::nullopt;
            o.scale = *scale;
        } else if (arg == "--columns" && i + 1 < argc) {
            const auto columns = parseDouble(argv[++i]);
            if (!columns || !(*columns >= 1 && *columns <= 60)) return std::nullopt;
            // A fraction is cut off, so 2.7 gives 2 columns. The result is at least 1, which
            // cellOrigin() and the row count in main() need because they divide by it.
            o.columns = static_cast<int>(truncClamped(*columns, 1, 60));
        } else if (arg == "--kinds" && i + 1 < argc) {
            std::string_view list = argv[++i];
            // Takes one name per round: "and,or" gives "and" and leaves "or", which has no comma
            // and is taken whole before the list becomes empty. A trailing comma is accepted, and
            // a kind named twice is painted twice.
            while (!list.empty()) {
                const auto comma = list.find(',');
                const auto kind = blockKindFromRaw(list.substr(0, comma));
                if (!kind) return std::nullopt;
                o.kinds.push_back(*kind);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if (o.out.empty() && !arg.starts_with("--")) {
            o.out = arg;
        } else {
            return std::nullopt;
        }
    }
    if (o.out.empty()) return std::nullopt;
    if (o.kinds.empty()) o.kinds.assign(allBlockKinds().begin(), allBlockKinds().end());
    return o;
}

// Top-left corner of the plain copy of the n-th kind's block.
QPointF cellOrigin(std::size_t n, int columns) {
    // Example with 5 columns: n = 7 is column 2 of row 1, so x = 24 + 2 * 340 + 40 = 744 and y =
    // 24 + 150 + 44 = 218. The added 40 and 44 leave room for the pins on the left and for title
    // and caption above.
    const auto per = static_cast<std::size_t>(columns);
    const auto column = static_cast<double>(n % per);
    const auto row = static_cast<double>(n / per);
    return {kMargin + column * 2 * kCellWidth + 40, kMargin + row * kRowHeight + 44};
}

// One block per kind, each with its digital inputs fed by a high level and its analog inputs by
// an analog input at 512, so the simulation shows lit pins and moving values.
struct Plan {
    Diagram diagram;
    std::size_t shown = 0;  // the first `shown` blocks are the kinds to paint
};

// Puts the kinds first, so that a block's index is also its cell number, and the two feeding
// blocks last, far outside the image. main() must stop at `shown` or it would paint those as well.
Plan makePlan(const std::vector<BlockKind>& kinds, int columns) {
    Plan plan;
    Diagram& d = plan.diagram;
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        const QPointF at = cellOrigin(n, columns);
        Block block(kinds[n], at.x(), at.y(), 1);
        block.comment = info(kinds[n]).title;
        if (kinds[n] == BlockKind::and_ || kinds[n] == BlockKind::or_) block.negated = {0};
        d.blocks.push_back(std::move(block));
    }
    plan.shown = d.blocks.size();
    Block high(BlockKind::high, -1000, -1000, 0);
    // Number 8 gives the feeding block the address AI:AI8, which main() sets, and keeps it apart
    // from a shown analog input, which has number 1.
    Block analog(BlockKind::analogInput, -1000, -900, 8);
    for (std::size_t n = 0; n < plan.shown; ++n) {
        const Block& b = d.blocks[n];
        const auto& inputs = info(b.kind).inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const bool isAnalog = inputs[i].type == SignalType::analog;
            // The wires need only the ids of the two sources, so these can join the list after the
            // loop. Adding them inside it could move the blocks while `b` still refers to one.
            d.wires.emplace_back(PinRef(isAnalog ? analog.id : high.id, 0), PinRef(b.id, static_cast<std::int64_t>(i)));
        }
    }
    d.blocks.push_back(std::move(high));
    d.blocks.push_back(std::move(analog));
    return plan;
}

// Judges by the first output alone; a kind without outputs counts as not analog.
bool analogOutput(const KindInfo& row) {
    return !row.outputs.empty() && row.outputs.front().type == SignalType::analog;
}

// What the canvas hands the block view of a simulated block.
paint::BlockViewFlags simulatedFlags(const Block& b, const Simulator& sim) {
    return canvas::blockViewFlags(b, false, true, &sim);
}

constexpr double kPanelWidth = 420;
constexpr double kPanelHeight = 340;

// I1 and a negated I2 into an AND, I1 also into a NOT (a branch), an analog input through an
// amplifier into an analog output.
Diagram wiredPlan() {
    Diagram d;
    // Returns the id rather than a reference, because the next block added may move the earlier
    // ones in memory.
    const auto add = [&d](BlockKind kind, double x, double y, std::int64_t number) {
        d.blocks.emplace_back(kind, x, y, number);
        return d.blocks.back().id;
    };
    const Uuid i1 = add(BlockKind::input, 40, 40, 1);
    const Uuid i2 = add(BlockKind::input, 40, 104, 2);
    const Uuid gate = add(BlockKind::and_, 176, 40, 1);
    // back() is the gate only until the next add(), so its settings have to follow here. Pin 1 is
    // the one that I2 is connected to below.
    d.blocks.back().negated = {1};
    d.blocks.back().comment = "Freigabe";
    const Uuid q1 = add(BlockKind::output, 320, 64, 1);
    const Uuid inverter = add(BlockKind::not_, 176, 168, 2);
    const Uuid q2 = add(BlockKind::output, 320, 168, 2);
    const Uuid ai = add(BlockKind::analogInput, 40, 256, 1);
    const Uuid amp = add(BlockKind::analogAmplifier, 176, 248, 3);
    const Uuid aq = add(BlockKind::analogOutput, 320, 256, 1);
    // The order matters to paintWired(), which picks by index. With one wire stored per call, wire
    // 4 is the one from the inverter to Q2; blocks 2 and 5 are the AND gate and Q2.
    d.connect(PinRef(i1, 0), PinRef(gate, 0));
    d.connect(PinRef(i2, 0), PinRef(gate, 1));
    d.connect(PinRef(gate, 0), PinRef(q1, 0));
    d.connect(PinRef(i1, 0), PinRef(inverter, 0));
    d.connect(PinRef(inverter, 0), PinRef(q2, 0));
    d.connect(PinRef(ai, 0), PinRef(amp, 0));
    d.connect(PinRef(amp, 0), PinRef(aq, 0));
    return d;
}

void paintWired(QPainter& p, const paint::Colors& colors) {
    const Diagram d = wiredPlan();
    // The routes are worked out once and shared by the three panels, so the wires run alike in
    // each.
    const Router::Result routes = Router::route(d, {}, {});
    Simulator sim(d, Date{}, RandomSource(1));
    // I2 is not set. If it rests at 0, its negated pin gives 1 and the AND with I1 lights Q1,
    // while the NOT turns I1 into 0 for Q2, so lit and dark wires appear side by side.
    sim.set("I:I1", 1);
    sim.set("AI:AI1", kAnalogIn);
    sim.step();
    sim.step();
    const std::set<Uuid> selection{d.blocks[2].id};
    for (int panel = 0; panel < 3; ++panel) {
        // Each panel moves the origin and sets a clip; without save and restore both would carry
        // over into the next one. The third panel starts at x = 24 + 2 * 420 = 864.
        p.save();
        p.translate(kMargin + panel * kPanelWidth, kMargin);
        p.setClipRect(QRectF(0, 0, kPanelWidth - 8, kPanelHeight));
        paint::paintGrid(p, QSizeF(kPanelWidth - 8, kPanelHeight), QRectF(0, 0, kPanelWidth - 8, kPanelHeight));
        paint::WireScene scene{d, routes, panel == 1 ? &sim : nullptr};
        if (panel == 2) {
            scene.selection = &selection;
            scene.selectedWire = d.wires[4].id;
            scene.hoverPin = paint::PinMark{PinRef(d.blocks[5].id, 0), false};
            // The draft starts at Q1's input side: 8 points left of its x of 320, and at 64 + 12 =
            // 76, half the height of a 24-point terminal.
            scene.pendingWire = paint::DraftWire{false, QPointF(312, 76), QPointF(380, 300)};
        }
        // Wires go first so that the blocks are painted over them.
        paint::paintWires(p, scene, colors);
        for (const Block& b : d.blocks) {
            paint::BlockViewFlags flags = panel == 1 ? simulatedFlags(b, sim) : paint::BlockViewFlags{.chrome = true};
            // Set after the flags are chosen, because either branch above builds them anew.
            flags.selected = panel == 2 && selection.contains(b.id);
            paint::paintBlock(p, b, flags, QPointF(b.x, b.y), colors);
        }
        p.restore();
    }
}

}  // namespace

// Exits with 0 when the picture is written, 1 when the fonts cannot be registered or the image
// cannot be saved, and 2 for wrong arguments.
int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this must come first. Without a
    // display the offscreen platform lets the tool run; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!gatterbau::fonts::registerBundledFonts()) return 1;
    // Parsed after QApplication, which removes the arguments meant for Qt itself from argc and
    // argv.
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: gatterbau-render-kinds OUT.png [--dark] [--scale S] [--columns N] [--kinds a,b,...] [--wired]\n");
        return 2;
    }
    if (options->dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(0x14171C));
        palette.setColor(QPalette::WindowText, QColor(0xD9DEE6));
        // Has to happen before the colours are taken below, since they are fetched once and then
        // used for the whole picture.
        QApplication::setPalette(palette);
    }
    const paint::Colors colors = paint::Colors::current();

    if (options->wired) {
        // 48 + 3 * 420 = 1308 by 48 + 340 = 388 points; a scale of 2 doubles both in pixels, and
        // the painter is scaled to match.
        QImage image((QSizeF(2 * kMargin + 3 * kPanelWidth, 2 * kMargin + kPanelHeight) * options->scale).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.paper);
        QPainter p(&image);
        p.scale(options->scale, options->scale);
        paintWired(p, colors);
        p.end();
        return image.save(QString::fromStdString(options->out), "PNG") ? 0 : 1;
    }

    Plan plan = makePlan(options->kinds, options->columns);
    Simulator sim(plan.diagram, Date{}, RandomSource(1));
    sim.set("AI:AI8", kAnalogIn);
    for (std::size_t n = 0; n < plan.shown; ++n) {
        const Block& b = plan.diagram.blocks[n];
        const KindInfo& row = info(b.kind);
        // Terminals that nothing feeds get their value from here, as if someone had switched them
        // on.
        if (const auto address = b.address(); address && row.inputs.empty())
            sim.set(*address, analogOutput(row) ? kAnalogIn : 1);
        if (b.kind == BlockKind::softkey) sim.setSoftkey(b.id, true);
        // Other blocks have their first output forced, so it shows a value whatever the block's
        // own logic would yield from these inputs.
        if (!row.isConnector() && !row.outputs.empty())
            sim.force(PinRef(b.id, 0), analogOutput(row) ? kAnalogOut : 1);
    }
    sim.advance(1.5, 1000);

    const auto columns = static_cast<std::size_t>(options->columns);
    // Rounds up: 7 kinds in 5 columns give (7 + 4) / 5 = 2 rows, and so a height of 48 + 300 = 348
    // points.
    const std::size_t rows = (plan.shown + columns - 1) / columns;
    const QSizeF size(2 * kMargin + static_cast<double>(columns) * 2 * kCellWidth, 2 * kMargin + static_cast<double>(rows) * kRowHeight);
    QImage image((size * options->scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colors.paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(options->scale, options->scale);

    // The simulated copy stands one cell to the right. paintPinStubs() is handed this distance
    // from the block's own position, paintBlock() the final corner, hence `copy` for one and `at +
    // copy` for the other.
    const QPointF copy(kCellWidth, 0);
    for (std::size_t n = 0; n < plan.shown; ++n) {
        const Block& b = plan.diagram.blocks[n];
        const QPointF at(b.x, b.y);
        p.setPen(colors.inkSoft);
        paint::drawTextLeft(p, paint::font(paint::Face::sans, 11, QFont::Bold), paint::metrics(paint::Face::sans, 11, QFont::Bold),
                            at.x() - 32, at.y() - 34, QString::fromUtf8(rawValue(b.kind).data(), static_cast<qsizetype>(rawValue(b.kind).size())));
        paint::paintPinStubs(p, b, QPointF(), {}, {}, colors);
        paint::paintBlock(p, b, paint::BlockViewFlags{.chrome = true}, at, colors);
        paint::paintPinStubs(p, b, copy, sim.ins(b.id), sim.outs(b.id), colors);
        paint::paintBlock(p, b, simulatedFlags(b, sim), at + copy, colors);
    }
    p.end();
    // The format is named, so the file is a PNG whatever the ending of its path.
    if (!image.save(QString::fromStdString(options->out), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", options->out.c_str());
        return 1;
    }
    return 0;
}
