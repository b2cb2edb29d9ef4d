/*
 * Turns journal data into what the week page shows: percentages and cheers, the week's tally
 * against the week before, day-strip labels, day-card texts, and the training and food card
 * models. Most functions are pure and take already-parsed days, sessions or food; tallyWeek and
 * WeekNote read and write the Store. WeekNote keeps `given`, the note text it and the field last
 * agreed on, and uses it as the base of a three-way merge whenever the journal's Week.text has
 * moved away from it.
 */
#include "planner/week/week_model.h"

#include "core/text.h"
#include "journal/db/text_merge.h"
#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "journal/grammar/training_days.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrin {

int percentDone(const Counts &counts)
{
    // No to-dos counts as 0% rather than dividing by zero.
    if (counts.total <= 0)
        return 0;
    // Example: 1 of 3 is 33.33, rounded to 33; 199 of 200 is 99.5, rounded to 100.
    return int(std::lround(counts.done * 100.0 / counts.total));
}

QString cheerFor(int percent)
{
    const auto &l = l10n();
    // Integer quarters: 0–24 gives 0, 25–49 gives 1, 99 gives 3, and only 100 reaches 4; the clamp
    // folds negative values and values over 100 into the ends.
    switch (std::clamp(percent / 25, 0, 4)) {
    case 0: return l.weekCheer0();
    case 1: return l.weekCheer25();
    case 2: return l.weekCheer50();
    case 3: return l.weekCheer75();
    default: return l.weekCheer100();
    }
}

WeekTally tallyWeek(Store &store, const QDate &shown, const QDate &today)
{
    WeekTally out;
    out.id = WeekId::of(shown);
    // Counting before asking for the second week: a week reference lasts only
    // until the cache drops it.
    const Week &week = store.week(out.id);
    for (int i = 0; i < 7; ++i) {
        out.days[size_t(i)] = week.days[size_t(i)].tally();
        // The week's done total is summed from the same seven tallies the day strip shows.
        out.done += out.days[size_t(i)].done;
    }
    const Week &last = store.week(out.id.add(-1));
    for (int i = 0; i < 7; ++i)
        out.lastWeek[size_t(i)] = last.days[size_t(i)].tally();
    // Example: if today is a Wednesday in the shown week, dayOfWeek() is 3 and only last week's
    // first three days count; any other week compares all seven.
    const int soFar = WeekId::of(today) == out.id ? today.dayOfWeek() : 7;
    for (int i = 0; i < soFar; ++i)
        out.doneLastWeekSoFar += out.lastWeek[size_t(i)].done;
    return out;
}

QString weekNumberLine(const WeekId &id, const QDate &today)
{
    QString line = l10n().weekNumOf(id.week, WeekId::weeksIn(id.year));
    if (id.year != today.year())
        line += QStringLiteral(" · ") + QString::number(id.year);
    return line;
}

QString signedVsLastWeek(int difference)
{
    // Zero is not negative, so it reads "+0".
    const QString n = difference >= 0 ? QStringLiteral("+") + QString::number(difference) : QString::number(difference);
    return l10n().weekVsLastWeek(n);
}

QColor vsLastWeekColor(int difference)
{
    // A tie shows green, the same as a gain.
    return difference < 0 ? palette::brown : palette::darkGreen;
}

bool gymDay(const Day &day)
{
    return !trim(day.training).isEmpty() && !isRestLine(day.training);
}

QString dayButtonLabel(const Day &day, const Counts &counts, bool isToday)
{
    const bool gym = gymDay(day);
    // With no to-dos, the tile says today for today, marks a gym day, or stays blank.
    if (counts.total < 1) {
        if (isToday)
            return l10n().weekDayTileToday();
        return gym ? l10n().weekDayTileGym() : QString();
    }
    if (gym)
        return l10n().weekDayDoneGym(counts.done, counts.total);
    return QString::number(counts.done) + u'/' + QString::number(counts.total);
}

double lastWeekMarkerX(double width, int lastWeekPercent)
{
    const double x = width * lastWeekPercent / 100.0 - 1;
    // Example: width 200 at 50% gives 99; 0% gives -1, clamped to 0; 100% gives 199, clamped to
    // 198. The max keeps the upper bound from falling below 0 when the width is under 2, which
    // std::clamp does not allow.
    return std::clamp(x, 0.0, std::max(0.0, width - 2));
}

QString dayCardTitle(const QDate &date, const QDate &today)
{
    const QString day = weekdayDayMonthNumeric(date);
    return sameDate(date, today) ? l10n().weekDayToday(day) : day;
}

QString dayCardSubtitle(const Counts &counts)
{
    if (counts.total < 1)
        return l10n().weekNothingPlanned();
    return l10n().weekDayProgress(counts.done, counts.total, cheerFor(percentDone(counts)));
}

bool allDone(const Counts &counts)
{
    // An empty day is not all done, so it never shows the banner.
    return counts.total > 0 && counts.done == counts.total;
}

TrainingCardModel trainingCard(const Day &day, const Session *read)
{
    TrainingCardModel out;
    // Blank training yields the empty card even when a session is given.
    if (trim(day.training).isEmpty())
        return out;
    // A null session with training text means parsing has not finished.
    if (!read) {
        out.kind = TrainingCardModel::Kind::reading;
        return out;
    }
    const Session &session = *read;
    if (session.rest) {
        out.kind = TrainingCardModel::Kind::rest;
        return out;
    }
    out.kind = TrainingCardModel::Kind::session;
    int total = 0;
    int done = 0;
    for (const Exercise &e : session.exercises) {
        total += e.total();
        done += e.done();
    }
    // A session without sets is never all done.
    out.allDone = total >= 1 && done == total;
    out.title = kindName(session.title);
    // Only the first three exercises become rows; pills mark those that are timed or have sets.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, session.exercises.size()); ++i) {
        const Exercise &e = session.exercises[i];
        out.rows.append({e.name, e.done(), e.total(), e.timed() || !e.sets.isEmpty()});
    }

    QStringList pieces;
    // Example: six exercises show three rows and a "3 more" piece.
    if (session.exercises.size() >= 4)
        pieces << l10n().weekMoreExercises(int(session.exercises.size() - 3));
    const std::optional<qint64> minutes = session.totalMinutes();
    // Minutes replace the sets count when there are no sets at all, or when everything is done and
    // a duration is known; with no sets and no duration, this adds no piece.
    if (total == 0 || (out.allDone && minutes)) {
        if (minutes)
            pieces << l10n().weekMinutes(int(std::min<qint64>(*minutes, std::numeric_limits<int>::max())));
    } else {
        pieces << l10n().weekSetsDone(done, total);
    }
    out.footer = pieces.join(QStringLiteral(" · "));

    if (!out.allDone && total > 0)
        out.gauge = {double(done) / total * gaugeGoal, gaugeGoal};
    else
        out.gauge = {1, std::nullopt};
    return out;
}

FoodCardModel foodCard(const Day &day, const FoodDay *read, int goal)
{
    FoodCardModel out;
    if (!read) {
        // Without parsed food, the card only reads as loading when the day has food text;
        // otherwise it stays empty.
        out.reading = !trim(day.food).isEmpty();
        return out;
    }
    const FoodDay &food = *read;
    if (food.isEmpty)
        return out;
    out.empty = false;
    out.kcal = l10n().weekKcal(number(food.kcal));

    QList<Meal> meals = food.meals;
    // The sort runs on a copy, since the day's food is const; a stable sort keeps meals with equal
    // keys in their journal order.
    std::stable_sort(meals.begin(), meals.end(), [](const Meal &a, const Meal &b) { return a.key < b.key; });
    for (qsizetype i = 0; i < std::min<qsizetype>(3, meals.size()); ++i) {
        qint64 kcal = 0;
        for (const FoodItem &item : meals[i].items)
            kcal += item.kcal.value_or(0);
        out.rows.append({mealTitle(meals[i]), kcal});
    }

    // Exactly at the goal reads as "0 left".
    out.pill = food.kcal > goal ? l10n().weekKcalOver(number(food.kcal - goal)) : l10n().weekKcalLeft(number(goal - food.kcal));
    // A goal below 1 cannot place a flag: the gauge has nothing to measure against.
    if (goal >= 1)
        out.gauge = {double(food.kcal) / goal * gaugeGoal, gaugeGoal};
    else
        out.gauge = {1, std::nullopt};
    // Coral only beyond 110%: with goal 2000, 2201 is coral and 2200 mint; with a goal of 0, any
    // positive intake is coral.
    out.fill = food.kcal > 1.1 * goal ? palette::coral : palette::mint;
    return out;
}

// given starts as the journal's text, so the first edit writes straight through.
WeekNote::WeekNote(Store &store, const WeekId &id) : store(store), id(id), given(text()) {}

QString WeekNote::text() const
{
    return store.week(id).text;
}

std::optional<WeekNote::Shown> WeekNote::edited(const QString &text, bool composing, int caret)
{
    // Nothing is written during composition; the committed text arrives in a later call.
    if (composing)
        return std::nullopt;
    Week &week = store.week(id);
    // The journal changed since the last agreement, so the field's text is merged with it rather
    // than written over it.
    if (week.text != given)
        return follow(text, caret);
    given = text;
    // Unchanged text is not written, so store.typed fires only on a real edit.
    if (week.text == text)
        return std::nullopt;
    week.text = text;
    store.typed(id);
    return std::nullopt;
}

std::optional<WeekNote::Shown> WeekNote::refreshed(const QString &shown, bool composing, int caret)
{
    // Replacing the text would end the composition; it is merged once that is committed.
    if (composing)
        return std::nullopt;
    return follow(shown, caret);
}

std::optional<WeekNote::Shown> WeekNote::follow(const QString &shown, int caret)
{
    Week &week = store.week(id);
    // The journal keeps a note without its outer spaces: read again, it lacks the space
    // just typed at its end, which is no change to show.
    if (week.text != shown && ovrin::trim(week.text) == ovrin::trim(shown)) {
        week.text = shown;
        given = shown;
        return std::nullopt;
    }
    // Nor did it take out the spaces at the ends of what the field last gave it: they
    // are the start of what is being typed there.
    qsizetype from = 0, to = given.size();
    // Example: given "milk " with journal text "milk\neggs" gives base "milk", so the field's
    // trailing space counts as the field's own edit in the merge.
    if (week.text.isEmpty() || !isTrimSpace(week.text.front()))
        while (from < to && isTrimSpace(given[from]))
            ++from;
    if (week.text.isEmpty() || !isTrimSpace(week.text.back()))
        while (to > from && isTrimSpace(given[to - 1]))
            --to;
    const QString base = given.mid(from, to - from);
    // A three-way merge: base is the last agreed text, shown is the field's, and week.text is the
    // journal's.
    const QString merged = mergeText(base, shown, week.text).text;
    // Updating given means the next edited() finds the journal equal to it and writes through.
    given = merged;
    if (week.text != merged) {
        week.text = merged;
        store.typed(id);
    }
    // When the field already holds the merged text, it needs no change.
    if (merged == shown)
        return std::nullopt;
    Shown out{merged, {}};
    // The changes turn the field's text into the merged one around the caret, so the field applies
    // them as splices instead of replacing everything.
    for (const TextChange &c : changesBetween(shown, merged, caret))
        out.changes.push_back({c.at, c.removed, c.inserted});
    return out;
}

} // namespace ovrin
