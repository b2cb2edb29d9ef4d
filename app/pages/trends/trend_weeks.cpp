#include "pages/trends/trend_weeks.h"

#include "journal/food.h"
#include "journal/model.h"
#include "journal/stats.h"
#include "journal/store.h"
#include "journal/training.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ovrin {

namespace {

constexpr int weekCount = 12;
constexpr int topicLimit = 8;

QString fullLower(const QString &text)
{
    // QString::toLower maps one code point to one, so "İ" or "ẞ" would keep
    // spellings apart that the user sees as one topic.
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    s.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

void summariseDay(TrendWeek &week, int index, const QDate &date, const Day &day)
{
    const Counts counts = day.counts();
    week.tasksDone += counts.done;
    week.tasksTotal += counts.total;

    if (trainedOn(day)) {
        const Session session = parseTraining(day.training);
        week.trainedDays += 1;
        week.trainDays[index] = TrainDay::trained;
        if (const auto minutes = session.totalMinutes())
            week.trainedMinutes += int(*minutes);
    } else if (!day.training.trimmed().isEmpty() && parseTraining(day.training).rest) {
        week.trainDays[index] = TrainDay::rest;
    }

    const FoodDay food = parseFood(day.food);
    if (!food.isEmpty)
        week.lastFoodDay = date;
    if (food.kcal > 0) {
        week.kcalDays += 1;
        week.kcalSum += int(food.kcal);
        week.dailyKcal.append(int(food.kcal));
    }
    if (food.macros.protein > 0) {
        week.proteinDays += 1;
        week.proteinSum += food.macros.protein;
    }

    QSet<QString> seen;
    for (const Item &item : day.items) {
        const QString key = topicKey(item);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        week.topicDays.add(key);
    }
}

TrendWeek summariseWeek(Store &store, const QDate &monday)
{
    TrendWeek week(monday);
    for (int i = 0; i < 7; ++i) {
        const QDate d = addDays(monday, i);
        // The reference is used before the next day() call can drop its week.
        const Day &day = store.day(d);
        summariseDay(week, i, d, day);
    }
    return week;
}

} // namespace

QString toString(TrainDay day)
{
    switch (day) {
    case TrainDay::none:
        return QStringLiteral("TrainDay.none");
    case TrainDay::rest:
        return QStringLiteral("TrainDay.rest");
    case TrainDay::trained:
        return QStringLiteral("TrainDay.trained");
    }
    return {};
}

void OrderedCounts::add(const QString &key, int n)
{
    auto it = counts.find(key);
    if (it == counts.end()) {
        order.append(key);
        counts.insert(key, n);
    } else {
        *it += n;
    }
}

int TrendWeek::kcalADay() const
{
    if (kcalDays == 0)
        return 0;
    return int(std::floor(double(kcalSum) / kcalDays + 0.5));
}

QString topicKey(const Item &item)
{
    if (item.depth != 0)
        return {};
    const QString text = item.text.trimmed();
    return text.isEmpty() ? QString() : fullLower(text);
}

QList<TrendWeek> trendWeeks(Store &store, const QDate &date)
{
    const QDate monday = mondayOf(date);
    QList<TrendWeek> weeks;
    weeks.reserve(weekCount);
    for (int n = weekCount - 1; n >= 0; --n)
        weeks.append(summariseWeek(store, addDays(monday, -7 * n)));
    return weeks;
}

QList<std::pair<QString, QString>> topTopics(Store &store, const QList<TrendWeek> &weeks)
{
    OrderedCounts sum;
    for (const TrendWeek &week : weeks)
        for (const QString &key : week.topicDays.keys())
            sum.add(key, week.topicDays.count(key));

    QList<QString> keys = sum.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [&sum](const QString &a, const QString &b) { return sum.count(a) > sum.count(b); });
    if (keys.size() > topicLimit)
        keys.resize(topicLimit);
    if (keys.isEmpty())
        return {};

    const QSet<QString> kept(keys.begin(), keys.end());
    QHash<QString, QString> shown;
    for (const TrendWeek &week : weeks) {
        for (int i = 0; i < 7; ++i) {
            const Day &day = store.day(addDays(week.monday, i));
            for (const Item &item : day.items) {
                const QString key = topicKey(item);
                if (!key.isEmpty() && kept.contains(key))
                    shown.insert(key, item.text.trimmed());
            }
        }
    }

    QList<std::pair<QString, QString>> out;
    for (const QString &key : keys)
        out.append({key, shown.value(key, key)});
    return out;
}

} // namespace ovrin
