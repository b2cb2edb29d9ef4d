#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace ovrin {

class Db;

// The days whose saved training counts for the streak, kept in the database beside
// the training rows. Triggers record every date whose training rows change, and only
// those dates are read and parsed again, so neither start-up nor a change reads the
// whole journal's training. A database that cannot hold the tables (read-only) has
// its days worked out from the training rows on every call instead.
class ActiveDays
{
public:
    explicit ActiveDays(Db &db);

    // Julian day numbers, ascending, as the week cache would read the days from the
    // database: a row counts only when its date is its day's date text.
    const std::vector<qint64> &saved();

private:
    bool prepare();
    void refresh();
    void readAll();

    Db &db;
    bool kept = false;        // the tables exist
    bool unavailable = false; // they could not be made
    bool loaded = false; // `days` mirrors the table
    std::vector<qint64> days;
};

} // namespace ovrin
