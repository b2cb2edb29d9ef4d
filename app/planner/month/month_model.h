#pragma once

// What the month page, its grid, the day picker and the day peek show,
// worked out without a screen so that the rules can be checked directly.

#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "journal/rows/model.h"
#include "journal/store/day_totals.h"
#include "kit/layer.h"
#include "shell/nav.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace ovrin {

class Store;

// One day's texts as read by the grammars (Store::session(), Store::foodDay()).
struct ParsedDay
{
    QString foodText;
    QString trainingText;
    FoodDay food;
    Session session;
    bool blankTraining = true;
    // A long text still being read: its part above is empty meanwhile, and what it
    // would show says so.
    bool trainingReading = false;
    bool foodReading = false;

    bool rest() const { return !blankTraining && session.rest; }
    // A session that is not rest, with an exercise or its own minutes.
    bool hasTraining() const;
    // Something of the session was done, not only planned.
    bool trained() const;
};

// Parsed food and training per date. An entry is taken from the Store again only
// when its text differs from the one it was read from, or was still being read,
// so the cache never serves a stale reading and needs no notification; building
// the same month twice takes nothing again the second time. It keeps the days read
// last, up to kKeptDays, so that browsing months does not grow it with the journal.
class DayParseCache
{
public:
    // Several months either side of the one on screen.
    static constexpr qsizetype kKeptDays = 400;

    // Valid until the next call.
    const ParsedDay &parsed(Store &store, const Day &day);
    // How many texts were parsed; what tests and benchmarks watch.
    int parses() const { return parseCount; }
    qsizetype kept() const { return entries.size(); }
    void clear() { entries.clear(); }

private:
    struct Entry
    {
        ParsedDay parsed;
        quint64 used = 0;
    };
    void forgetOldest();

    QHash<QDate, Entry> entries;
    quint64 reads = 0;
    int parseCount = 0;
};

// Reads a day through the cache when there is one, else parses it on the spot.
class DayReader
{
public:
    explicit DayReader(Store &store, DayParseCache *cache = nullptr) : store(store), cache(cache) {}
    Day &day(const QDate &date);
    const ParsedDay &parsed(const Day &day);

private:
    Store &store;
    DayParseCache *cache;
    ParsedDay scratch;
};

// Calendar arithmetic of the month views, Monday first.
int daysIn(int year, int month);
int weekRows(int year, int month);          // 4, 5 or 6
QDate cellDate(int year, int month, int row, int column);
double cellDelay(int row, int column, int weeks);
// The 1st of the month `step` months from date's, across year ends.
QDate monthFirst(const QDate &date, int step = 0);
// The pager's and the swipe's target: that 1st, or today when it falls in today's month.
QDate goMonthTarget(const QDate &date, int step, const QDate &today);

// Whether a row holds more than white space, looked at in place.
bool rowHasText(const Item &item);

// A chip's text and colours.
struct Chip
{
    QString text;
    QColor fill;
    QColor color;
    bool operator==(const Chip &) const = default;
};

// kcal for a chip: plain digits below 1000, else thousands with one decimal and "k".
QString kcalShort(qint64 kcal);
std::optional<Chip> dayChip(const Day &day, const ParsedDay &parsed, Layer layer, int kcalGoal);

// The food bar's fill and share of the width.
QColor kcalBarColor(qint64 kcal, int kcalGoal);
double kcalBarShare(qint64 kcal, int kcalGoal);

// Dots per line of a wide cell `width` wide, and how many of `todos` are shown.
int dotsPerLine(double width);
int dotsShown(double width, int todos);

// The month's totals for the stats row; the minutes are the sessions' totalMinutes().
struct MonthSummary : DayTotals
{
    int days = 0;
    qint64 trainedMinutes = 0;
    // A day's training or food still being read: the figures it would change wait.
    bool trainingReading = false;
    bool foodReading = false;
};
MonthSummary summarize(DayReader &reader, int year, int month);

struct StatText
{
    QString value;
    QString caption;
};
// The three figures in Layer order, in the wide or the compact wording.
QList<StatText> monthStats(const MonthSummary &summary, bool compact);

// The highlighted tick: today's day in the current month, past every tick
// for an earlier month, before every tick for a later one.
int currentTick(int year, int month, const QDate &today);
// "day 13 of 31" in the current month, else "31 days".
QString headerDayText(int year, int month, const QDate &today);

// The month title split around the year, so the year can take its own colour.
struct TitleRuns
{
    QString before;
    QString year;
    QString after;
};
TitleRuns titleRuns(const QString &title, int year);

// How the grid area is laid out for a page width.
struct GridPlan
{
    bool wideGrid = false;
    bool peekBeside = false;
};
inline constexpr double peekWidth = 300;
inline constexpr double peekGap = 24;
inline constexpr double wideGridFrom = 760;
GridPlan gridPlan(double width, bool peek, bool compact);

// The stepping rules of the swipe.
inline constexpr double flingVelocity = 250;
int flingStep(double velocity); // -1, +1, or 0 for a slow end
bool edgeAllows(double windowX, double edge);

// The day peek's content.
struct PeekGroup
{
    int done = 0;
    QString text;
    int total = 0;
    bool operator==(const PeekGroup &) const = default;
};
// The first `most` groups (all when negative).
QList<PeekGroup> peekGroups(const Day &day, qsizetype most = -1);
inline constexpr int peekGroupsShown = 5;
inline constexpr int peekExercisesShown = 6;
QString trainingLine(const ParsedDay &parsed);
// The meals in breakfast, lunch, dinner, snack, other order; ties keep text order.
QList<Meal> sortedMeals(const FoodDay &food);
qint64 mealKcal(const Meal &meal);
QString foodLine(qint64 kcal, int kcalGoal);

} // namespace ovrin
