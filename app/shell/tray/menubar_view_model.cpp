/*
 * Builds the pop-over's TodaySummary from the Store's cached day for a date, and flips a row's
 * done flag in that same cached day. summarizeToday takes the day's tally and its non-blank items,
 * builds the header from the week number, weekday and streak, and asks two helpers for the
 * training and food cards. Each card helper returns a one-line body early when there is nothing to
 * show or when the Store hands back no parsed session or food day. toggleTodayRow finds a row by
 * id and reports the change to the Store for that row's week.
 */
#include "shell/tray/menubar_view_model.h"

#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "journal/grammar/training_days.h"
#include "journal/settings/settings.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

const QColor trainingFill = palette::paleApricot;
const QColor trainingBar = palette::apricot;
const QColor foodFill = palette::paleMint;

// Returns early in three cases, each with a one-line body and no progress, so the card paints
// white without a bar: blank training text, no session read yet (null), and a rest day or a
// session with neither exercises nor minutes.
TodayCard trainingCard(const Day &day, const Session *read)
{
    TodayCard card;
    card.title = l10n().menubarTraining();
    card.fill = trainingFill;
    card.bar = trainingBar;
    if (trim(day.training).isEmpty()) {
        card.body = {{l10n().menubarNotYet()}};
        return card;
    }
    // A long day is read aside; the Store's notice shows it once it is in.
    if (!read) {
        card.body = {{l10n().dayReading()}};
        return card;
    }
    const Session &session = *read;
    if (session.rest || (session.exercises.isEmpty() && !session.minutes)) {
        card.body = {{session.rest ? l10n().menubarRestDay() : l10n().menubarNotYet()}};
        return card;
    }
    const QString kind = kindName(session.title);
    const auto minutes = session.totalMinutes();
    card.body = {{minutes ? l10n().menubarSessionMinutes(kind, int(*minutes)) : kind}};
    int done = 0, total = 0;
    for (const Exercise &e : session.exercises) {
        done += e.done();
        total += e.total();
    }
    if (total >= 1)
        card.subtitle = l10n().menubarSets(done, total);
    // With no sets at all the bar is full; with 3 of 8 sets done it is 0.375.
    card.progress = total == 0 ? 1.0 : double(done) / total;
    return card;
}

TodayCard foodCard(const FoodDay *read, const Settings &settings)
{
    TodayCard card;
    card.title = l10n().menubarFood();
    card.fill = foodFill;
    if (!read) {
        card.bar = palette::mint;
        card.body = {{l10n().dayReading()}};
        return card;
    }
    const FoodDay &food = *read;
    const qint64 kcal = food.kcal;
    // A goal of 0 or below becomes fallbackKcalGoal, which also keeps the progress division below
    // from dividing by zero.
    const int goal = settings.kcalGoal < 1 ? fallbackKcalGoal : settings.kcalGoal;
    // Integer form of kcal > 1.1 × goal, so exactly 110 % stays mint.
    card.bar = kcal * 10 > qint64(goal) * 11 ? palette::coral : palette::mint;
    // The bar colour is already set here, so a day with no meals still gets mint or coral. For a
    // goal of 2000, 2200 kcal stays mint (22000 is not above 22000) and 2201 turns coral.
    if (food.meals.isEmpty()) {
        card.body = {{l10n().menubarNotYet()}};
        return card;
    }
    card.subtitle = kcal > goal ? l10n().menubarKcalOver(number(kcal - goal)) : l10n().menubarKcalLeft(number(goal - kcal));
    // This can pass 1; the card view clamps it. With 2500 kcal against 2000 the subtitle says 500
    // over and progress is 1.25.
    card.progress = double(kcal) / goal;
    // Protein is rounded to whole grams, and its soft part is added only when that rounds above
    // zero; a protein goal below 1 shows the amount without a goal.
    const int protein = int(std::round(food.macros.protein));
    card.body = {{number(kcal)}, {QStringLiteral(" kcal"), TodaySpan::Look::unit}};
    if (protein > 0) {
        const QString p = settings.proteinGoal < 1 ? l10n().menubarProtein(protein)
                                                   : l10n().menubarProteinGoal(protein, settings.proteinGoal);
        card.body << TodaySpan{QStringLiteral(" · ") + p, TodaySpan::Look::soft};
    }
    return card;
}

} // namespace

TodaySummary summarizeToday(Store &store, const Settings &settings, const QDate &today, int streak)
{
    TodaySummary s;
    s.date = today;
    const Day &day = store.day(today);
    // Kept by the store while keys leave the rows' states as they were.
    const Counts counts = day.tally();
    s.done = counts.done;
    s.total = counts.total;
    for (const Item &item : day.items) {
        // As trimmed() would tell, without a copy of every row.
        if (std::all_of(item.text.begin(), item.text.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        // A done note is never shown checked.
        s.rows << TodayRow{item.id, item.text, item.note, item.done && !item.note, item.depth};
    }
    const int week = WeekId::of(today).week;
    const QString weekday = weekdayName(today.dayOfWeek());
    // A streak below 1 leaves the streak out of the header.
    s.header = streak < 1 ? l10n().menubarWeekDay(week, weekday) : l10n().menubarWeekDayStreak(week, weekday, streak);
    // The session and food pointers may be null while a long day is still being read; the card
    // helpers then show the reading line.
    s.training = trainingCard(day, store.session(day).get());
    s.food = foodCard(store.foodDay(day).get(), settings);
    return s;
}

bool toggleTodayRow(Store &store, const QDate &today, int itemId)
{
    // Only the first item with a matching id is flipped; when none matches, the Store is not told
    // and the result is false.
    Day &day = store.day(today);
    for (Item &item : day.items) {
        if (item.id == itemId) {
            item.done = !item.done;
            store.changed(WeekId::of(today));
            return true;
        }
    }
    return false;
}

} // namespace ovrin
