#pragma once

#include "journal/rows/model.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>

namespace ovrin {

class Db;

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

    bool empty() const;
    bool operator==(const DayFigures &) const = default;
};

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
    // The week as the database holds it.
    using ReadWeek = std::function<Week(const WeekId &)>;

    FigureTable(Db &db, ReadWeek read);

    // The saved days from … to that hold anything, by date; none when the
    // figures cannot be kept.
    std::optional<QHash<QDate, DayFigures>> saved(const QDate &from, const QDate &to);

private:
    bool prepare();
    void refresh(const QString &from, const QString &to);

    Db &db;
    ReadWeek readWeek;
    bool kept = false;
    bool unavailable = false;
};

} // namespace ovrin
