#include "planner/year/year_stats.h"

#include "journal/food.h"
#include "journal/stats.h"
#include "journal/store.h"

#include <QHash>
#include <QSet>

namespace ovrin {

namespace {

// Counts texts in the order they were first met, so that a tie goes to the
// text met first.
class Tallies
{
public:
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

qint64 roundedDiv(qint64 n, qint64 d)
{
    const qint64 half = (2 * (n < 0 ? -n : n) + d) / (2 * d);
    return n < 0 ? -half : half;
}

YearStats::YearStats(Store &store, int y, int goal) : year(y), kcalGoal(goal)
{
    Tallies topics, foods;
    // One week at a time, copied out of the Store rather than loaded into its
    // cache: walking years must not keep every week it read.
    std::optional<Week> week;
    for (int month = 1; month <= 12; ++month) {
        QList<YearDay> &days = months[month - 1];
        for (QDate d(year, month, 1); d.isValid() && d.month() == month; d = d.addDays(1)) {
            // A week that spans New Year holds days of both years; each is
            // counted in the year of its own date.
            if (const WeekId id = WeekId::of(d); !week || week->id != id)
                week = store.peek(id);
            const Day &day = week->days[d.dayOfWeek() - 1];
            YearDay out{d, day.counts(), trainedOn(day), isRest(day), std::nullopt};
            done += out.counts.done;
            total += out.counts.total;
            if (out.trained)
                ++trainedDays;

            QSet<QString> seen;
            for (const QString &topic : ovrin::topics(day))
                if (!seen.contains(topic)) {
                    seen.insert(topic);
                    topics.add(topic);
                }

            const FoodDay food = parseFood(day.food);
            if (!food.isEmpty) {
                out.kcal = food.kcal;
                kcalSum += food.kcal;
                ++foodDays;
                if (nearGoal(food.kcal, kcalGoal))
                    ++nearGoalDays;
                for (const Meal &meal : food.meals)
                    for (const FoodItem &item : meal.items)
                        foods.add(item.name);
            }
            days.append(out);
        }
    }
    topTopic = topics.top();
    topFood = foods.top();
}

int YearStats::shareDone() const
{
    return total == 0 ? 0 : int(roundedDiv(qint64(done) * 100, total));
}

std::optional<qint64> YearStats::kcalAverage() const
{
    if (foodDays == 0)
        return std::nullopt;
    return roundedDiv(kcalSum, foodDays);
}

int YearStats::nearGoalShare() const
{
    return foodDays == 0 ? 0 : int(roundedDiv(qint64(nearGoalDays) * 100, foodDays));
}

const YearStats &YearStatsCache::stats(Store &store, int year, int kcalGoal)
{
    watch(store);
    auto &entry = entries[{year, kcalGoal}];
    if (!entry) {
        entry = std::make_unique<YearStats>(store, year, kcalGoal);
        ++built;
    }
    return *entry;
}

void YearStatsCache::watch(Store &store)
{
    if (watched == &store)
        return;
    if (watched)
        QObject::disconnect(watched, nullptr, &guard, nullptr);
    entries.clear();
    watched = &store;
    QObject::connect(&store, &Notifier::changed, &guard, [this] { entries.clear(); });
}

} // namespace ovrin
