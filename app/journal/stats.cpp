#include "stats.h"

#include "core/text.h"
#include "journal/store.h"
#include "journal/training.h"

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

bool trainedOn(const Day &day)
{
    if (!hasTraining(day))
        return false;
    const Session s = parseTraining(day.training);
    if (s.minutes)
        return true;
    for (const Exercise &e : s.exercises)
        if (e.total() == 0 || e.done() >= 1)
            return true;
    return false;
}

namespace {

bool active(const Day &day)
{
    return trainedOn(day) || isRest(day);
}

} // namespace

Streak streak(Store &store, const Clock &clock)
{
    const QDate today = clock.today();
    Streak out;
    QDate d = active(store.day(today)) ? today : addDays(today, -1);
    while (active(store.day(d))) {
        ++out.current;
        d = addDays(d, -1);
    }
    out.best = out.current;
    // Only weeks that hold journal data can hold an active day, so walking them
    // alone gives the same runs as walking every calendar day from the first one;
    // a single row dated centuries ago must not make the walk load every week since.
    int run = 0;
    std::optional<WeekId> previous;
    for (const WeekId &w : store.weeks()) {
        const QDate monday = w.monday();
        if (monday > today)
            break;
        if (!previous || previous->add(1) != w)
            run = 0;
        previous = w;
        for (int i = 0; i < 7; ++i) {
            const QDate day = addDays(monday, i);
            if (day > today)
                break;
            run = active(store.day(day)) ? run + 1 : 0;
            out.best = std::max(out.best, run);
        }
    }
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
        carry.copies.append(Item(rows[i].text, {.note = rows[i].note, .depth = rows[i].depth}));
    }
    return carry;
}

void takeCarried(Store &store, const CarryOver &carry)
{
    QList<Item> &rows = store.day(carry.from).items;
    for (qsizetype c = carry.carried.size() - 1; c >= 0; --c) {
        const int id = carry.carried[c].id;
        qsizetype i = 0;
        while (i < rows.size() && rows[i].id != id)
            ++i;
        if (i == rows.size())
            continue;
        const Item &row = rows[i];
        const bool hasChildren = i + 1 < rows.size() && rows[i + 1].depth > row.depth;
        if (row.done || (row.note && hasChildren))
            continue;
        // Its children move up to take its place.
        for (qsizetype k = i + 1; k < rows.size() && rows[k].depth > row.depth; ++k)
            --rows[k].depth;
        rows.removeAt(i);
    }
    store.changed(WeekId::of(carry.from));
}

QStringList topics(const Day &day)
{
    QStringList out;
    for (const Item &row : day.items) {
        if (row.depth != 0)
            continue;
        const QString text = trim(row.text);
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

} // namespace ovrin
