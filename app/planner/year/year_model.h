#pragma once

// What the year page shows of its statistics, kept apart from the widgets so
// that the rules can be checked without a screen.

#include "journal/store/day_totals.h"
#include "kit/layer.h"
#include "planner/year/year_stats.h"
#include "shell/nav.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace ovrin {

// The look of one day on a month card.
enum class Dot { none, l0, l1, l2, l3, tr, rs, lo, ok, hi };

Dot dotOf(const YearDay &day, Layer layer, const QDate &today, int kcalGoal);

// The month grid: 14-pixel cells 19 apart, Monday first.
namespace yearGrid {
inline constexpr double cell = 14;
inline constexpr double pitch = 19;
inline constexpr double width = 128;
inline constexpr double height = 109;
} // namespace yearGrid

// The weekday of the 1st, Monday 0 … Sunday 6.
int leadOf(int year, int month);
// The index of the day under a point of the grid; none in the gaps between
// cells, on blank cells and outside the grid.
std::optional<int> dayAt(const QPointF &point, int lead, int days);
// The top-left corner of day i's cell.
QPointF cellOf(int index, int lead);

int daysInYear(int year);
// Days of the year gone by on `today`: today's day of the year in the current
// year, all of them for a past year, none for a future one.
int elapsedDays(int year, const QDate &today);

// The pager's year step: the 1st of the same month a year away.
QDate yearStep(const QDate &date, int direction);

// The page a day opens on for the layer.
Screen dayScreen(Layer layer);

// A month card's summary line from the month's totals; empty when there is
// nothing to sum up.
QString monthSummary(const DayTotals &month, Layer layer);
// A hovered day in words, whatever the layer.
QString aboutDay(const YearDay &day);

// One figure beside the layer switch.
struct YearPill
{
    QString value;
    QString caption;
    QColor fill;
    QColor color;
    std::optional<QColor> captionColor;
};
QList<YearPill> yearPills(const YearStats &stats, Layer layer);

// One legend entry; the hint that ends the legend has no dot.
struct LegendEntry
{
    std::optional<Dot> dot;
    QString label;
};
QList<LegendEntry> yearLegend(Layer layer);

} // namespace ovrin
