/*
 * Draws a chart of three values over time, with axes, grid and legend, into a given rectangle.
 * layoutTrend finds the ranges of the samples and places the axes and text rows; paintTrend calls
 * it first and maps each sample through the axes' fractions. Both go through newest, so the scale
 * fits exactly the samples that are drawn. TrendChart keeps the samples and repaints only when
 * they change. Values that are not finite are left out of both the scale and the lines.
 */
#include "inspector/trend_chart.hpp"

#include <QPainter>
#include <QPalette>
#include <QPolygonF>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "paint/paint_style.hpp"
#include "theme/theme.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "widgets/widget_style.hpp"

namespace gatterbau {

namespace {

constexpr int kFontPx = 10;
constexpr double kRow = 13;   // one line of small text
constexpr double kGap = 4;
constexpr double kSwatch = 14;  // length of a legend line

const QFont& smallFont() { return paint::font(paint::Face::sans, kFontPx); }
const QFontMetricsF& smallMetrics() { return paint::metrics(paint::Face::sans, kFontPx); }

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    // Written as a negation so that NaN is caught along with zero and negative input.
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    // For 37 the power is 10 and f is 3.7, so the step is 50; for 0.03 the power is 0.01 and f is
    // 3, which gives 0.05.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power;
    // At the ends of the double range the product can overflow or vanish; the raw step is then
    // used as it is.
    return std::isfinite(step) && step > 0 ? step : raw;
}

QString tickText(double value, double step) {
    // Beyond a billion the fixed form would grow without bound (1e300 has 301 digits).
    if (std::abs(value) >= 1e9) return QString::fromStdString(numberText(value));
    // As many decimals as the step needs: 0.05 gives 1.3, rounded up to 2. The small deduction
    // keeps a rounding error at a step such as 0.1 from adding a digit.
    const auto decimals = step >= 1 ? 0 : truncClamped(std::ceil(-std::log10(step) - 1e-9), 0, 6);
    return QString::fromStdString(commaFixedText(value, static_cast<int>(decimals)));
}

// An axis over [lo, hi] with about `target` ticks; `roundOut` widens the domain to whole steps.
// Spans are taken in halves, so ±1e308 stay finite.
TrendAxis makeAxis(double lo, double hi, double target, bool roundOut) {
    if (!(hi > lo)) {  // one value: a scale around it
        // A lone value of 20 gets the range 19 to 21, and a lone 0 gets -1 to 1, so the span is
        // never zero for these.
        const double pad = lo == 0 ? 1 : std::abs(lo) * 0.05;
        lo = std::max(lo - pad, -DBL_MAX);
        hi = std::min(hi + pad, DBL_MAX);
    }
    // For 0 to 37 with target 4 the raw step is 9.25, which becomes 10. Rounded out the axis runs
    // from 0 to 40 with ticks at 0, 10, 20, 30 and 40.
    const double step = niceStep((hi / 2 - lo / 2) / (target / 2));
    if (roundOut) {
        const double a = std::floor(lo / step) * step;
        const double b = std::ceil(hi / step) * step;
        // If rounding out overflows or leaves no span, the unrounded range stays.
        if (std::isfinite(a) && std::isfinite(b) && b > a) {
            lo = a;
            hi = b;
        }
    }
    TrendAxis axis;
    axis.lo = lo;
    axis.hi = hi;
    // Ticks are whole multiples of the step, each computed by multiplication, so rounding errors
    // do not add up from one tick to the next.
    const double first = std::ceil(lo / step);
    for (int i = 0; i <= 16; ++i) {
        double v = (first + i) * step;
        // The tolerance lets in a last tick that rounding has pushed slightly past the end.
        if (!std::isfinite(v) || v > hi + step * 1e-9) break;
        if (!axis.ticks.empty() && v <= axis.ticks.back()) break;  // the step no longer counts here
        if (v == 0) v = 0;  // no "-0"
        axis.ticks.push_back(v);
        axis.labels.push_back(tickText(v, step));
    }
    return axis;
}

// Returns a view into the caller's samples, not a copy, so they have to outlive it.
std::span<const TrendPoint> newest(std::span<const TrendPoint> samples) {
    return samples.size() > trendMaxSamples ? samples.last(trendMaxSamples) : samples;
}

struct Series {
    const char* name;
    double TrendPoint::*value;
};
constexpr Series kSeries[] = {{"PV", &TrendPoint::pv}, {"SP", &TrendPoint::sp}, {"AQ", &TrendPoint::aq}};

QPen seriesPen(std::size_t index, const TrendColours& colours) {
    // The index is the position in kSeries, so reordering that table changes which series gets
    // which pen. Dash lengths count in pen widths, which at width 1 are pixels.
    if (index == 1) {  // SP: thin and dashed, 4 on, 3 off
        QPen pen(colours.sp, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        pen.setDashPattern({4, 3});
        return pen;
    }
    return QPen(index == 0 ? colours.pv : colours.aq, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

TrendColours TrendColours::from(const QPalette& palette) {
    // Light or dark is judged from the window background, so the colours follow the palette handed
    // in.
    const Appearance appearance = Theme::appearanceOf(palette.color(QPalette::Window));
    const QColor secondary = widget_style::secondaryText(palette);
    return {Theme::analog.in(appearance), secondary,  Theme::signal.in(appearance),
            secondary, withAlpha(palette.color(QPalette::WindowText), 0.35),
            withAlpha(palette.color(QPalette::WindowText), 0.1)};
}

double TrendAxis::fraction(double value) const {
    // Halving first keeps the span finite: from -1e308 to 1e308 the plain difference would
    // overflow. On an axis from 0 to 40 the value 10 gives 0.25; values outside the axis are not
    // clamped.
    const double span = hi / 2 - lo / 2;
    return span > 0 ? (value / 2 - lo / 2) / span : 0.5;
}

TrendLayout layoutTrend(const QRectF& area, std::span<const TrendPoint> samples) {
    // The ranges start inverted, so the first finite value sets both ends, and a range still
    // inverted afterwards means there was none.
    double t0 = INFINITY, t1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (const TrendPoint& s : newest(samples)) {
        // Without a finite time the whole sample is skipped; a bad value further down drops only
        // that series' value.
        if (!std::isfinite(s.time)) continue;
        t0 = std::min(t0, s.time);
        t1 = std::max(t1, s.time);
        for (const Series& series : kSeries) {
            const double v = s.*series.value;
            if (!std::isfinite(v)) continue;
            v0 = std::min(v0, v);
            v1 = std::max(v1, v);
        }
    }
    if (!(t1 >= t0)) t0 = t1 = 0;
    if (!(v1 >= v0)) v0 = v1 = 0;

    TrendLayout layout;
    // The order matters: the value labels' width decides where the plot ends on the right, and the
    // plot's width then decides how many time ticks fit.
    layout.y = makeAxis(v0, v1, 4, true);
    double labelWidth = 0;
    for (const QString& label : layout.y.labels) labelWidth = std::max(labelWidth, smallMetrics().horizontalAdvance(label));

    // Keeps three text rows free below the plot: time labels, axis title and legend.
    const double bottom = area.bottom() - 3 * kRow - kGap;
    layout.plot = QRectF(QPointF(area.left() + kGap, area.top() + kRow / 2),
                         QPointF(area.right() - 2 * kGap - labelWidth, bottom));
    // About one tick per 45 pixels, so 4 at a width of 180, but a target of at least 2. The range
    // is not rounded out, so the lines use the full width.
    layout.x = makeAxis(t0, t1, std::max(2.0, layout.plot.width() / 45), false);
    layout.xLabelsTop = bottom + kGap / 2;
    layout.titleTop = layout.xLabelsTop + kRow;
    layout.legendTop = layout.titleTop + kRow;
    return layout;
}

void paintTrend(QPainter& painter, const QRectF& area, std::span<const TrendPoint> samples,
                const TrendColours& colours) {
    const TrendLayout layout = layoutTrend(area, samples);
    const QRectF& plot = layout.plot;
    // In an area too small for the labels the plot has no size left, and nothing is drawn at all.
    if (!(plot.width() > 0) || !(plot.height() > 0)) return;
    const auto xOf = [&](double t) { return plot.left() + layout.x.fraction(t) * plot.width(); };
    const auto yOf = [&](double v) { return plot.bottom() - layout.y.fraction(v) * plot.height(); };
    const QFontMetricsF& fm = smallMetrics();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(smallFont());

    // Grid lines with the value labels right of the plot, time labels below it.
    painter.setPen(QPen(colours.grid, 1));
    for (double v : layout.y.ticks) painter.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    for (double t : layout.x.ticks) painter.drawLine(QPointF(xOf(t), plot.top()), QPointF(xOf(t), plot.bottom()));
    painter.setPen(QPen(colours.axis, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.setPen(colours.text);
    for (std::size_t i = 0; i < layout.y.ticks.size(); ++i)
        paint::drawTextLeft(painter, smallFont(), fm, plot.right() + kGap, yOf(layout.y.ticks[i]), layout.y.labels[i]);
    for (std::size_t i = 0; i < layout.x.ticks.size(); ++i) {
        const QString& label = layout.x.labels[i];
        const double w = fm.horizontalAdvance(label);
        // Centred under its tick, but kept inside the chart.
        const double left = std::clamp(xOf(layout.x.ticks[i]) - w / 2, area.left(), std::max(area.left(), area.right() - w));
        paint::drawTextLeft(painter, smallFont(), fm, left, layout.xLabelsTop + kRow / 2, label);
    }
    const QString title = QStringLiteral("Zeit (s)");
    paint::drawTextLeft(painter, smallFont(), fm, plot.right() - fm.horizontalAdvance(title),
                        layout.titleTop + kRow / 2, title);

    // The lines; a sample that is not finite ends a run, so nothing is drawn towards it.
    painter.save();
    // The margin of 2 keeps lines that run along the plot's edge from losing half their width.
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
    const std::span<const TrendPoint> shown = newest(samples);
    QPolygonF run;
    run.reserve(static_cast<qsizetype>(shown.size()));
    for (std::size_t index = 0; index < std::size(kSeries); ++index) {
        painter.setPen(seriesPen(index, colours));
        // Ends the current run. Five values with a gap at the third become two separate lines; a
        // single point between gaps draws nothing.
        const auto flush = [&] {
            if (run.size() > 1) painter.drawPolyline(run);
            run.clear();
        };
        for (const TrendPoint& s : shown) {
            const double v = s.*kSeries[index].value;
            if (std::isfinite(s.time) && std::isfinite(v))
                run.append(QPointF(xOf(s.time), yOf(v)));
            else
                flush();
        }
        // Draws the run still open after the last sample and leaves it empty for the next series.
        flush();
    }
    // Lifts the clip, which would cut off the legend below the plot.
    painter.restore();

    // Legend of the series ("Größe"): a short line in each series' style, then its name.
    double x = plot.left();
    const double mid = layout.legendTop + kRow / 2;
    for (std::size_t index = 0; index < std::size(kSeries); ++index) {
        painter.setPen(seriesPen(index, colours));
        painter.drawLine(QPointF(x, mid), QPointF(x + kSwatch, mid));
        // x moves on by the swatch and then by the name's measured width, so longer names push the
        // next entry along.
        x += kSwatch + kGap;
        const QString name = QString::fromLatin1(kSeries[index].name);
        painter.setPen(colours.text);
        paint::drawTextLeft(painter, smallFont(), fm, x, mid, name);
        x += fm.horizontalAdvance(name) + 3 * kGap;
    }
    painter.restore();
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Trend PV, SP, AQ"));
}

void TrendChart::setSamples(std::vector<TrendPoint> samples) {
    // Every frame hands the samples over; most frames add none.
    if (samples == samples_) return;
    // update only schedules the repaint; paintEvent later reads the samples stored here.
    samples_ = std::move(samples);
    update();
}

QSize TrendChart::sizeHint() const { return {240, chartHeight}; }

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colours are taken from the palette at each paint, so none are stored that could go out
    // of date.
    paintTrend(painter, QRectF(rect()), samples_, TrendColours::from(palette()));
}

}  // namespace gatterbau
