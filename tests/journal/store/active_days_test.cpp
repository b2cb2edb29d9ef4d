#include "core/json.h"
#include "journal/grammar/training_days.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "support/printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace ovrin;

namespace ovrin {
void PrintTo(const Streak &s, std::ostream *os)
{
    *os << "{best " << s.best << ", current " << s.current << '}';
}
} // namespace ovrin

namespace {

void setTraining(Store &store, const QDate &d, const QString &text)
{
    store.day(d).training = text;
    store.changed(WeekId::of(d));
}

// The streak as it reads when every day is taken through the week cache.
Streak walkedStreak(Store &store, const QDate &today)
{
    auto active = [&](const QDate &d) { return trainedOn(store.day(d)) || isRest(store.day(d)); };
    Streak out;
    for (QDate d = active(today) ? today : addDays(today, -1); active(d); d = addDays(d, -1))
        ++out.current;
    out.best = out.current;
    int run = 0;
    std::optional<WeekId> previous;
    for (const WeekId &w : store.weeks()) {
        if (w.monday() > today)
            break;
        if (!previous || previous->add(1) != w)
            run = 0;
        previous = w;
        for (int i = 0; i < 7 && addDays(w.monday(), i) <= today; ++i) {
            run = active(addDays(w.monday(), i)) ? run + 1 : 0;
            out.best = std::max(out.best, run);
        }
    }
    return out;
}

const char *const kTraining[] = {
    "Rest",      "42m",         "Squat 5x5", "Squat 5x5 |", "Yoga", "Run 30min 5km\nPlank 3x60",
    "Leg day",   "Squat | 5x5", "Walk | 30min", "  ",
};

Json trainingWire(const QString &id, const QString &date, const QString &text, int stamp, int deleted = 0)
{
    return Json{{"table", "training"},
                {"id", id.toStdString()},
                {"date", date.toStdString()},
                {"sort", "V"},
                {"text", text.toStdString()},
                {"hlc", Hlc::format(1'900'000'000'000 + stamp, 0, QStringLiteral("remote0000")).toStdString()},
                {"deleted", deleted}};
}

QStringList trainingIds(Store &store)
{
    QStringList out;
    for (const QVariant &v :
         store.db().database().query(QStringLiteral("SELECT id FROM training WHERE deleted = 0 ORDER BY id")))
        out << v.toMap().value(QStringLiteral("id")).toString();
    return out;
}

class Journal
{
public:
    explicit Journal(quint32 seed) : random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // Runs of active days between gaps, some days only planned or blank, over about
    // two and a half years up to a few days after today, and a few rows in year 1.
    void write(Store &store, const QDate &today)
    {
        QDate d = addDays(today, -900);
        while (d <= addDays(today, 5)) {
            const int run = 1 + below(20);
            for (int i = 0; i < run; ++i, d = addDays(d, 1))
                setTraining(store, d, QString::fromUtf8(kTraining[below(6)]));
            const int gap = below(4);
            for (int i = 0; i < gap; ++i, d = addDays(d, 1))
                setTraining(store, d, QString::fromUtf8(kTraining[6 + below(4)]));
        }
        for (int day = 1; day <= 3; ++day)
            setTraining(store, QDate(1, 1, day), QStringLiteral("Run 5k"));
        store.save();
    }

private:
    std::mt19937 random;
};

} // namespace

TEST(ActiveDays, StreakMatchesTheWalkThroughTheCache)
{
    const QDate today(2025, 3, 12);
    for (quint32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        QTemporaryDir dir;
        ManualClock clock{QDateTime(today, QTime(12, 0))};
        Journal journal(seed);
        auto store = std::make_unique<Store>(dir.path(), QString(), Store::FirstRun{}, clock);
        journal.write(*store, today);

        // The quick answer first, while few weeks are cached, then after the walk has read them all.
        auto check = [&](const char *step) {
            SCOPED_TRACE(step);
            const Streak quick = streak(*store, clock);
            EXPECT_EQ(quick, walkedStreak(*store, clock.today()));
            EXPECT_EQ(streak(*store, clock), quick);
        };
        check("written");
        // The week list kept across saves is the one a fresh read of the database gives.
        auto sameWeeks = [&](const char *step) {
            SCOPED_TRACE(step);
            store->save();
            EXPECT_EQ(store->weeks(), Store(dir.path(), QString(), {}, clock).weeks());
        };
        sameWeeks("written");

        auto reopen = [&] {
            store->save();
            store.reset();
            store = std::make_unique<Store>(dir.path(), QString(), Store::FirstRun{}, clock);
        };
        reopen();
        check("reopened");

        // Days cleared leave tombstones; today and yesterday change without a save.
        for (int i = 0; i < 40; ++i)
            setTraining(*store, addDays(today, -journal.below(900)), QString());
        store->save();
        check("deleted");
        // With the list read once, a week emptied and a week begun must each keep it true.
        const QDate emptied = WeekId::of(addDays(today, -70)).monday();
        store->weeks();
        for (int i = 0; i < 7; ++i)
            setTraining(*store, addDays(emptied, i), QString());
        setTraining(*store, addDays(today, 60), QStringLiteral("Yoga"));
        EXPECT_TRUE(store->weeks().contains(WeekId::of(addDays(today, 60))));
        sameWeeks("a week emptied, a new one begun");
        store->day(addDays(today, -1)).training = QStringLiteral("Rest");
        store->day(today).training = QStringLiteral("Squat 5x5");
        store->typed(WeekId::of(today));
        check("typed today");
        store->day(today).training = QStringLiteral("Squat | 5x5");
        store->typed(WeekId::of(today));
        check("only planned today");

        // Rows from another device: new days, a deleted row, a row moved to another day,
        // and dates that are not a day's own date text.
        const QStringList ids = trainingIds(*store);
        int stamp = 0;
        std::vector<Json> pulled;
        for (int i = 0; i < 30; ++i)
            pulled.push_back(trainingWire(QStringLiteral("P%1").arg(i), isoDate(addDays(today, -journal.below(900))),
                                          QStringLiteral("42m"), ++stamp));
        pulled.push_back(trainingWire(ids[journal.below(int(ids.size()))], isoDate(addDays(today, -3)), "x", ++stamp, 1));
        pulled.push_back(trainingWire(ids[journal.below(int(ids.size()))], isoDate(addDays(today, -500)), "Yoga", ++stamp));
        pulled.push_back(trainingWire(QStringLiteral("Q1"), QStringLiteral("2024-1-05"), "42m", ++stamp));
        pulled.push_back(trainingWire(QStringLiteral("Q2"), QStringLiteral("02024-01-06"), "42m", ++stamp));
        store->db().pull(pulled);
        check("pulled");
        sameWeeks("pulled");
        reopen();
        check("pulled, reopened");

        // Other days as today: inside the journal and well after its end.
        for (const int offset : {-1, -37, -200, 40}) {
            clock.set(QDateTime(addDays(today, offset), QTime(8, 0)));
            check("another today");
        }
    }
}

TEST(ActiveDays, AJournalWithoutTheTablesIsReadOnce)
{
    // A database written before the days were kept: every date is read on the first call.
    QTemporaryDir dir;
    const QDate today(2025, 3, 12);
    ManualClock clock{QDateTime(today, QTime(12, 0))};
    {
        Store store(dir.path(), QString(), {}, clock);
        for (int i = 0; i < 10; ++i)
            setTraining(store, addDays(today, -i), QStringLiteral("Run 5k"));
        store.save();
        streak(store, clock);
        store.db().database().exec(QStringLiteral("DROP TABLE streak_days; DROP TABLE training_changed; "
                                                  "DROP TRIGGER training_added; DROP TRIGGER training_updated; "
                                                  "DROP TRIGGER training_removed"));
    }
    Store store(dir.path(), QString(), {}, clock);
    EXPECT_EQ(streak(store, clock), (Streak{10, 10}));
}

TEST(ActiveDays, NoKeptDaysAreReadBackAsNone)
{
    // Training written and then taken away leaves an empty row of days for the next start.
    QTemporaryDir dir;
    const QDate today(2025, 3, 12);
    ManualClock clock{QDateTime(today, QTime(12, 0))};
    {
        Store store(dir.path(), QString(), {}, clock);
        setTraining(store, today, QStringLiteral("Run 5k"));
        store.save();
        EXPECT_EQ(streak(store, clock), (Streak{1, 1}));
        setTraining(store, today, QString());
        store.save();
        EXPECT_EQ(streak(store, clock), (Streak{0, 0}));
    }
    Store store(dir.path(), QString(), {}, clock);
    EXPECT_EQ(streak(store, clock), (Streak{0, 0}));
}

TEST(ActiveDays, CacheDropsIdleWeeksAndKeepsEditedOnes)
{
    QTemporaryDir dir;
    const QDate today(2025, 3, 12);
    ManualClock clock{QDateTime(today, QTime(12, 0))};
    Store store(dir.path(), QString(), {}, clock);
    Day &edited = store.day(today);
    edited.items.append(Item(QStringLiteral("typed, not saved yet")));
    store.typed(WeekId::of(today));

    for (int w = 1; w <= 200; ++w)
        store.day(addDays(today, -7 * w));
    store.changed(WeekId::of(addDays(today, -7)));
    EXPECT_LE(store.cachedWeeks(), Store::kCachedWeeks);
    // Still the same object: the week being edited is never dropped.
    ASSERT_EQ(edited.items.size(), 1);
    EXPECT_EQ(edited.items[0].text, QStringLiteral("typed, not saved yet"));

    store.save();
    for (int w = 1; w <= 200; ++w)
        store.day(addDays(today, 7 * w));
    clock.advance(Store::kSettleMs);
    store.changed(WeekId::of(addDays(today, 7)));
    EXPECT_LE(store.cachedWeeks(), Store::kCachedWeeks);
    EXPECT_EQ(store.day(today).items.value(0).text, QStringLiteral("typed, not saved yet"));
}

TEST(ActiveDays, AFileThatCannotBeWrittenIsReadWhole)
{
    ManualClock clock{QDateTime(QDate(2025, 3, 12), QTime(12, 0))};
    Store store(QString(), QString(), {}, clock);
    const QDate monday(2025, 3, 10);
    setTraining(store, monday, QStringLiteral("Rest"));
    setTraining(store, monday.addDays(1), QStringLiteral("Squat | 5x5"));
    setTraining(store, monday.addDays(2), QStringLiteral("42m"));
    store.save();
    store.db().database().exec(QStringLiteral("PRAGMA query_only = ON"));

    ActiveDays days(store.db());
    const std::vector<qint64> expected = {monday.toJulianDay(), monday.toJulianDay() + 2};
    EXPECT_EQ(days.saved(), expected);
    EXPECT_EQ(days.saved(), expected);
}
