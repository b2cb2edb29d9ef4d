#pragma once

#include "journal/rows/model.h"

#include "journal/grammar/food.h"
#include "journal/grammar/training.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace ovrin {

class Db;
namespace sql {
class Connection;
}

// What the year and trends pages read of one day, worked out by one parse of its
// food and training text.
struct DayFigures
{
    QDate date;
    Counts counts;
    bool trained = false;           // trainedOn()
    bool rest = false;              // isRest()
    std::optional<qint64> minutes;  // the session's totalMinutes()
    bool meals = false;             // the food text holds a meal
    qint64 kcal = 0;                // the known kcal of the meals
    double protein = 0;             // the protein of the meals
    QStringList heads;              // the texts of the depth-0 rows as written, in outline order; none empty
    QStringList foods;              // every food item's name, in text order
    // Its food or training is still being read: what they give is left out above, and
    // the figures come again once they are in.
    bool reading = false;

    bool empty() const;
    bool operator==(const DayFigures &) const = default;
};

// The figures of the day from what the grammars read in its training and food; a
// reading that is none (still being read) leaves its part out, and the figures say so.
DayFigures figuresOf(const Day &day, const Session *training, const FoodDay *food);
// Reads both texts on the spot.
DayFigures figuresOf(const Day &day);

// The figures of the saved days, kept in the database beside the rows they come
// from, so that a page showing months or years of figures reads them rather than
// parsing every day's text. Triggers record each date whose rows change; a read
// works out again only the weeks of the changed dates it asks for, so nothing is
// parsed twice and a journal's age does not reach the pages. A database that cannot
// hold the tables (read-only) is answered with none, and the caller reads the days.
class FigureTable
{
public:
    // The figures of the week's days as the database holds them; none when they cannot
    // be known now (a day of it is still being read, or the week differs from the
    // file while it is edited): its dates are worked out at a later read.
    using WeekFigures = std::function<std::optional<std::array<DayFigures, 7>>(const WeekId &)>;

    FigureTable(Db &db, WeekFigures figures);

    // The saved days from … to that hold anything, by date, and those whose figures
    // could not be worked out now, as `reading`; none when the figures cannot be kept.
    std::optional<QHash<QDate, DayFigures>> saved(const QDate &from, const QDate &to);
    // Keeps the figures of a week as the database holds it, worked out elsewhere (a
    // week leaving the cache), so that no later read works them out again.
    void record(const std::array<DayFigures, 7> &week);

private:
    bool prepare();
    // The weeks whose changed dates were left as they were.
    QSet<WeekId> refresh(const QString &from, const QString &to);
    void put(sql::Connection &conn, const DayFigures &f);

    Db &db;
    WeekFigures weekFigures;
    bool kept = false;
    bool unavailable = false;
};

} // namespace ovrin
