#include "panels/truth_table_view.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include "panels/panel_style.hpp"
#include "support/colour_test.hpp"
#include "support/qstring_print.hpp"
#include "theme/theme.hpp"

namespace gatterbau {
namespace {

using Filter = WahrheitstabelleSheet::Filter;
using Rows = std::vector<std::int64_t>;

// Two inputs, two outputs, instants 0, 1.5 and 3 s: row 1 drops Q1 at 1.5; row 3 drops Q2 at
// 1.5 and Q1 at 3; rows 0 and 2 never change, and at 3 s nothing is on.
Wahrheitstabelle fixture() {
    Wahrheitstabelle t;
    t.eingaenge = {{"I1", "<b>Taster</b>"}, {"I2", ""}};
    t.ausgaenge = {{"Q1", "Lampe"}, {"Q2", ""}};
    t.zeitpunkte = {0, 1.5, 3};
    t.zeilen = {
        {{false, false}, {{0, {false, false}}}},
        {{false, true}, {{0, {true, false}}, {1.5, {false, false}}}},
        {{true, false}, {{0, {false, false}}}},
        {{true, true}, {{0, {true, true}}, {1.5, {true, false}}, {3, {false, false}}}},
    };
    t.dauer = 3.1;
    return t;
}

TEST(TruthTableRows, FiltersAtEachInstant) {
    const Wahrheitstabelle table = fixture();
    struct Case {
        std::int64_t moment;
        Filter filter;
        Rows rows;
    };
    const Case cases[] = {
        {0, Filter::alle, {0, 1, 2, 3}}, {0, Filter::an, {1, 3}},        {0, Filter::geaendert, {}},
        {1, Filter::alle, {0, 1, 2, 3}}, {1, Filter::an, {3}},           {1, Filter::geaendert, {1, 3}},
        {2, Filter::alle, {0, 1, 2, 3}}, {2, Filter::an, {}},            {2, Filter::geaendert, {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gezeigteZeilen(table, c.moment, c.filter), c.rows)
            << "moment " << c.moment << ", filter " << WahrheitstabelleSheet::rawValue(c.filter);
}

// Exactly the changed output cells are marked, so a row shows under "Geändert" exactly when one
// of its cells is marked; nothing is marked at the first instant.
TEST(TruthTableRows, MarksExactlyTheChangedOutputs) {
    const Wahrheitstabelle table = fixture();
    using Marks = std::vector<std::pair<std::int64_t, std::size_t>>;
    const Marks expected[] = {{}, {{1, 0}, {3, 1}}, {{3, 0}}};
    for (std::int64_t moment = 0; moment < 3; ++moment) {
        Marks marks;
        Rows changedRows;
        for (std::int64_t row = 0; row < 4; ++row) {
            bool any = false;
            for (std::size_t k = 0; k < 2; ++k)
                if (markiert(table, row, moment, k)) {
                    marks.emplace_back(row, k);
                    any = true;
                }
            if (any) changedRows.push_back(row);
        }
        EXPECT_EQ(marks, expected[moment]) << "moment " << moment;
        EXPECT_EQ(changedRows, gezeigteZeilen(table, moment, Filter::geaendert)) << "moment " << moment;
    }
}

class TableViewTest : public ::testing::Test {
protected:
    TableViewTest() {
        view.resize(500, 300);
        view.setTabelle(std::make_shared<const Wahrheitstabelle>(fixture()), 0, Filter::alle);
    }

    QImage picture() { return view.viewport()->grab().toImage(); }
    // The middle of the left edge of a row's number column, clear of its text.
    static QPoint rowPoint(int position) {
        return {2, TabellenAnsicht::kopfHoehe + position * TabellenAnsicht::zeilenHoehe + TabellenAnsicht::zeilenHoehe / 2};
    }
    // A point on the left edge of a value cell's outline (column 0 is the first input).
    static QPoint outlinePoint(int column, int position, int inputs = 2) {
        const int x = TabellenAnsicht::nrBreite + TabellenAnsicht::nrAbstand + column * TabellenAnsicht::zellenBreite +
                      (column >= inputs ? 1 : 0);
        return {x + 3, rowPoint(position).y()};
    }

    TabellenAnsicht view;
};

TEST_F(TableViewTest, NoticeWhenNoRowShows) {
    EXPECT_EQ(view.hinweis(), "");
    view.setFilter(Filter::geaendert);
    EXPECT_EQ(view.hinweis(), "Nichts geändert");
    view.setMoment(1);
    EXPECT_EQ(view.hinweis(), "");
    view.setFilter(Filter::an);
    view.setMoment(2);
    EXPECT_EQ(view.hinweis(), "Kein Ausgang an");
    view.setFilter(Filter::alle);
    EXPECT_EQ(view.hinweis(), "");
    EXPECT_EQ(view.zeilen(), (Rows{0, 1, 2, 3}));
    // A moment past the last instant is held at the last.
    view.setMoment(99);
    view.setFilter(Filter::geaendert);
    EXPECT_EQ(view.zeilen(), (Rows{3}));
}

// Stripes follow the row index, not the position: rows 1 and 3 alone are both striped.
TEST_F(TableViewTest, StripesFollowTheRowIndex) {
    const QColor clear = view.palette().color(QPalette::Window);
    QImage all = picture();
    EXPECT_EQ(all.pixelColor(rowPoint(0)), clear);
    EXPECT_NE(all.pixelColor(rowPoint(1)), clear);
    EXPECT_EQ(all.pixelColor(rowPoint(2)), clear);

    view.setMoment(1);
    view.setFilter(Filter::geaendert);
    ASSERT_EQ(view.zeilen(), (Rows{1, 3}));
    QImage changed = picture();
    EXPECT_NE(changed.pixelColor(rowPoint(0)), clear);
    EXPECT_EQ(changed.pixelColor(rowPoint(0)), changed.pixelColor(rowPoint(1)));
}

// The outline sits on the changed output cells only, never on an input cell.
TEST_F(TableViewTest, OutlinesOnlyChangedOutputCells) {
    const QColor lamp = Theme::lampOn();
    const auto outlined = [&](const QImage& image, int column, int position) {
        return testing::colourNear(image.pixelColor(outlinePoint(column, position)), lamp, 40);
    };
    EXPECT_FALSE(outlined(picture(), 2, 1));

    view.setMoment(1);  // rows 0..3 shown: row 1 changed Q1, row 3 changed Q2
    const QImage image = picture();
    EXPECT_TRUE(outlined(image, 2, 1));
    EXPECT_FALSE(outlined(image, 3, 1));
    EXPECT_TRUE(outlined(image, 3, 3));
    EXPECT_FALSE(outlined(image, 2, 3));
    for (int column = 0; column < 2; ++column)
        for (int position = 0; position < 4; ++position) EXPECT_FALSE(outlined(image, column, position));
}

// The header cell's tooltip is its comment as written; an empty comment has none.
TEST_F(TableViewTest, HeaderTooltipIsThePlainComment) {
    view.show();
    const auto tipAt = [&](int column) {
        const QPoint at(TabellenAnsicht::nrBreite + TabellenAnsicht::nrAbstand + column * TabellenAnsicht::zellenBreite + 32,
                        20);
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0), panel_style::plainToolTip("<b>Taster</b>"));
    EXPECT_NE(tipAt(0), "<b>Taster</b>");
    EXPECT_EQ(tipAt(1), "");
}

}  // namespace
}  // namespace gatterbau
