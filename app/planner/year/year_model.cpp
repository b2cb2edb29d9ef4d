/*
 * Holds the year page's rules apart from its widgets. These cover which Dot a day gets for each
 * layer, the month grid geometry, the day counts for the year bar, and the texts of month
 * summaries, hover lines, figure pills and the legend. The grid puts lead blank cells first, then
 * fills seven days to a row with Monday in column 0. dayAt and cellOf both use that layout, so one
 * turns a point into a day index and the other turns an index back into its cell. Texts come from
 * l10n and colours from the palette.
 */
#include "planner/year/year_model.h"

#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <cmath>

namespace ovrin {

Dot dotOf(const YearDay &day, Layer layer, const QDate &today, int goal)
{
    if (day.date > today)
        return Dot::none;
    switch (layer) {
    case Layer::food:
        // A day with no meal has no kcal, so it stays blank instead of counting as under the goal.
        if (!day.kcal)
            return Dot::none;
        if (underGoal(*day.kcal, goal))
            return Dot::lo;
        return overGoal(*day.kcal, goal) ? Dot::hi : Dot::ok;
    case Layer::training:
        if (day.trained)
            return Dot::tr;
        return day.rest ? Dot::rs : Dot::none;
    case Layer::todos:
        break;
    }
    if (day.counts.total == 0)
        return Dot::none;
    const int done = day.counts.done;
    if (done <= 0)
        return Dot::l0;
    if (done <= 2)
        return Dot::l1;
    return done <= 4 ? Dot::l2 : Dot::l3;
}

int leadOf(int year, int month)
{
    // Qt numbers Monday 1 to Sunday 7, so a month starting on a Wednesday gives 2 blank leading
    // cells.
    return QDate(year, month, 1).dayOfWeek() - 1;
}

std::optional<int> dayAt(const QPointF &p, int lead, int days)
{
    // Negative points are turned away first, since floor would otherwise give column or row −1.
    if (p.x() < 0 || p.y() < 0)
        return std::nullopt;
    const int column = int(std::floor(p.x() / yearGrid::pitch));
    const int row = int(std::floor(p.y() / yearGrid::pitch));
    // A point more than 14 units into its 19-unit pitch lies in a gap. Take lead 2 and the point
    // (45, 20): that is column 2, row 1, with offsets 7 and 1 inside the cell, so the index is 2 +
    // 7 − 2 = 7.
    if (column > 6 || p.x() - yearGrid::pitch * column > yearGrid::cell ||
        p.y() - yearGrid::pitch * row > yearGrid::cell)
        return std::nullopt;
    const int index = column + 7 * row - lead;
    // Leading blanks give a negative index, and cells past the last day give days or more; both
    // give none.
    if (index < 0 || index >= days)
        return std::nullopt;
    return index;
}

QPointF cellOf(int index, int lead)
{
    const int cell = lead + index;
    // This undoes dayAt: with lead 2, index 7 is cell 9, column 2, row 1, with its corner at (38,
    // 19).
    return {yearGrid::pitch * (cell % 7), yearGrid::pitch * (cell / 7)};
}

int daysInYear(int year)
{
    return QDate::isLeapYear(year) ? 366 : 365;
}

int elapsedDays(int year, const QDate &today)
{
    if (year < today.year())
        return daysInYear(year);
    if (year > today.year())
        return 0;
    // In the current year today itself counts as gone, so 1 January gives 1.
    return today.dayOfYear();
}

QDate yearStep(const QDate &date, int direction)
{
    // Moving to the 1st keeps the date valid, so 29 February steps into a non-leap year without
    // trouble.
    return QDate(date.year() + direction, date.month(), 1);
}

Screen dayScreen(Layer layer)
{
    switch (layer) {
    case Layer::training:
        return Screen::training;
    case Layer::food:
        return Screen::food;
    case Layer::todos:
        break;
    }
    return Screen::week;
}

QString monthSummary(const DayTotals &sum, Layer layer)
{
    // While a day is still being read, the line says so rather than showing a partial sum.
    if (sum.reading)
        return l10n().dayReading();
    switch (layer) {
    case Layer::food: {
        const std::optional<qint64> average = sum.kcalAverage();
        return average ? l10n().yearAverage(number(*average)) : QString();
    }
    case Layer::training:
        return sum.trainedDays == 0 ? QString() : l10n().yearMonthTrained(sum.trainedDays);
    case Layer::todos:
        break;
    }
    return sum.done == 0 ? QString() : l10n().yearMonthDone(sum.done);
}

QString aboutDay(const YearDay &day)
{
    // Trained and rest are exclusive here, with trained winning, as in dotOf; the parts are joined
    // with a middle dot.
    QStringList words{dayMonthShort(day.date)};
    if (day.counts.total > 0)
        words << l10n().yearDayDone(day.counts.done, day.counts.total);
    if (day.trained)
        words << l10n().yearDayTrained();
    else if (day.rest)
        words << l10n().yearDayRest();
    if (day.kcal)
        words << l10n().yearDayKcal(number(*day.kcal));
    return words.join(QStringLiteral(" · "));
}

QList<YearPill> yearPills(const YearStats &s, Layer layer)
{
    // The dash stands for a figure with nothing behind it, such as no average or no top entry.
    const QString dash = QStringLiteral("—");
    if (s.reading) {
        // A day still being read would change every figure: none is shown as final.
        const QString wait = QStringLiteral("…");
        const QString reading = l10n().dayReading();
        if (layer == Layer::food)
            return {
                {wait, reading, palette::mint, palette::ink, {}},
                {wait, l10n().yearDaysLogged(), palette::white, palette::ink, {}},
                {wait, l10n().yearNearGoal(number(s.kcalGoal)), palette::yellow, palette::ink, {}},
                {wait, l10n().yearMostEaten(), palette::pink, palette::ink, {}},
            };
        // Every layer but food shows the same four waiting pills, led by a violet one.
        return {
            {wait, reading, palette::violet, palette::white, palette::white},
            {wait, l10n().yearOfPlanned(), palette::white, palette::ink, {}},
            {wait, l10n().yearTrainingDays(), palette::orange, palette::ink, {}},
            {wait, l10n().yearTopTopic(), palette::yellow, palette::ink, {}},
        };
    }
    if (layer == Layer::food) {
        const auto average = s.kcalAverage();
        return {
            {average ? number(*average) : dash, l10n().yearKcalAverage(), palette::mint, palette::ink, {}},
            {QString::number(s.foodDays), l10n().yearDaysLogged(), palette::white, palette::ink, {}},
            {percent(s.nearGoalShare()), l10n().yearNearGoal(number(s.kcalGoal)), palette::yellow,
             palette::ink, {}},
            {s.topFood ? s.topFood->text : dash,
             s.topFood ? l10n().yearMostEatenTimes(s.topFood->count) : l10n().yearMostEaten(),
             palette::pink, palette::ink, {}},
        };
    }
    // Outside food, the pills give the done count, the share done, the training days and the top
    // topic, with a dash when there is none.
    return {
        {number(s.done), l10n().yearDoneCaption(), palette::violet, palette::white, palette::white},
        {percent(s.shareDone()), l10n().yearOfPlanned(), palette::white, palette::ink, {}},
        {QString::number(s.trainedDays), l10n().yearTrainingDays(), palette::orange, palette::ink, {}},
        {s.topTopic ? s.topTopic->text : dash,
         s.topTopic ? l10n().yearTopTopicDays(s.topTopic->count) : l10n().yearTopTopic(), palette::yellow,
         palette::ink, {}},
    };
}

// Each list holds the dots dotOf can give for the layer, ending with an entry that has no dot;
// Dot::none is never listed.
QList<LegendEntry> yearLegend(Layer layer)
{
    switch (layer) {
    case Layer::training:
        return {{Dot::tr, l10n().yearLegendTrained()}, {Dot::rs, l10n().yearLegendRest()},
                {std::nullopt, l10n().yearOpenTraining()}};
    case Layer::food:
        return {{Dot::lo, l10n().yearLegendUnder()}, {Dot::ok, l10n().yearLegendNear()},
                {Dot::hi, l10n().yearLegendOver()}, {std::nullopt, l10n().yearOpenFood()}};
    case Layer::todos:
        break;
    }
    return {{Dot::l0, l10n().yearLegendNothing()},
            {Dot::l1, QStringLiteral("1–2")},
            {Dot::l2, QStringLiteral("3–4")},
            {Dot::l3, l10n().yearLegendFivePlus()},
            {std::nullopt, l10n().yearOpenWeek()}};
}

} // namespace ovrin
