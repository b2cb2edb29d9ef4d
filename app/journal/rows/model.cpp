/*
 * Calendar helpers, outline edits on a day's rows and week numbering. A day's rows form an outline
 * by depth, where a row's subtree is the run of later rows deeper than it. indent, outdent and
 * move shift or rotate whole subtrees at once, so each child stays under its parent. counts()
 * walks the rows and adds to a global tally of rows walked, while tally() caches its result in the
 * mutable kept field until forgetTally(). Weeks are numbered from the first Monday of the year
 * their own Monday falls in.
 */
#include "model.h"

#include "core/regex.h"
#include "core/text.h"

#include <atomic>

namespace ovrin {

QDate addDays(const QDate &date, qint64 n)
{
    return date.addDays(n);
}

QDate midnight(const QDateTime &dateTime)
{
    return dateTime.date();
}

bool sameDate(const QDate &a, const QDate &b)
{
    return a == b;
}

QString isoDate(const QDate &d)
{
    // Month and day are padded to two digits and the year is not, so year 812 gives 812-03-05.
    return QString::number(d.year()) + u'-' + QStringLiteral("%1").arg(d.month(), 2, 10, QChar(u'0')) + u'-'
        + QStringLiteral("%1").arg(d.day(), 2, 10, QChar(u'0'));
}

std::optional<QDate> parseIsoDate(const QString &text)
{
    // A year of one to four digits matches isoDate's unpadded years; validDate then rejects a day
    // such as 2023-02-30.
    static const Regex re(QStringLiteral("^(\\d{1,4})-(\\d{2})-(\\d{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

std::optional<QDate> validDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QDate mondayOf(const QDate &date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday goes back 1 - 7 = -6 days to
    // its Monday.
    return addDays(date, 1 - date.dayOfWeek());
}

QDate firstMonday(int year)
{
    const QDate jan1(year, 1, 1);
    // Days from 1 January to the next Monday, zero when it is a Monday: 1 January on a Wednesday
    // (3) gives (8 - 3) % 7 = 5, so 6 January.
    return addDays(jan1, (8 - jan1.dayOfWeek()) % 7);
}

namespace {
std::atomic<int> itemCounter{0};
}

int Item::nextId()
{
    // Pre-increment makes the first id 1, and the atomic keeps ids distinct across threads.
    return ++itemCounter;
}

Item::Item(QString text, ItemArgs args)
    : id(args.id ? *args.id : nextId()), uid(std::move(args.uid)), text(std::move(text)), done(args.done),
      note(args.note), depth(args.depth)
{
}

namespace {

// Returns the index one past row i's subtree; for depths 0,1,2,1,0 and i = 1 it stops at 3.
int subtreeEnd(const QList<Item> &items, int i)
{
    const int d = items[i].depth;
    int j = i + 1;
    while (j < items.size() && items[j].depth > d)
        ++j;
    return j;
}

} // namespace

void Day::normalize()
{
    for (int i = 0; i < items.size(); ++i) {
        // Each row may be at most one deeper than the row before, and the first row is at depth 0,
        // so depths 0,3,-1 become 0,1,0.
        const int max = i == 0 ? 0 : items[i - 1].depth + 1;
        items[i].depth = std::clamp(items[i].depth, 0, max);
    }
}

namespace {
std::atomic<qint64> countedRows{0};
}

qint64 rowsCounted()
{
    return countedRows.load(std::memory_order_relaxed);
}

bool Day::counted(const Item &item)
{
    if (item.note)
        return false;
    // Looked at in place: a trimmed copy of every row cost more than the count.
    for (const QChar c : item.text)
        if (!isTrimSpace(c))
            return true;
    return false;
}

Counts Day::counts() const
{
    Counts c;
    for (const Item &it : items) {
        if (!counted(it))
            continue;
        ++c.total;
        if (it.done)
            ++c.done;
    }
    // Every row walked is added, counted or not.
    countedRows.fetch_add(items.size(), std::memory_order_relaxed);
    return c;
}

Counts Day::tally() const
{
    if (!kept)
        kept = counts();
    return *kept;
}

bool Day::indent(int i)
{
    // A row can go deeper only when the row above is at least as deep, so it becomes that row's
    // child.
    if (i == 0 || items[i].depth > items[i - 1].depth)
        return false;
    const int e = subtreeEnd(items, i);
    for (int k = i; k < e; ++k)
        ++items[k].depth;
    return true;
}

bool Day::outdent(int i)
{
    if (items[i].depth == 0)
        return false;
    const int e = subtreeEnd(items, i);
    for (int k = i; k < e; ++k)
        --items[k].depth;
    return true;
}

bool Day::move(int i, int dir)
{
    const int d = items[i].depth;
    const int e = subtreeEnd(items, i);
    if (dir < 0) {
        int k = i - 1;
        while (k >= 0 && items[k].depth > d)
            --k;
        // k stops at the nearest earlier row that is not deeper than row i. If that row is
        // shallower, row i is its parent's first child and cannot move up.
        if (k < 0 || items[k].depth < d)
            return false;
        // [k, i) is the previous sibling with its subtree; the block [i, e) goes first.
        std::rotate(items.begin() + k, items.begin() + i, items.begin() + e);
        return true;
    }
    // Moving down needs a sibling starting right at e at the same depth; its subtree [e, f) then
    // rotates ahead of [i, e).
    if (e == items.size() || items[e].depth != d)
        return false;
    const int f = subtreeEnd(items, e);
    std::rotate(items.begin() + i, items.begin() + e, items.begin() + f);
    return true;
}

WeekId WeekId::of(const QDate &date)
{
    const QDate m = mondayOf(date);
    const int year = m.year();
    // The week belongs to its Monday's year, so a Thursday 1 January falls in the last week of the
    // year before. The days from the first Monday give the week number: a Monday 14 days after it
    // is week 3.
    const qint64 days = firstMonday(year).daysTo(m);
    return WeekId(year, static_cast<int>(days / 7 + 1));
}

QDate WeekId::monday() const
{
    return addDays(firstMonday(year), 7 * (qint64(week) - 1));
}

WeekId WeekId::add(int n) const
{
    return WeekId::of(addDays(monday(), 7 * qint64(n)));
}

int WeekId::weeksIn(int year)
{
    // The year's last Monday is seven days before next year's first Monday, and its week number is
    // the count.
    return WeekId::of(addDays(firstMonday(year + 1), -7)).week;
}

QString WeekId::toString() const
{
    return QString::number(year) + QStringLiteral("-W") + QStringLiteral("%1").arg(week, 2, 10, QChar(u'0'));
}

std::optional<WeekId> WeekId::tryParse(const QString &text)
{
    // Only the form is checked, so a week beyond weeksIn(year) still parses.
    static const Regex re(QStringLiteral("^(\\d{4})-W(\\d{1,2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return WeekId(m.captured(1).toInt(), m.captured(2).toInt());
}

Week::Week(const WeekId &wid) : id(wid)
{
    const QDate mon = wid.monday();
    // days[0] is Monday and days[6] is Sunday.
    for (int i = 0; i < 7; ++i)
        days[i].date = addDays(mon, i);
}

} // namespace ovrin
