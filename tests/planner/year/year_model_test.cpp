/*
 * Checks the pure functions behind the year page: which dot a day shows on each layer, how a point
 * on a month grid maps to a day index, day-of-year counting and the year step, and the month
 * header and hover texts. Days are built with the local day() helper and summed with totalsOf, so
 * monthSummary is fed DayTotals. Every check uses fixed dates and a kcal goal of 2200, so nothing
 * depends on the clock.
 */
#include "l10n/l10n.h"
#include "planner/year/year_model.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Fields go in YearDay's declaration order; the defaults make an empty, untrained, non-rest day
// with no kcal, which the none cases rely on.
YearDay day(const QDate &date, Counts counts = {}, bool trained = false, bool rest = false,
            std::optional<qint64> kcal = {})
{
    return {date, counts, trained, rest, kcal};
}

// The days added up as the year's figures file them under their month.
DayTotals totalsOf(const QList<YearDay> &days)
{
    DayTotals sum;
    for (const YearDay &d : days)
        sum.add(d.counts, d.trained, d.kcal);
    return sum;
}

} // namespace

TEST(YearModel, DotsByLayer)
{
    // With today fixed, 9 June is past and shows its dot, while 11 June is after today and never
    // does.
    const QDate today(2026, 6, 10), past(2026, 6, 9), future(2026, 6, 11);
    const struct
    {
        YearDay day;
        Layer layer;
        Dot dot;
    } cases[] = {
        {day(past), Layer::todos, Dot::none},
        {day(past, {0, 3}), Layer::todos, Dot::l0},
        {day(past, {1, 3}), Layer::todos, Dot::l1},
        {day(past, {2, 3}), Layer::todos, Dot::l1},
        {day(past, {3, 9}), Layer::todos, Dot::l2},
        {day(past, {4, 9}), Layer::todos, Dot::l2},
        {day(today, {5, 9}), Layer::todos, Dot::l3},
        {day(past, {}, true, false), Layer::training, Dot::tr},
        {day(past, {}, false, true), Layer::training, Dot::rs},
        {day(past, {}, false, false), Layer::training, Dot::none},
        {day(past, {}, false, false, 0), Layer::food, Dot::lo},
        {day(past, {}, false, false, 1759), Layer::food, Dot::lo},
        {day(past, {}, false, false, 1760), Layer::food, Dot::ok},
        {day(past, {}, false, false, 2420), Layer::food, Dot::ok},
        {day(past, {}, false, false, 2421), Layer::food, Dot::hi},
        {day(past), Layer::food, Dot::none},
        // Nothing after today shows, whatever the day holds.
        {day(future, {5, 5}, true, false, 2000), Layer::todos, Dot::none},
        {day(future, {5, 5}, true, false, 2000), Layer::training, Dot::none},
        {day(future, {5, 5}, true, false, 2000), Layer::food, Dot::none},
    };
    // Several rows share a date, so the message adds the layer number and the kcal, printing -1
    // when there is none.
    for (const auto &c : cases)
        EXPECT_EQ(dotOf(c.day, c.layer, today, 2200), c.dot)
            << c.day.date.toString(Qt::ISODate).toStdString() << " layer " << int(c.layer) << " kcal "
            << c.day.kcal.value_or(-1);
}

TEST(YearModel, DayUnderAPointOfTheGrid)
{
    // March 2026 starts on a Sunday: six blank cells lead.
    const int lead = leadOf(2026, 3);
    // Each grid column is 19 wide and a cell is 14 of that, so x = 6·19+14 still hits the 1st and
    // 6·19+14.5 falls in the gap. The 31st is index 30: (30+6) % 7 = 1 gives its column and (30+6)
    // / 7 = 5 gives its row, hence (19+7, 5·19+7). Column 2 of that row would be index 31, past a
    // 31-day month.
    ASSERT_EQ(lead, 6);
    const struct
    {
        QPointF at;
        std::optional<int> day;
    } cases[] = {
        {{6 * 19 + 7, 7}, 0},          // the 1st
        {{6 * 19 + 14, 14}, 0},        // its far corner
        {{6 * 19 + 14.5, 7}, {}},      // the gap to its right
        {{7, 19 + 16}, {}},            // the gap below a row
        {{7, 7}, {}},                  // a blank cell before the 1st
        {{7, 19 + 7}, 1},              // Monday the 2nd
        {{19 + 7, 5 * 19 + 7}, 30},     // the 31st
        {{2 * 19 + 7, 5 * 19 + 7}, {}}, // past the end of the month
        {{7 * 19 + 2, 19 + 7}, {}},     // right of the grid
        {{-1, 19 + 7}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dayAt(c.at, lead, 31), c.day) << c.at.x() << "," << c.at.y();
    // cellOf gives a cell's top-left corner: index 0 after 6 blanks is column 6 of row 0, and
    // index 1 wraps to column 0 of row 1.
    EXPECT_EQ(cellOf(0, lead), QPointF(6 * 19, 0));
    EXPECT_EQ(cellOf(1, lead), QPointF(0, 19));
}

TEST(YearModel, ElapsedDaysAndTheYearStep)
{
    // The count includes the date itself, so 1 January is day 1. A year that has ended counts all
    // its days (366 for 2024), and a year still ahead counts 0.
    EXPECT_EQ(elapsedDays(2026, QDate(2026, 1, 1)), 1);
    EXPECT_EQ(elapsedDays(2026, QDate(2026, 12, 31)), 365);
    EXPECT_EQ(elapsedDays(2024, QDate(2024, 12, 31)), 366);
    EXPECT_EQ(elapsedDays(2025, QDate(2026, 1, 1)), 365);
    EXPECT_EQ(elapsedDays(2027, QDate(2026, 12, 31)), 0);
    EXPECT_EQ(l10n().yearDayOf(elapsedDays(2026, QDate(2026, 1, 1)), daysInYear(2026)), "day 1 of 365");

    // The step lands on the 1st of the month, so neither 31 March nor 29 February has to exist in
    // the target year.
    EXPECT_EQ(yearStep(QDate(2026, 3, 31), -1), QDate(2025, 3, 1));
    EXPECT_EQ(yearStep(QDate(2024, 2, 29), 1), QDate(2025, 2, 1));
    EXPECT_EQ(dayScreen(Layer::todos), Screen::week);
    EXPECT_EQ(dayScreen(Layer::training), Screen::training);
    EXPECT_EQ(dayScreen(Layer::food), Screen::food);
}

TEST(YearModel, MonthSummaryAndAHoveredDay)
{
    const QList<YearDay> days{day(QDate(2026, 3, 1), {2, 3}, true, false, 1801),
                              day(QDate(2026, 3, 2), {1, 1}, false, true, 1800),
                              day(QDate(2026, 3, 3))};
    EXPECT_EQ(monthSummary(totalsOf(days), Layer::todos), "3 done");
    EXPECT_EQ(monthSummary(totalsOf(days), Layer::training), "1 day");
    EXPECT_EQ(monthSummary(totalsOf(days), Layer::food), "avg 1,801"); // 1800.5
    // No done rows, a rest day but no training, and no kcal give an empty header on every layer,
    // not a zero.
    const QList<YearDay> empty{day(QDate(2026, 3, 3)), day(QDate(2026, 3, 4), {0, 2}, false, true)};
    EXPECT_EQ(monthSummary(totalsOf(empty), Layer::todos), "");
    EXPECT_EQ(monthSummary(totalsOf(empty), Layer::training), "");
    EXPECT_EQ(monthSummary(totalsOf(empty), Layer::food), "");

    // Parts are joined by a middle dot and a part the day lacks is left out, so an empty day is
    // just its date.
    EXPECT_EQ(aboutDay(days[0]), "Mar 1 · 2/3 done · trained · 1,801 kcal");
    EXPECT_EQ(aboutDay(days[1]), "Mar 2 · 1/1 done · rest · 1,800 kcal");
    EXPECT_EQ(aboutDay(days[2]), "Mar 3");
}
