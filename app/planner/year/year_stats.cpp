/*
 * Builds a year's statistics from the per-day figures the Store holds, and caches them. The
 * YearStats constructor makes one query over the year. It adds each day into the year's totals,
 * its month's totals and its month's day list, and tallies topics and food names. YearStatsCache
 * keys built years by year and goal and evicts the least recently used beyond kKeptYears. It drops
 * everything when the watched Store signals a change or a different Store is passed.
 */
#include "planner/year/year_stats.h"

#include "core/text.h"
#include "journal/store/store.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace ovrin {

namespace {

// Counts texts in the order they were first met, so that a tie goes to the
// text met first.
class Tallies
{
public:
    // The hash gives the text's slot in entries. A new text is appended, so entries keep the order
    // in which texts were first met.
    void add(const QString &text)
    {
        const auto at = index.constFind(text);
        if (at != index.cend()) {
            ++entries[*at].count;
            return;
        }
        index.insert(text, entries.size());
        entries.append({text, 1});
    }

    // Strict > keeps the earlier entry on a tie, so a:2 and b:2 give a; no entries give none.
    std::optional<Tally> top() const
    {
        std::optional<Tally> best;
        for (const Tally &t : entries)
            if (!best || t.count > best->count)
                best = t;
        return best;
    }

private:
    QHash<QString, qsizetype> index;
    QList<Tally> entries;
};

} // namespace

YearStats::YearStats(Store &store, int y, int goal) : year(y), kcalGoal(goal)
{
    Tallies topics, foods;
    // A day's figures are read as they were worked out when it last changed, rather
    // than parsing the whole year's food and training on every first visit.
    const QList<DayFigures> all = store.figures(QDate(year, 1, 1), QDate(year, 12, 31));
    for (const DayFigures &day : all) {
        YearDay out{day.date, day.counts, day.trained, day.rest, std::nullopt};
        // The day adds into the year's own totals, inherited from DayTotals, and into its month's
        // totals.
        add(day);
        monthTotals[day.date.month() - 1].add(day);

        // A topic repeated on one day counts once, so topTopic counts days, not mentions.
        QSet<QString> seen;
        for (const QString &head : day.heads) {
            const QString topic = trim(head);
            if (!topic.isEmpty() && !seen.contains(topic)) {
                seen.insert(topic);
                topics.add(topic);
            }
        }

        // Only days with meals carry a kcal and count toward the goal share.
        if (day.meals) {
            out.kcal = day.kcal;
            if (nearGoal(day.kcal, kcalGoal))
                ++nearGoalDays;
            for (const QString &name : day.foods)
                foods.add(name);
        }
        months[day.date.month() - 1].append(out);
    }
    topTopic = topics.top();
    topFood = foods.top();
}

int YearStats::nearGoalShare() const
{
    // With no food days the share is 0, with no division.
    return foodDays == 0 ? 0 : int(roundedDiv(qint64(nearGoalDays) * 100, foodDays));
}

const YearStats &YearStatsCache::stats(Store &store, int year, int kcalGoal)
{
    watch(store);
    const std::pair key(year, kcalGoal);
    // Eviction happens only when a new key meets a full cache; it removes the entry with the
    // oldest use stamp.
    if (!entries.count(key) && entries.size() >= kKeptYears)
        entries.erase(std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            return a.second.used < b.second.used;
        }));
    Entry &entry = entries[key];
    // Hits are stamped too, so eviction follows the last use, not the build order.
    entry.used = ++uses;
    if (!entry.stats) {
        entry.stats = std::make_unique<YearStats>(store, year, kcalGoal);
        ++built;
    }
    return *entry.stats;
}

void YearStatsCache::watch(Store &store)
{
    if (watched == &store)
        return;
    if (watched)
        QObject::disconnect(watched, nullptr, &guard, nullptr);
    // Entries built from another store are dropped along with the old connection.
    entries.clear();
    watched = &store;
    // guard is the connection's context, so the connection ends when the cache is destroyed.
    QObject::connect(&store, &Notifier::changed, &guard, [this] { entries.clear(); });
}

} // namespace ovrin
