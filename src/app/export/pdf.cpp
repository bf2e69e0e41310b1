/*
 * Lays a diagram out as numbered pages, one for the drawing followed by lists of function blocks
 * and terminals, and paints them with QPainter. pages() decides the content as plain data, so the
 * page count is known before the first footer is drawn. paintPages() then routes the wires once
 * and runs through the pages, handing each to paintPage() with a shared PageContext. pdf() does
 * this on a PDF writer in memory, while the `place` callback lets another paged device set its own
 * transform. Coordinates are in points of kPageSize.
 */
#include "export/pdf.hpp"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "export/csv.hpp"
#include "export/picture.hpp"
#include "export/terminal_list.hpp"
#include "model/catalog.hpp"
#include "paint/paint_style.hpp"
#include "util/number_text.hpp"

namespace Exporter {

namespace {

using gatterbau::Block;
using gatterbau::Diagram;
using gatterbau::paint::Face;
using gatterbau::paint::font;
using gatterbau::paint::metrics;

const QColor kGrey(0x80, 0x80, 0x80);

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The German numeric date, "16.05.2024": the same in every locale, like every number we write.
std::string numericDate(QDate date) {
    return gatterbau::paddedText(date.day(), 2) + "." + gatterbau::paddedText(date.month(), 2) + "." +
           gatterbau::paddedText(date.year(), 4);
}

// One line of text with its top edge at `top`.
void drawLine(QPainter& p, const QFont& f, const QFontMetricsF& fm, QPointF topLeft, const QString& text) {
    // drawText() takes the baseline, so the font's ascent is added to get from the top edge to it.
    p.setFont(f);
    p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), text);
}

// --- Diagram page ---

constexpr double kPageMargin = 28;
constexpr double kTitleGap = 10;
constexpr double kTitleHeight = 34;
// Small plans are enlarged up to this factor and no further, so that a few blocks do not fill the
// whole page.
constexpr double kMaxEnlargement = 1.4;
constexpr double kMaxPdfCoordinate = 1e9;

void paintTitleCell(QPainter& p, const QRectF& cell, const QString& label, const QString& value) {
    const QFont& labelFont = font(Face::sans, 6, QFont::DemiBold);
    const QFontMetricsF& labelFm = metrics(Face::sans, 6, QFont::DemiBold);
    const QFont& valueFont = font(Face::sans, 9, QFont::Medium);
    const QFontMetricsF& valueFm = metrics(Face::sans, 9, QFont::Medium);
    constexpr double kPad = 6;
    constexpr double kSpacing = 1;
    // Centres label and value as one group: what the two line heights and the gap leave over is
    // split evenly above and below.
    const double top = cell.top() + (cell.height() - (labelFm.height() + kSpacing + valueFm.height())) / 2;
    const double width = cell.width() - 2 * kPad;
    p.setPen(kGrey);
    drawLine(p, labelFont, labelFm, {cell.left() + kPad, top}, labelFm.elidedText(label.toUpper(), Qt::ElideRight, width));
    p.setPen(Qt::black);
    drawLine(p, valueFont, valueFm, {cell.left() + kPad, top + labelFm.height() + kSpacing},
             valueFm.elidedText(value, Qt::ElideRight, width));
    p.setPen(QPen(Qt::black, 0.5));
    // Each cell draws just its right edge. The frame that paintTitleBlock() adds afterwards closes
    // the other sides and covers the last cell's line.
    p.drawLine(QPointF(cell.right(), cell.top()), QPointF(cell.right(), cell.bottom()));
}

void paintTitleBlock(QPainter& p, const QRectF& rect, const Diagram& diagram, const std::string& name, QDate date) {
    // oneLine() is applied to the texts from the document because each cell has room for a single
    // line of value.
    const auto orDash = [](const std::string& text) { return text.empty() ? QStringLiteral("—") : gatterbau::paint::oneLine(text); };
    const std::array<std::pair<QString, QString>, 5> cells{{
        {QStringLiteral("Programm"), gatterbau::paint::oneLine(name)},
        {QStringLiteral("Titel"), orDash(diagram.title)},
        {QStringLiteral("Ersteller"), orDash(diagram.author)},
        {QStringLiteral("Datum"), qs(numericDate(date))},
        {QStringLiteral("Software"), QStringLiteral("Gatterbau · LOGO! 8 FUP")},
    }};
    // All cells are equally wide whatever they hold; paintTitleCell() shortens longer texts with
    // an ellipsis.
    const double width = rect.width() / static_cast<double>(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        paintTitleCell(p, QRectF(rect.left() + width * static_cast<double>(i), rect.top(), width, rect.height()),
                       cells[i].first, cells[i].second);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
}

void paintDiagramPage(QPainter& p, const DiagramPage& page, const PageContext& context) {
    const QRectF content(kPageMargin, kPageMargin, kPageSize.width() - 2 * kPageMargin,
                         kPageSize.height() - 2 * kPageMargin);
    // The drawing area gives up 10 + 34 points at the bottom, so the title block below ends
    // exactly at the page margin.
    const QRectF area(content.left(), content.top(), content.width(), content.height() - kTitleGap - kTitleHeight);
    const QRectF extent = bounds(context.diagram, context.routes);
    // The tighter direction decides, so the plan keeps its proportions. A plan twice as wide as
    // the area gets at most 0.5; one half as large in both directions would get 2 and is held to
    // 1.4.
    const double scale = std::min({area.width() / extent.width(), area.height() / extent.height(), kMaxEnlargement});
    // Qt's PDF writer garbles coordinates beyond the int range; a plan that large would show
    // below a millionth of its size anyway, so the area stays white.
    const bool drawable = std::max({std::abs(extent.left()), std::abs(extent.top()), std::abs(extent.right()),
                                    std::abs(extent.bottom())}) <= kMaxPdfCoordinate;
    // The comparison also rejects a NaN scale, as well as zero and negative ones.
    if (drawable && scale > 0 && std::isfinite(scale)) {
        const QSizeF box = extent.size() * scale;
        p.save();
        // Moves the origin to the top left corner of the centred box. This has to come before
        // scale(), because afterwards the shift itself would be scaled.
        p.translate(area.center() - QPointF(box.width() / 2, box.height() / 2));
        p.scale(scale, scale);
        paintDiagram(p, context.diagram, context.routes, extent);
        p.restore();
    }
    // Drawn outside the check above, so a page whose plan cannot be drawn still has its title
    // block.
    paintTitleBlock(p, QRectF(content.left(), area.bottom() + kTitleGap, content.width(), kTitleHeight),
                    context.diagram, page.name, context.date);
}

// --- List pages ---

constexpr double kListMargin = 32;
constexpr double kColumnGap = 12;
constexpr double kRowPad = 3.5;
constexpr double kHeaderPad = 4;
constexpr double kDivider = 0.5;
constexpr int kCellSize = 8;
// The fixed columns give way to long texts, so the parameter column keeps room.
constexpr std::array<double, 4> kMaxColumn{120, 200, 0, 200};

// Labels in the first column are set in the monospaced face. cellFont() and cellMetrics() must
// choose alike, or texts would be measured in one font and painted in another.
const QFont& cellFont(std::size_t column) { return font(column == 0 ? Face::mono : Face::sans, kCellSize); }
const QFontMetricsF& cellMetrics(std::size_t column) { return metrics(column == 0 ? Face::mono : Face::sans, kCellSize); }

// A cell's text broken into at most two lines of `width`, the second cut short when more is left.
QStringList cellLines(const QString& text, const QFont& f, const QFontMetricsF& fm, double width) {
    // Most short cells end here, without the cost of a text layout.
    if (fm.horizontalAdvance(text) <= width) return {text};
    QTextLayout layout(text, f);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the column by
    // itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Laying out one line is enough to find the break; whatever follows it goes to the second line
    // as a whole and is shortened there.
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.textLength();
    // Trimming removes the space at the break, so the second line does not start indented.
    const QString rest = text.mid(cut).trimmed();
    const QString head = text.left(cut).trimmed();
    if (rest.isEmpty()) return {head};
    return {head, fm.elidedText(rest, Qt::ElideRight, width)};
}

void paintListPage(QPainter& p, const ListPage& page) {
    const double left = kListMargin;
    // y is the running top edge of the next element, in page coordinates until the grid begins and
    // relative to the grid from then on.
    double y = kListMargin;
    p.setPen(Qt::black);
    const QFontMetricsF& titleFm = metrics(Face::sans, 16, QFont::DemiBold);
    drawLine(p, font(Face::sans, 16, QFont::DemiBold), titleFm, {left, y}, qs(page.title));
    y += titleFm.height() + 2;
    const QFontMetricsF& nameFm = metrics(Face::sans, 9);
    p.setPen(kGrey);
    drawLine(p, font(Face::sans, 9), nameFm, {left, y}, gatterbau::paint::oneLine(page.name));
    y += nameFm.height() + 10;

    // Column widths: the widest cell of the page, the third column taking what is left.
    const QFont& headerFont = font(Face::sans, kCellSize, QFont::Bold);
    const QFontMetricsF& headerFm = metrics(Face::sans, kCellSize, QFont::Bold);
    std::vector<std::array<QString, 4>> rows;
    rows.reserve(page.rows.size());
    for (const auto& row : page.rows) {
        std::array<QString, 4> texts;
        // Line breaks are taken out before measuring, so that widths and wrapping see the text
        // that is painted.
        for (std::size_t c = 0; c < 4; ++c) texts[c] = gatterbau::paint::oneLine(row[c]);
        rows.push_back(std::move(texts));
    }
    const double gridWidth = kPageSize.width() - 2 * kListMargin;
    std::array<double, 4> widths{};
    for (std::size_t c = 0; c < 4; ++c) {
        // The parameter column is not measured. Its entry in kMaxColumn is 0 and would leave it no
        // width if the cap were applied.
        if (c == 2) continue;
        widths[c] = headerFm.horizontalAdvance(qs(page.header[c]));
        for (const auto& row : rows) widths[c] = std::max(widths[c], cellMetrics(c).horizontalAdvance(row[c]));
        // Rounding up keeps the widest uncapped cell on one line when cellLines() compares it with
        // the column. Cells beyond the cap wrap instead.
        widths[c] = std::min(std::ceil(widths[c]), kMaxColumn[c]);
    }
    // With every cap reached, the other columns take 120 + 200 + 200 = 520 points and the gaps 36.
    // The lower bound keeps the width from going negative.
    widths[2] = std::max(0.0, gridWidth - 3 * kColumnGap - widths[0] - widths[1] - widths[3]);
    std::array<double, 4> xs{};
    for (std::size_t c = 1; c < 4; ++c) xs[c] = xs[c - 1] + widths[c - 1] + kColumnGap;

    // Lines and heights first: 26 rows of two lines are taller than the page, and then the grid
    // is set smaller as a whole rather than losing its last rows below the page's edge.
    const double lineHeight = cellMetrics(1).height();
    std::vector<std::array<QStringList, 4>> lines(rows.size());
    std::vector<double> heights(rows.size());
    // Must add up the same steps as the header painting below: pad, text, pad, divider. Otherwise
    // the scale would be worked out from a wrong height.
    double gridHeight = 2 * kHeaderPad + headerFm.height() + kDivider;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        qsizetype count = 1;
        for (std::size_t c = 0; c < 4; ++c) {
            lines[r][c] = cellLines(rows[r][c], cellFont(c), cellMetrics(c), widths[c]);
            count = std::max(count, lines[r][c].size());
        }
        // The tallest cell sets the row height; a row with a two-line cell takes 7 points of
        // padding plus two line heights.
        heights[r] = 2 * kRowPad + static_cast<double>(count) * lineHeight;
        gridHeight += heights[r];
    }
    // Has to be taken while y is still a page coordinate, just below the plan name, since y is
    // reset for the grid further down.
    const double room = kPageSize.height() - kListMargin - y;
    p.save();
    p.translate(left, y);
    // Both directions shrink by the same factor, so a grid made lower also gets narrower and
    // letters keep their shape. A grid that fits is not enlarged.
    if (gridHeight > room && room > 0) p.scale(room / gridHeight, room / gridHeight);

    y = kHeaderPad;
    p.setPen(Qt::black);
    for (std::size_t c = 0; c < 4; ++c) drawLine(p, headerFont, headerFm, {xs[c], y}, qs(page.header[c]));
    y += headerFm.height() + kHeaderPad;
    p.setPen(QPen(QColor(0, 0, 0, 60), kDivider));
    // A pen is centred on its path, so half the thickness is added to make the line fill exactly
    // the strip reserved for it.
    p.drawLine(QPointF(0, y + kDivider / 2), QPointF(gridWidth, y + kDivider / 2));
    y += kDivider;

    const QColor stripe(0, 0, 0, qRound(0.04 * 255));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Every second row is shaded, beginning with the second, and before its text so that the
        // text lies on top.
        if (r % 2 == 1) p.fillRect(QRectF(0, y, gridWidth, heights[r]), stripe);
        p.setPen(Qt::black);
        for (std::size_t c = 0; c < 4; ++c)
            for (qsizetype l = 0; l < lines[r][c].size(); ++l)
                drawLine(p, cellFont(c), cellMetrics(c), {xs[c], y + kRowPad + static_cast<double>(l) * lineHeight},
                         lines[r][c][l]);
        y += heights[r];
    }
    p.restore();
}

void paintFooter(QPainter& p, int number, int count) {
    constexpr double kInset = 14;
    const QString text = qs("Seite " + gatterbau::numberText(std::int64_t{number}) + " / " + gatterbau::numberText(std::int64_t{count}));
    const QFontMetricsF& fm = metrics(Face::sans, 8);
    p.setPen(kGrey);
    p.setFont(font(Face::sans, 8));
    // Right-aligned by subtracting the text width. Subtracting the descent puts the lowest parts
    // of the letters, not the baseline, 14 points above the page's edge.
    p.drawText(QPointF(kPageSize.width() - kInset - fm.horizontalAdvance(text), kPageSize.height() - kInset - fm.descent()),
               text);
}

bool hasPrefix(const Block& block) { return gatterbau::info(block.kind).prefix.has_value(); }

// Cuts rows into pages of kRowsPerPage; `always` gives one empty page for no rows.
void addPages(std::vector<ListPage>& pages, const std::vector<Block>& blocks, bool always, const ListPage& blank,
              const auto& cells) {
    // With no blocks and `always` set, the body runs once for start 0 and adds a page with just
    // its headings. One row more than kRowsPerPage gives two pages, the second with a single row.
    for (std::size_t start = 0; start < blocks.size() || (always && start == 0); start += kRowsPerPage) {
        ListPage page = blank;
        for (std::size_t i = start; i < std::min(blocks.size(), start + kRowsPerPage); ++i)
            page.rows.push_back(cells(blocks[i]));
        pages.push_back(std::move(page));
    }
}

}  // namespace

// Lists what drives a terminal and what it drives, sources before targets. Expects a block with an
// address: empty optionals compare equal, so blocks without one would be treated as one terminal.
std::string usage(const Block& block, const Diagram& diagram) {
    const std::optional<std::string> address = block.address();
    std::unordered_set<gatterbau::Uuid> placements;
    // A terminal can be placed several times in a plan, and wires at any placement count. In the
    // temperature example AM1 is written at one placement and read at the other, and its row shows
    // both.
    for (const Block& other : diagram.blocks)
        if (other.address() == address) placements.insert(other.id);
    std::string sources;
    std::string targets;
    const auto append = [](std::string& list, const char* arrow, const Block* other) {
        // A wire whose other end is not in the diagram is left out.
        if (other == nullptr) return;
        if (!list.empty()) list += ", ";
        list += arrow;
        list += other->label();
    };
    // Entries follow the order of the wires, and a block connected by two wires is named twice.
    for (const gatterbau::Wire& wire : diagram.wires)
        if (placements.contains(wire.to.block)) append(sources, "← ", diagram.block(wire.from.block));
    for (const gatterbau::Wire& wire : diagram.wires)
        if (placements.contains(wire.from.block)) append(targets, "→ ", diagram.block(wire.to.block));
    if (sources.empty()) return targets;
    if (targets.empty()) return sources;
    return sources + ", " + targets;
}

std::vector<ListPage> listPages(const Diagram& diagram, const std::string& name) {
    std::vector<ListPage> pages;

    std::vector<Block> functions;
    std::vector<Block> terminals;
    for (const Block& block : diagram.blocks) {
        // Blocks without a prefix go to the parameter list and those with a prefix and numbers to
        // the terminal list. A prefixed kind whose maxNumber is 0 appears in neither.
        if (!hasPrefix(block)) functions.push_back(block);
        else if (gatterbau::info(block.kind).maxNumber > 0) terminals.push_back(block);
    }
    // The stable sort keeps blocks with equal numbers in document order, so the list comes out the
    // same each time.
    std::stable_sort(functions.begin(), functions.end(),
                     [](const Block& a, const Block& b) { return a.number < b.number; });
    // The parameter list gets a page even when it has no rows, while the terminal list below is
    // dropped when there are no terminals.
    addPages(pages, functions, true, ListPage{"Parameterliste", name, {"Block", "Funktion", "Parameter", "Kommentar"}, {}},
             [](const Block& b) {
                 return std::array<std::string, 4>{b.label(), gatterbau::info(b.kind).title, paramText(b), b.comment};
             });
    addPages(pages, unique(terminals), false, ListPage{"Klemmenliste", name, {"Klemme", "Art", "Verwendung", "Name"}, {}},
             [&](const Block& b) {
                 return std::array<std::string, 4>{b.label(), gatterbau::info(b.kind).title, usage(b, diagram), b.comment};
             });
    return pages;
}

// The drawing is always page 1, so even an empty diagram has a drawing page and a parameter list.
std::vector<Page> pages(const Diagram& diagram, const std::string& name) {
    std::vector<Page> all{DiagramPage{name}};
    for (ListPage& page : listPages(diagram, name)) all.emplace_back(std::move(page));
    return all;
}

void paintPage(QPainter& p, const Page& page, const PageContext& context) {
    // Saved and restored so that pens, fonts and render hints of one page do not carry over to the
    // next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), kPageSize), Qt::white);
    if (const auto* diagramPage = std::get_if<DiagramPage>(&page))
        paintDiagramPage(p, *diagramPage, context);
    else
        paintListPage(p, std::get<ListPage>(page));
    paintFooter(p, context.number, context.count);
    p.restore();
}

bool paintPages(QPainter& painter, QPagedPaintDevice& device, const Diagram& diagram, const std::string& name,
                const std::function<void(QPainter&)>& place) {
    // No block is moved and the offset is zero, so the wires are routed for the plan as stored.
    // The result has to outlive the loop, since it is handed to every page.
    const gatterbau::Router::Result routes = gatterbau::Router::route(diagram, {}, {});
    const std::vector<Page> all = pages(diagram, name);
    const int count = static_cast<int>(all.size());
    // Read once, so that all pages carry the same date even when the run passes midnight.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        // A paged device starts on its first page, so a new one is requested only from the second
        // on. On failure the painter's state is already balanced, and the caller has to discard
        // the output.
        if (i > 0 && !device.newPage()) return false;
        painter.save();
        // Applied inside save() and restore(), so the placement starts afresh on each page instead
        // of adding up.
        if (place) place(painter);
        paintPage(painter, all[static_cast<std::size_t>(i)], PageContext{diagram, routes, today, i + 1, count});
        painter.restore();
    }
    return true;
}

QByteArray pdf(const Diagram& diagram, const std::string& name) {
    return light([&] {
        // The order of declaration matters: the buffer writes into bytes and the writer into the
        // buffer, so each must outlive the next. The inner scope destroys painter and writer
        // before the buffer is closed.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly)) return QByteArray();
        {
            QPdfWriter writer(&buffer);
            // At 72 dots per inch one painter unit is one point, the unit in which all sizes above
            // are given.
            writer.setResolution(72);
            // Exact, so that Qt keeps our size instead of matching it to a standard one.
            writer.setPageLayout(QPageLayout(QPageSize(kPageSize, QPageSize::Point, {}, QPageSize::ExactMatch),
                                             QPageLayout::Portrait, QMarginsF()));
            QPainter painter;
            // end() is checked as well because the PDF is completed there. Any failed step gives
            // an empty array, which the command line export turns into exit status 1.
            if (!painter.begin(&writer) || !paintPages(painter, writer, diagram, name) || !painter.end())
                return QByteArray();
        }
        buffer.close();
        return bytes;
    });
}

}  // namespace Exporter
