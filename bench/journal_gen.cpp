/*
 * Builds a repeatable journal of several years for benchmarks. A Writer wraps one mt19937 seeded
 * from the shape, so each day's content depends only on the seed and on every draw made before it.
 * fillJournal walks each day from the first up to, but not including, the same date `years` later:
 * it writes to-dos, food text and training, adds a week note on each Sunday and on the final day,
 * and saves the store at every year boundary. writeJournal does this on a store whose clock is
 * fixed, then works out streak days and figures. journalFolder keeps one such folder per years and
 * last year for the life of the process, and rssKb reads resident memory from /proc.
 */
#include "journal_gen.h"
#include "smoke.h"

#include "core/clock.h"
#include "journal/grammar/food.h"
#include "journal/grammar/food_estimate.h"
#include "journal/store/store.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <random>

namespace ovrin::bench {

namespace {

const char *const topics[] = {"Work", "Gym", "Errands", "Home", "Email", "Reading", "Family", "Finances",
                              "Garden", "Study", "Health", "Project"};
const char *const tasks[] = {"call the bank", "reply to Anna", "buy milk",     "fix the bike",   "write the report",
                             "book a flight", "clean the desk", "pay the rent", "water plants",  "plan the week",
                             "read a chapter", "backup photos", "pick up parcel", "cook dinner", "stretch"};

// A menu entry; meal() turns it into a FoodItem line.
struct Food
{
    const char *qty;
    const char *name;
};
const Food breakfasts[] = {{"2", "eggs"}, {"", "oats"}, {"1", "banana"}, {"", "toast"}, {"", "yoghurt"}, {"", "coffee"}};
const Food mains[] = {{"", "rice"},  {"200g", "chicken breast"}, {"", "salad"}, {"", "pasta"},
                      {"", "salmon"}, {"2", "bread"},            {"", "tofu"},  {"", "beef"}};
const Food snacks[] = {{"1", "apple"}, {"", "nuts"}, {"", "tea"}, {"1", "orange"}, {"", "latte"}};

class Writer
{
public:
    // Any change to the number or order of below() calls shifts every later day.
    explicit Writer(quint32 seed) : random(seed) {}

    // Uniform over 0 to n - 1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int percent) { return below(100) < percent; }

    void todos(Day &day)
    {
        // Two or three topic headings and 6 to 10 items in all, headings included.
        const int groups = 2 + below(2);
        int left = 6 + below(5);
        for (int g = 0; g < groups && left > 0; ++g) {
            day.items.append(Item(QString::fromUtf8(topics[below(std::size(topics))]), {.note = chance(30)}));
            --left;
            // The last group takes every item left. With groups 2 and left 8: the first heading
            // leaves 7, two children leave 5, the second heading leaves 4, and that group gets all
            // 4, making 8.
            const int children = g == groups - 1 ? left : std::min(left, 1 + below(3));
            for (int c = 0; c < children; ++c)
                day.items.append(Item(QString::fromUtf8(tasks[below(std::size(tasks))]), {.done = chance(60), .depth = 1}));
            left -= children;
        }
    }

    // N is deduced from the array, so below(N) always stays inside the menu.
    template <size_t N> void meal(QStringList &lines, const char *heading, const Food (&menu)[N], int count)
    {
        lines << QString::fromUtf8(heading);
        for (int i = 0; i < count; ++i) {
            const Food &f = menu[below(int(N))];
            // Kcal and macros start empty.
            FoodItem item{QString::fromUtf8(f.qty), QString::fromUtf8(f.name), std::nullopt, std::nullopt};
            // Most items carry the kcal the estimator gives them; some are left bare.
            if (chance(85))
                item.kcal = estimate(item.qty, item.name);
            lines << itemText(item);
        }
    }

    QString food()
    {
        QStringList lines;
        meal(lines, "Breakfast", breakfasts, 2 + below(2));
        meal(lines, "Lunch", mains, 3 + below(2));
        meal(lines, "Dinner", mains, 3 + below(2));
        if (chance(50))
            meal(lines, "Snack", snacks, 1 + below(2));
        return lines.join(u'\n');
    }

    QString training(int weekday)
    {
        // weekday is 1 (Monday) to 7 (Sunday): Monday, Tuesday, Thursday and Saturday train,
        // Sunday rests, and Wednesday and Friday stay empty. Only the Monday, Tuesday and Thursday
        // texts draw a random number.
        switch (weekday) {
        case 1:
            return QStringLiteral("Leg day\nSquat 5x5 %1kg\nLunges 3x10 20kg\n45m").arg(60 + below(40));
        case 2:
            return QStringLiteral("Run 30min %1km").arg(4 + below(4));
        case 4:
            return QStringLiteral("Push day\nBench 3x8 %1kg\nDips 3x10\nPlank 3x60").arg(40 + below(30));
        case 6:
            return QStringLiteral("Pull-ups 10 8 6 5\nRows 28kg 15 15 32kg 12 12 |");
        case 7:
            return QStringLiteral("Rest");
        default:
            return {};
        }
    }

private:
    std::mt19937 random;
};

} // namespace

int fillJournal(Store &store, const JournalShape &shape)
{
    Writer write(shape.seed);
    // The end date is exclusive.
    const QDate end = shape.first.addYears(shape.years);
    int days = 0;
    int year = shape.first.year();
    for (QDate d = shape.first; d < end; d = d.addDays(1)) {
        Day &day = store.day(d);
        write.todos(day);
        day.food = write.food();
        day.training = write.training(d.dayOfWeek());
        ++days;
        const WeekId id = WeekId::of(d);
        // The final day also gets a note, so a partial last week is not left without one.
        if (d.dayOfWeek() == 7 || d.addDays(1) == end) {
            store.week(id).text = QStringLiteral("Week %1: slept well, %2 runs, kept the plan.").arg(id.week).arg(write.below(4));
            store.changed(id);
        }
        // One transaction a year keeps the writes short and the cache small to diff.
        if (d.addDays(1).year() != year || d.addDays(1) == end) {
            store.save();
            year = d.addDays(1).year();
        }
    }
    return days;
}

int writeJournal(const QString &dataDir, const JournalShape &shape)
{
    // Pins the store's clock to 9:00 of the first day.
    ManualClock clock(QDateTime(shape.first, QTime(9, 0)));
    Store store(dataDir, QString(), {}, clock);
    const int days = fillJournal(store, shape);
    // As a journal the program has kept: its streak days and its days' figures are
    // worked out, which a file first opened by this version does once.
    store.activeDays();
    // The span runs from the first day through the last one written.
    store.figures(shape.first, shape.first.addYears(shape.years).addDays(-1));
    return days;
}

QString journalFolder(int years, int lastYear)
{
    // Writing the longer journals takes most of a smoke run.
    if (smokeRun())
        years = std::min(years, 1);
    // The folders live until the program exits.
    static std::map<std::pair<int, int>, std::unique_ptr<QTemporaryDir>> dirs;
    auto &dir = dirs[{years, lastYear}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // years 5 and lastYear 2026 give 2022-01-01 through 2026-12-31, with the default seed.
        writeJournal(dir->path(), {.first = QDate(lastYear - years + 1, 1, 1), .years = years});
    }
    return dir->path();
}

long rssKb(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    // Also -1 when no VmRSS line is found.
    return -1;
}

} // namespace ovrin::bench
