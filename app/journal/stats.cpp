/*
 * Derives training and journal figures from a day's rows: which days hold training, rest or work
 * actually done, the current and best streak of active days, and which unfinished rows carry over
 * to the next day. Training text is read with parseTraining, or with parseTrainingUntil where only
 * the start of a long entry decides the answer. carryOverFrom only reads the previous day and
 * builds the carry. takeCarried then removes the rows that are still open from that day by id and
 * announces the change through the store, so both are called in that order with the same
 * CarryOver.
 */
#include "stats.h"

#include "core/text.h"
#include "journal/store.h"
#include "journal/training.h"

#include <algorithm>

namespace ovrin {

bool hasTraining(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    const Session s = parseTraining(day.training);
    return !s.rest && (!s.exercises.isEmpty() || s.minutes.has_value());
}

bool isRest(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    return parseTraining(day.training).rest;
}

namespace {

bool done(const Exercise &e)
{
    // An exercise whose total() is zero counts as done; otherwise it needs a done() of at least
    // one.
    return e.total() == 0 || e.done() >= 1;
}

// Something of the session was done, not only planned.
bool done(const Session &s)
{
    return s.minutes || std::any_of(s.exercises.cbegin(), s.exercises.cend(), [](const Exercise &e) { return done(e); });
}

} // namespace

bool trainedOn(const Day &day)
{
    if (trim(day.training).isEmpty())
        return false;
    return trainedOn(parseTraining(day.training));
}

bool trainedOn(const Session &s)
{
    return !s.rest && done(s);
}

bool activeTraining(const QString &training)
{
    if (trim(training).isEmpty())
        return false;
    // An exercise is whole once the next one starts, and a duration stays: the
    // head of a long day answers, as the streak asks of every day.
    const auto settled = [](const Session &s) {
        const qsizetype n = s.exercises.size();
        // Parsing can stop once minutes appear or the next-to-last exercise is done, because
        // done(Session) is already true at that point.
        return s.minutes || (n >= 2 && done(s.exercises[n - 2]));
    };
    const Session s = parseTrainingUntil(training, settled);
    // A rest day counts as active, so it keeps a streak going.
    return s.rest || done(s);
}

Streak streak(Store &store, const Clock &clock)
{
    const qint64 today = clock.today().toJulianDay();
    const std::vector<qint64> days = store.activeDays();
    // binary_search relies on activeDays returning its days in ascending order.
    auto active = [&](qint64 day) { return std::binary_search(days.cbegin(), days.cend(), day); };
    Streak out;
    // If today is not active yet, counting starts at yesterday: with active days 5, 6, 7 and 9 and
    // today 10, current is 1 (day 9).
    for (qint64 d = active(today) ? today : today - 1; active(d); --d)
        ++out.current;
    // Days without data are not active, so runs only need the active days up to today.
    int run = 0;
    for (auto it = days.cbegin(); it != days.cend() && *it <= today; ++it) {
        // In that example the runs go 1, 2, 3 and then 1, so best is 3.
        run = it != days.cbegin() && *(it - 1) == *it - 1 ? run + 1 : 1;
        out.best = std::max(out.best, run);
    }
    out.best = std::max(out.best, out.current);
    return out;
}

std::optional<CarryOver> carryOverFrom(Store &store, const QDate &date)
{
    const QDate from = addDays(date, -1);
    const QList<Item> &rows = store.day(from).items;
    QList<bool> marked(rows.size(), false);
    bool any = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Item &row = rows[i];
        if (row.note || row.done || trim(row.text).isEmpty())
            continue;
        marked[i] = any = true;
        // Each open row pulls in its ancestors: walking back, every row shallower than the last
        // one marked is its parent, until depth 0 is reached.
        int bound = row.depth;
        for (qsizetype j = i - 1; j >= 0 && bound > 0; --j) {
            if (rows[j].depth < bound) {
                marked[j] = true;
                bound = rows[j].depth;
            }
        }
    }
    if (!any)
        return std::nullopt;
    CarryOver carry{from, {}, {}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!marked[i])
            continue;
        carry.carried.append(rows[i]);
        // Copies take only the text, note flag and depth of the row.
        carry.copies.append(Item(rows[i].text, {.note = rows[i].note, .depth = rows[i].depth}));
    }
    return carry;
}

void takeCarried(Store &store, const CarryOver &carry)
{
    QList<Item> &rows = store.day(carry.from).items;
    // Children are handled before their parents, so a heading note whose carried children have
    // already left has no children at its check and is removed too.
    for (qsizetype c = carry.carried.size() - 1; c >= 0; --c) {
        const int id = carry.carried[c].id;
        qsizetype i = 0;
        while (i < rows.size() && rows[i].id != id)
            ++i;
        if (i == rows.size())
            continue;
        const Item &row = rows[i];
        const bool hasChildren = i + 1 < rows.size() && rows[i + 1].depth > row.depth;
        // Rows ticked since the carry was built, and heading notes that still hold rows, stay.
        if (row.done || (row.note && hasChildren))
            continue;
        // Its children move up to take its place.
        for (qsizetype k = i + 1; k < rows.size() && rows[k].depth > row.depth; ++k)
            --rows[k].depth;
        rows.removeAt(i);
    }
    // changed notifies at once instead of waiting for a typing pause.
    store.changed(WeekId::of(carry.from));
}

QStringList topics(const Day &day)
{
    QStringList out;
    for (const Item &row : day.items) {
        // Only depth-0 rows count as topics.
        if (row.depth != 0)
            continue;
        const QString text = trim(row.text);
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

} // namespace ovrin
