/*
 * Turns the journal's stored day figures into twelve Monday-to-Sunday summaries and picks the
 * topics that recur most. trendWeeks reads all 84 days in one store call and folds each day into
 * its week with summariseDay; topTopics then adds up the per-week topic day counts, ranks them and
 * attaches the newest spelling. Topic keys come from one trimming, full lower-casing path, so rows
 * and weeks agree on them.
 */
#include "pages/trends/trend_weeks.h"

#include "journal/rows/model.h"
#include "journal/store/store.h"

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
    // The root locale keeps the mapping independent of the user's language, which a Turkish locale
    // would change for "I".
    s.toLower(icu::Locale::getRoot());
    // Full lower-casing can change the length, so the copy takes the result's own length, not the
    // input's.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QString headKey(const QString &head)
{
    const QString text = head.trimmed();
    return text.isEmpty() ? QString() : fullLower(text);
}

void summariseDay(TrendWeek &week, int index, const DayFigures &day)
{
    week.reading = week.reading || day.reading;
    week.tasksDone += day.counts.done;
    week.tasksTotal += day.counts.total;

    // A day both trained and rested counts as trained.
    if (day.trained) {
        week.trainedDays += 1;
        week.trainDays[index] = TrainDay::trained;
        if (day.minutes)
            week.trainedMinutes += int(*day.minutes);
    } else if (day.rest) {
        week.trainDays[index] = TrainDay::rest;
    }

    if (day.meals)
        week.lastFoodDay = day.date;
    if (day.kcal > 0) {
        week.kcalDays += 1;
        week.kcalSum += int(day.kcal);
        week.dailyKcal.append(int(day.kcal));
    }
    if (day.protein > 0) {
        week.proteinDays += 1;
        week.proteinSum += day.protein;
    }

    QSet<QString> seen;
    for (const QString &head : day.heads) {
        const QString key = headKey(head);
        if (key.isEmpty())
            continue;
        // Overwritten at every meeting, so the week keeps the last spelling seen, from its latest
        // day.
        week.topicSpelling.insert(key, head.trimmed());
        // seen makes a topic count once per day, however many rows name it.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        week.topicDays.add(key);
    }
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
    // Halves round up: 2501 kcal over 2 days is 1250.5, giving 1251.
    return int(std::floor(double(kcalSum) / kcalDays + 0.5));
}

QString topicKey(const Item &item)
{
    return item.depth != 0 ? QString() : headKey(item.text);
}

QList<TrendWeek> trendWeeks(Store &store, const QDate &date)
{
    // A Wednesday steps back to its Monday and then 77 more days; the range covers 84 days from
    // there.
    const QDate first = addDays(mondayOf(date), -7 * (weekCount - 1));
    // The days' figures as kept, so that a step to weeks never shown parses nothing.
    const QList<DayFigures> days = store.figures(first, addDays(first, 7 * weekCount - 1));
    QList<TrendWeek> weeks;
    weeks.reserve(weekCount);
    for (int n = 0; n < weekCount; ++n) {
        TrendWeek week(addDays(first, 7 * n));
        for (int i = 0; i < 7; ++i)
            summariseDay(week, i, days.value(7 * n + i, DayFigures{.date = addDays(week.monday, i)}));
        weeks.append(std::move(week));
    }
    return weeks;
}

QList<std::pair<QString, QString>> topTopics(const QList<TrendWeek> &weeks)
{
    OrderedCounts sum;
    for (const TrendWeek &week : weeks)
        for (const QString &key : week.topicDays.keys())
            sum.add(key, week.topicDays.count(key));

    QList<QString> keys = sum.keys();
    // The stable sort leaves ties in first-seen order, so among equals the topic met earliest
    // keeps a place.
    std::stable_sort(keys.begin(), keys.end(),
                     [&sum](const QString &a, const QString &b) { return sum.count(a) > sum.count(b); });
    if (keys.size() > topicLimit)
        keys.resize(topicLimit);
    if (keys.isEmpty())
        return {};

    QHash<QString, QString> shown;
    for (const TrendWeek &week : weeks)
        for (auto it = week.topicSpelling.cbegin(); it != week.topicSpelling.cend(); ++it)
            shown.insert(it.key(), it.value());

    QList<std::pair<QString, QString>> out;
    for (const QString &key : keys)
        out.append({key, shown.value(key, key)});
    return out;
}

} // namespace ovrin
