#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace ovrin {

class Store;
struct Item;

// What a day shows on the trends page's training grid.
enum class TrainDay { none, rest, trained };
QString toString(TrainDay day); // "TrainDay.none", …

// Counts by key that remember the order in which the keys first came up.
class OrderedCounts
{
public:
    void add(const QString &key, int n = 1);
    int count(const QString &key) const { return counts.value(key, 0); }
    const QList<QString> &keys() const { return order; }
    bool isEmpty() const { return order.isEmpty(); }
    int size() const { return int(order.size()); }

private:
    QList<QString> order;
    QHash<QString, int> counts;
};

// One Monday-to-Sunday week of the journal, summarised.
struct TrendWeek
{
    QDate monday;
    int tasksDone = 0;
    int tasksTotal = 0;
    int trainedDays = 0;
    int kcalDays = 0;
    int proteinDays = 0;
    int kcalSum = 0;
    double proteinSum = 0.0;
    std::optional<QDate> lastFoodDay;
    QList<int> dailyKcal;
    std::array<TrainDay, 7> trainDays{TrainDay::none, TrainDay::none, TrainDay::none, TrainDay::none,
                                      TrainDay::none, TrainDay::none, TrainDay::none};
    int trainedMinutes = 0;
    // A day of it is still being read: its figures leave that day out for now.
    bool reading = false;
    OrderedCounts topicDays; // on how many days each topic key came up
    QHash<QString, QString> topicSpelling; // each topic key's newest spelling in the week

    explicit TrendWeek(const QDate &monday = {}) : monday(monday) {}
    // The average kcal of the kcal days, halves rounded up; 0 without any.
    int kcalADay() const;
};

// The twelve weeks ending with the week of `date`, oldest first. Reads the 84
// days' figures through the Store every time: nothing is kept between calls.
QList<TrendWeek> trendWeeks(Store &store, const QDate &date);

// A top-level outline row's topic key (trimmed, fully lower-cased), empty when
// the row is no topic.
QString topicKey(const Item &item);

// The eight topics that came up on the most days, most frequent first, each
// with the newest spelling met in the weeks.
QList<std::pair<QString, QString>> topTopics(const QList<TrendWeek> &weeks);

} // namespace ovrin
