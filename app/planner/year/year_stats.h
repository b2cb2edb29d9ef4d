#pragma once

#include "journal/rows/model.h"
#include "journal/store/day_totals.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace ovrin {

class Store;

// The kcal goal the planner views measure against: a setting below 1 means
// the user gave none.
inline constexpr int defaultKcalGoal = 2200;
inline int kcalGoalOf(int setting) { return setting < 1 ? defaultKcalGoal : setting; }

// Near the goal is 0.8 × goal to 1.1 × goal, both ends included. Compared in
// whole numbers so that a kcal of exactly 80 % or 110 % never falls out by a
// rounding of the factor.
inline bool underGoal(qint64 kcal, int goal) { return kcal * 10 < qint64(goal) * 8; }
inline bool overGoal(qint64 kcal, int goal) { return kcal * 10 > qint64(goal) * 11; }
inline bool nearGoal(qint64 kcal, int goal) { return !underGoal(kcal, goal) && !overGoal(kcal, goal); }

struct YearDay
{
    QDate date;
    Counts counts;
    bool trained = false;
    bool rest = false;
    std::optional<qint64> kcal; // none when the food text holds no meal
};

// A text with how often it was counted.
struct Tally
{
    QString text;
    int count = 0;
    bool operator==(const Tally &) const = default;
};

// One calendar year of the journal as the year page shows it. Reads the
// figures of the year's days through the Store without keeping any week in its
// cache, and never writes the journal; the figures are fixed once built.
struct YearStats : DayTotals
{
    YearStats(Store &store, int year, int kcalGoal);

    int year;
    int kcalGoal;
    std::array<QList<YearDay>, 12> months; // January first, every day of the month in order
    std::array<DayTotals, 12> monthTotals; // each month's days added up, January first
    int nearGoalDays = 0;
    std::optional<Tally> topTopic; // the top-level text written on most days
    std::optional<Tally> topFood;  // the food name eaten most often

    // Whole percent of the food days near the goal.
    int nearGoalShare() const;
};

// The year statistics as built for the current state of the journal. Walking
// a year parses every day's food and training, so a figure is built once per
// year and goal and kept until the Store next notifies; nothing else (a new
// layer, a hover, a repaint) builds it again. Only the years shown last are
// kept (kKeptYears), so that walking back through the years holds no more.
// A reference from stats() holds until the next call.
class YearStatsCache
{
public:
    static constexpr size_t kKeptYears = 4;

    const YearStats &stats(Store &store, int year, int kcalGoal);
    // How many times a year was walked; what benchmarks and tests watch.
    int builds() const { return built; }
    size_t kept() const { return entries.size(); }

private:
    void watch(Store &store);

    struct Entry
    {
        std::unique_ptr<YearStats> stats;
        quint64 used = 0;
    };

    QObject guard; // ends the connection to the Store with the cache
    QPointer<Store> watched;
    std::map<std::pair<int, int>, Entry> entries;
    quint64 uses = 0;
    int built = 0;
};

} // namespace ovrin
