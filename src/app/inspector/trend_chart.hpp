#pragma once
// The trend line chart of a PI controller: process value, set point and output over simulated
// time. Our own painter; a 600-sample line needs no chart library.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

#include "sim/block_state.hpp"

class QPainter;
class QPalette;

namespace gatterbau {

struct TrendColours {
    QColor pv;    // process value
    QColor sp;    // set point, drawn dashed
    QColor aq;    // controller output
    QColor text;  // tick labels, axis title, legend
    QColor axis;
    QColor grid;

    // PV in the theme's analog colour, AQ in its signal colour, SP and the labels in the
    // palette's grey secondary text, for the appearance the palette stands for.
    static TrendColours from(const QPalette& palette);
};

// One axis of the chart: its domain and the ticks at whole multiples of a round step.
struct TrendAxis {
    double lo = 0;
    double hi = 1;
    std::vector<double> ticks;
    std::vector<QString> labels;

    // Where `value` lies between lo (0) and hi (1).
    double fraction(double value) const;
};

// Where the chart puts its parts inside an area, worked out from the samples.
struct TrendLayout {
    QRectF plot;  // the lines are drawn inside
    TrendAxis x;  // simulated seconds
    TrendAxis y;  // the values of all three series
    double xLabelsTop = 0;
    double titleTop = 0;
    double legendTop = 0;
};

// The newest samples that one repaint draws at most, per series.
inline constexpr std::size_t trendMaxSamples = 600;

// Samples whose time or value is not finite are left out of the scale; a value that is not
// finite breaks its line. Every finite value lies inside the y domain, and an all-equal series
// still gets a scale of its own around the value.
TrendLayout layoutTrend(const QRectF& area, std::span<const TrendPoint> samples);

// The chart: grid and tick labels, the lines "PV", "SP" (dashed) and "AQ", the x axis title
// "Zeit (s)" and the legend. Of more than 600 samples only the newest 600 are drawn.
void paintTrend(QPainter& painter, const QRectF& area, std::span<const TrendPoint> samples,
                const TrendColours& colours);

// The chart as a widget, as wide as its row and 160 pixels high; it paints the samples it was
// last given, afresh on every repaint.
class TrendChart final : public QWidget {
    Q_OBJECT

public:
    static constexpr int chartHeight = 160;

    explicit TrendChart(QWidget* parent = nullptr);

    void setSamples(std::vector<TrendPoint> samples);
    const std::vector<TrendPoint>& samples() const { return samples_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrendPoint> samples_;
};

}  // namespace gatterbau
