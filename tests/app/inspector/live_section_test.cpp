/*
 * Checks the section that shows a simulated block's pin values, and the trend chart it holds for a
 * PI controller. The section tests set terminals on a simulator, step it, and then build or
 * refresh a section from a block and that simulator; a section already built needs refresh() to
 * follow further steps. The chart tests use no simulator: they paint hand-made samples into an
 * image and ask the layout function, given the same samples and area, where in the image to look.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <limits>
#include <vector>

#include "inspector/live_section.hpp"
#include "inspector/trend_chart.hpp"
#include "support/colour_test.hpp"
#include "support/diagram_builder.hpp"
#include "theme/theme.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;

// I1 → Q1, AI1 → AQ1 and AI1 → PV of a PI controller.
struct Plan {
    Uuid i1, q1, ai1, aq1, pi;
    Diagram diagram;

    Plan() {
        DiagramBuilder b;
        i1 = b.add(BlockKind::input, 1);
        q1 = b.add(BlockKind::output, 1);
        ai1 = b.add(BlockKind::analogInput, 1);
        aq1 = b.add(BlockKind::analogOutput, 1);
        pi = b.add(BlockKind::piController, 1);
        // Each wire names the source and its output pin, then the target and its input pin. Pin 2
        // of the controller is PV, so a value set on AI1 shows up there.
        b.wire(i1, 0, q1, 0).wire(ai1, 0, aq1, 0).wire(ai1, 0, pi, 2);
        diagram = b.diagram();
    }
    // The reference points into `diagram`, so it is good for as long as this plan lives and its
    // blocks stay put. An unknown id throws, which ends the test with a message.
    const Block& block(const Uuid& id) const {
        if (const Block* found = diagram.block(id)) return *found;
        throw std::logic_error("no such block");
    }
    // A default date and a fixed random seed make every run the same.
    Simulator simulator() const { return Simulator(diagram, Date{}, RandomSource(1)); }
};

// Members are initialised in the order they are declared: `plan` must stay first, because the
// simulator and the controller's reference are made from it.
class LiveSectionTest : public ::testing::Test {
protected:
    const Plan plan;
    Simulator sim = plan.simulator();
    const Block& pi = plan.block(plan.pi);
};

TEST_F(LiveSectionTest, ShowsPinRowsRoundedWithTheirNames) {
    sim.set("I:I1", 1);
    sim.set("AI:AI1", 12.6);
    sim.step();
    sim.step();

    LiveSection q1(plan.block(plan.q1), sim);
    EXPECT_EQ(q1.title(), "Live");
    EXPECT_EQ(q1.inputText(0), "1");
    EXPECT_EQ(q1.outputText(0), "1");
    LiveSection aq1(plan.block(plan.aq1), sim);
    // 12.6 becomes 13, which tells rounding from cutting off the decimals.
    EXPECT_EQ(aq1.inputText(0), "13");
    EXPECT_EQ(aq1.outputText(0), "13");

    // Labels: "Eingang" for the unnamed input, the output's own name; no live text, no chart.
    const auto* form = qobject_cast<QFormLayout*>(q1.layout());
    ASSERT_NE(form, nullptr);
    // A field without a label gives an empty string, which then stands out in the list compared
    // below.
    const auto labelOf = [&](QWidget* field) {
        auto* label = qobject_cast<QLabel*>(form->labelForField(field));
        return label != nullptr ? label->text() : QString();
    };
    QStringList rowLabels;
    // Rows the section keeps but hides are skipped, so the list holds what a user would see.
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        if (field != nullptr && field->widget() != nullptr && form->isRowVisible(row))
            rowLabels << labelOf(field->widget());
    }
    EXPECT_EQ(rowLabels, (QStringList{"Eingang", "Q"}));
    EXPECT_FALSE(q1.hasLiveRow());
    EXPECT_EQ(q1.chart(), nullptr);

    // Values in fixed-width digits.
    auto* value = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::FieldRole)->widget());
    ASSERT_NE(value, nullptr);
    // QFontInfo describes the font really in use, while QFont would give back what was asked for.
    EXPECT_TRUE(QFontInfo(value->font()).fixedPitch());
}

TEST(LiveSection, ValueNoIntegerHoldsShowsQuestionMark) {
    const Plan plan;
    // 1e300 is finite but far beyond any integer type, and converting it to one is undefined in
    // C++. A check for finite values alone would not be enough.
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        // A new simulator for each value, so nothing carries over from the one before.
        Simulator sim = plan.simulator();
        sim.set("AI:AI1", value);
        sim.step();
        LiveSection section(plan.block(plan.aq1), sim);
        EXPECT_EQ(section.inputText(0), "?") << value;
    }
}

TEST_F(LiveSectionTest, PiControllerShowsChartFromTheSecondSample) {
    sim.set("AI:AI1", 300);
    LiveSection section(pi, sim);
    // The chart exists from the start and is merely hidden, since a line needs two points.
    ASSERT_NE(section.chart(), nullptr);
    EXPECT_FALSE(section.chartShown());

    // The controller's trend takes one sample every ten steps, so ten steps give one and twenty
    // give two.
    for (int i = 0; i < 10; ++i) sim.step();  // one sample
    section.refresh(pi, sim);
    ASSERT_EQ(sim.trend(pi.id).size(), 1u);
    EXPECT_FALSE(section.chartShown());
    EXPECT_TRUE(section.hasLiveRow());
    EXPECT_EQ(section.liveText().toStdString(), *sim.live(pi));

    for (int i = 0; i < 10; ++i) sim.step();  // two samples
    section.refresh(pi, sim);
    EXPECT_TRUE(section.chartShown());
    EXPECT_EQ(section.chart()->samples().size(), 2u);
    // The 300 set on AI1, arriving over the wire at PV.
    EXPECT_EQ(section.inputText(2), "300");
}

TEST_F(LiveSectionTest, OtherKindsNeverShowAChartEvenWithTrendSamples) {
    for (int i = 0; i < 50; ++i) sim.step();
    // A flag that carries the controller's id reads the controller's samples.
    Block flag = plan.block(plan.pi);
    // The copy keeps the controller's id; just the kind differs.
    flag.kind = BlockKind::flag;
    // Makes sure there are enough samples for a chart, so that its absence below is due to the
    // kind.
    ASSERT_GT(sim.trend(flag.id).size(), 1u);

    LiveSection section(flag, sim);
    EXPECT_EQ(section.chart(), nullptr);
    EXPECT_FALSE(section.chartShown());

    // A section that showed the controller drops its chart for the other kind.
    LiveSection switched(plan.block(plan.pi), sim);
    // The constructor already reads the simulator, so no refresh is needed to show samples that
    // are there.
    EXPECT_TRUE(switched.chartShown());
    switched.refresh(flag, sim);
    EXPECT_EQ(switched.chart(), nullptr);
    EXPECT_EQ(switched.inputText(0), "1");  // the controller's A/M, read by the id
    EXPECT_EQ(switched.inputText(1), QString());  // a flag has one input
}

TEST_F(LiveSectionTest, RefreshMakesNoObjects) {
    sim.set("AI:AI1", 400);
    LiveSection section(pi, sim);
    // Counted before the first step, while the chart is still hidden. The chart appears during the
    // loop, and even that must not add an object.
    const qsizetype before = section.findChildren<QObject*>().size();
    for (int tick = 0; tick < 600; ++tick) {
        sim.step();
        section.refresh(pi, sim);
    }
    EXPECT_TRUE(section.chartShown());
    EXPECT_EQ(section.findChildren<QObject*>().size(), before);
}

// --- The chart painter ---

constexpr QRect kChart(0, 0, 320, 160);

QImage paintChart(const std::vector<TrendPoint>& samples, const TrendColours& colours) {
    QImage image(kChart.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it needs filling before anything is drawn or
    // counted.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintTrend(painter, QRectF(kChart), samples, colours);
    return image;
}

// Sets the palette's colours itself, so the result does not depend on the desktop the tests run
// on.
TrendColours lightColours() {
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    return TrendColours::from(palette);
}

// Counts pixels within a tolerance, because smoothed line edges mix with the background. The area
// must lie inside the image.
int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (testing::colourNear(image.pixelColor(x, y), colour, tolerance)) ++n;
    return n;
}

TEST(TrendChart, DrawsPvInTheAnalogColourAndSpDashed) {
    std::vector<TrendPoint> samples;
    for (int i = 0; i < 600; ++i)
        samples.push_back({i * 0.1, 100 + i * 1.0, 500, 300 + 200 * std::sin(i * 0.05)});
    TrendColours colours = lightColours();
    EXPECT_EQ(colours.pv, Theme::analog.in(Appearance::light));
    EXPECT_EQ(colours.aq, Theme::signal.in(Appearance::light));
    colours.sp = QColor(0, 0, 255);  // a colour nothing else uses, to follow the dashes
    const QImage image = paintChart(samples, colours);
    const TrendLayout layout = layoutTrend(QRectF(kChart), samples);
    const QRect plot = layout.plot.toAlignedRect();

    EXPECT_GT(countNear(image, plot, colours.pv, 30), 300);
    EXPECT_GT(countNear(image, plot, colours.aq, 30), 300);

    // Along the set point's row: dashes and gaps in turn, about 4 on and 3 off.
    const double y = plot.bottom() - layout.y.fraction(500) * layout.plot.height();
    int on = 0, switches = 0;
    bool last = false;
    const int left = plot.left() + 2, right = plot.right() - 2;
    for (int x = left; x <= right; ++x) {
        bool blue = false;
        // A thin line at a fractional height is spread over two rows, so both are looked at: for y
        // = 60.3 these are rows 59 and 60.
        for (int row : {static_cast<int>(std::floor(y - 0.5)), static_cast<int>(std::floor(y + 0.5))}) {
            const QColor c = image.pixelColor(x, row);
            // Blue mixed half and half with white has red and green near 128 and counts as dash;
            // white has 255 and does not.
            blue = blue || (c.blue() > 200 && c.red() < 170 && c.green() < 170);
        }
        on += blue ? 1 : 0;
        if (x > left && blue != last) ++switches;
        last = blue;
    }
    const double share = double(on) / (right - left + 1);
    // Four on and three off give a share of 4/7, about 0.57. A solid line would give 1 and a
    // missing one 0.
    EXPECT_GT(share, 0.35);
    EXPECT_LT(share, 0.8);
    // Seven pixels hold two changes, so about twice this number is expected; the margin allows for
    // blurred dash ends.
    EXPECT_GT(switches, (right - left) / 7);
    EXPECT_FALSE(layout.y.labels.empty());
    EXPECT_FALSE(layout.x.labels.empty());
}

TEST(TrendChart, NonFiniteSamplesBreakTheLine) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        TrendPoint gap;
    } cases[] = {{{2, nan, 5, 5}}, {{2, inf, 5, 5}}, {{2, -inf, 5, 5}}, {{nan, 5, 5, 5}}};
    // The first three cases spoil the value and the last one the time. Either must break the line.
    TrendColours colours = lightColours();
    colours.sp = colours.aq = QColor(0, 0, 0, 0);  // PV alone
    for (const Case& c : cases) {
        // PV 5 at every finite sample: an all-equal series still gets a scale.
        std::vector<TrendPoint> samples = {{0, 5, nan, nan}, {1, 5, nan, nan}, c.gap, {3, 5, nan, nan}, {4, 5, nan, nan}};
        // Leaves PV and the time as the sole finite values the gap sample can still bring into the
        // scales.
        samples[2].sp = samples[2].aq = nan;
        const QImage image = paintChart(samples, colours);
        const TrendLayout layout = layoutTrend(QRectF(kChart), samples);
        ASSERT_LT(layout.y.lo, 5);
        ASSERT_GT(layout.y.hi, 5);
        ASSERT_FALSE(layout.y.labels.empty());
        const QRect plot = layout.plot.toAlignedRect();
        // Turns a time into a strip one pixel wide over the plot's full height.
        const auto column = [&](double t) {
            const int x = static_cast<int>(layout.plot.left() + layout.x.fraction(t) * layout.plot.width());
            return QRect(x, plot.top(), 1, plot.height());
        };
        // Drawn from 0 to 1 and from 3 to 4, mid-height, and nothing in the gap at 2.
        EXPECT_GT(countNear(image, column(0.5), colours.pv, 40), 0);
        EXPECT_GT(countNear(image, column(3.5), colours.pv, 40), 0);
        // The wider tolerance makes this the stricter check, as it also catches faint traces of
        // the line.
        EXPECT_EQ(countNear(image, column(2), colours.pv, 80), 0);
        // PV runs at mid-height, so colour up here would come from a stroke drawn towards a value
        // that is not finite.
        EXPECT_EQ(countNear(image, QRect(0, 0, kChart.width(), plot.top() + plot.height() / 4), colours.pv, 80), 0);
    }
}

TEST(TrendChart, HugeValuesKeepAFiniteScaleAndShortLabels) {
    // The distance between the extremes is about 3.4e308, more than a double can hold, so
    // subtracting one end from the other would give infinity.
    const std::vector<TrendPoint> samples = {{0, 1e300, -1e300, 0}, {1, -1.7e308, 1.7e308, 0}};
    const TrendLayout layout = layoutTrend(QRectF(kChart), samples);
    EXPECT_TRUE(std::isfinite(layout.y.lo) && std::isfinite(layout.y.hi));
    EXPECT_LE(layout.y.lo, -1.7e308);
    EXPECT_GE(layout.y.hi, 1.7e308);
    ASSERT_FALSE(layout.y.labels.empty());
    // Written out in full, such a number has over 300 digits, and its label would leave the plot
    // no width.
    for (const QString& label : layout.y.labels) EXPECT_LT(label.size(), 16) << label.toStdString();
    EXPECT_GT(layout.plot.width(), 100);
    paintChart(samples, lightColours());  // and draws without trouble
}

}  // namespace
}  // namespace gatterbau
