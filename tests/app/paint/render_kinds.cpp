// Paints every block kind twice, at rest and as if simulated (inputs on, outputs lit, analog
// values), in a labelled grid, so that anyone can look at all of them at once:
//   gatterbau-render-kinds OUT.png [--dark] [--scale S] [--columns N] [--kinds and,or,...]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/catalog.hpp"
#include "model/document.hpp"
#include "model/format.hpp"
#include "model/geo.hpp"
#include "paint/block_view.hpp"
#include "paint/paint_style.hpp"
#include "paint/wire_layer.hpp"
#include "sim/simulator.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

using namespace gatterbau;

namespace {

constexpr double kCellWidth = 170;  // one copy of a block with its pins, caption and footer
constexpr double kRowHeight = 150;
constexpr double kMargin = 24;
constexpr double kAnalogIn = 512;
constexpr double kAnalogOut = 1234;

struct Options {
    std::string out;
    bool dark = false;
    double scale = 1;
    int columns = 5;  // kinds per row, each with two copies
    std::vector<BlockKind> kinds;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dark") {
            o.dark = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            const auto scale = parseDouble(argv[++i]);
            if (!scale || !(*scale > 0 && *scale <= 8)) return std::nullopt;
            o.scale = *scale;
        } else if (arg == "--columns" && i + 1 < argc) {
            const auto columns = parseDouble(argv[++i]);
            if (!columns || !(*columns >= 1 && *columns <= 60)) return std::nullopt;
            o.columns = static_cast<int>(truncClamped(*columns, 1, 60));
        } else if (arg == "--kinds" && i + 1 < argc) {
            std::string_view list = argv[++i];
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
    Block analog(BlockKind::analogInput, -1000, -900, 8);
    for (std::size_t n = 0; n < plan.shown; ++n) {
        const Block& b = d.blocks[n];
        const auto& inputs = info(b.kind).inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const bool isAnalog = inputs[i].type == SignalType::analog;
            d.wires.emplace_back(PinRef(isAnalog ? analog.id : high.id, 0), PinRef(b.id, static_cast<std::int64_t>(i)));
        }
    }
    d.blocks.push_back(std::move(high));
    d.blocks.push_back(std::move(analog));
    return plan;
}

bool analogOutput(const KindInfo& row) {
    return !row.outputs.empty() && row.outputs.front().type == SignalType::analog;
}

// What the canvas hands the block view of a simulated block.
paint::BlockViewFlags simulatedFlags(const Block& b, const Simulator& sim) {
    const KindInfo& row = info(b.kind);
    const auto outs = sim.outs(b.id);
    const double v = outs.empty() ? 0 : outs.front();
    paint::BlockViewFlags flags;
    flags.simulating = true;
    flags.chrome = true;
    const bool analogIn = !row.inputs.empty() && row.inputs.front().type == SignalType::analog;
    if (row.isConnector())
        flags.live = analogOutput(row) || analogIn ? std::optional(Format::num(v, 0)) : sim.live(b);
    else if (analogOutput(row))
        flags.live = "AQ " + Format::num(v, roundClamped(b.param("p"), 0, 20));
    else
        flags.live = sim.live(b);
    flags.outputOn = b.kind == BlockKind::open ? sim.input(PinRef(b.id, 0)) > 0 : !analogOutput(row) && v > 0;
    return flags;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: gatterbau-render-kinds OUT.png [--dark] [--scale S] [--columns N] [--kinds a,b,...]\n");
        return 2;
    }
    if (options->dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(0x14171C));
        palette.setColor(QPalette::WindowText, QColor(0xD9DEE6));
        QApplication::setPalette(palette);
    }
    const paint::Colors colors = paint::Colors::current();

    Plan plan = makePlan(options->kinds, options->columns);
    Simulator sim(plan.diagram, Date{}, RandomSource(1));
    sim.set("AI:AI8", kAnalogIn);
    for (std::size_t n = 0; n < plan.shown; ++n) {
        const Block& b = plan.diagram.blocks[n];
        if (const auto address = b.address(); address && info(b.kind).inputs.empty())
            sim.set(*address, info(b.kind).outputs.front().type == SignalType::analog ? kAnalogIn : 1);
        if (b.kind == BlockKind::softkey) sim.setSoftkey(b.id, true);
        const KindInfo& row = info(b.kind);
        if (!row.isConnector() && !row.outputs.empty())
            sim.force(PinRef(b.id, 0), analogOutput(row) ? kAnalogOut : 1);
    }
    sim.advance(1.5, 1000);

    const auto columns = static_cast<std::size_t>(options->columns);
    const std::size_t rows = (plan.shown + columns - 1) / columns;
    const QSizeF size(2 * kMargin + static_cast<double>(columns) * 2 * kCellWidth, 2 * kMargin + static_cast<double>(rows) * kRowHeight);
    QImage image((size * options->scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colors.paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(options->scale, options->scale);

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
    if (!image.save(QString::fromStdString(options->out), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", options->out.c_str());
        return 1;
    }
    return 0;
}
