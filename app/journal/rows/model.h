#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace ovrin {

// Date functions on local calendar dates. A QDate has no time of day, so a
// daylight-saving change can never move a day off its date.
QDate addDays(const QDate &date, qint64 n);
QDate midnight(const QDateTime &dateTime);
bool sameDate(const QDate &a, const QDate &b);
QString isoDate(const QDate &date); // 2024-03-05; the year without leading zeros
QDate mondayOf(const QDate &date);
QDate firstMonday(int year);
std::optional<QDate> parseIsoDate(const QString &text); // inverse of isoDate; none when malformed
std::optional<QDate> validDate(int year, int month, int day); // none for a day the calendar lacks

struct ItemArgs
{
    std::optional<int> id;
    std::optional<QString> uid;
    bool done = false;
    bool note = false;
    int depth = 0;
};

// One outline row.
struct Item
{
    int id;                     // unique within the run, never stored
    std::optional<QString> uid; // database row id once saved
    QString text;
    bool done = false;
    bool note = false;
    int depth = 0;

    explicit Item(QString text = {}, ItemArgs args = {});
    static int nextId();
};

struct Counts
{
    int done = 0;
    int total = 0;
    bool operator==(const Counts &) const = default;
};

struct Day
{
    QDate date;
    QList<Item> items;
    QString training;
    QString food;

    // counts() as tally() last worked it out, so that pages rebuilt on every
    // change do not walk a long day each time. The Store drops it on every
    // typed() and changed() of the day's week (unless a keystroke left its
    // row's done, note and blankness as they were): tally() is for days the
    // Store holds, other Days call counts().
    mutable std::optional<Counts> kept;

    void normalize();
    Counts counts() const;
    Counts tally() const;
    void forgetTally() const { kept.reset(); }
    // Whether a row is a to-do that counts: not a note, and not blank.
    static bool counted(const Item &item);
    bool indent(int i);
    bool outdent(int i);
    bool move(int i, int dir);
};

// Rows walked by Day::counts() since start, for tests that show a change
// notice does not walk the day again.
qint64 rowsCounted();

struct WeekId
{
    int year = 0;
    int week = 0;

    WeekId() = default;
    WeekId(int year, int week) : year(year), week(week) {}

    static WeekId of(const QDate &date);
    QDate monday() const;
    WeekId add(int n) const;
    static int weeksIn(int year);
    QString toString() const;
    static std::optional<WeekId> tryParse(const QString &text);

    bool operator==(const WeekId &) const = default;
    auto operator<=>(const WeekId &) const = default;
};

inline size_t qHash(const WeekId &w, size_t seed = 0)
{
    return qHashMulti(seed, w.year, w.week);
}

struct Week
{
    WeekId id;
    std::array<Day, 7> days;
    QString text;

    explicit Week(const WeekId &id);
};

} // namespace ovrin

template <> struct std::hash<ovrin::WeekId>
{
    size_t operator()(const ovrin::WeekId &w) const noexcept { return qHash(w); }
};
