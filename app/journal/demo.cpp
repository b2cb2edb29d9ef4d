#include "demo.h"

#include "core/json.h"
#include "journal/db.h"
#include "journal/food_rows.h"
#include "journal/ids.h"
#include "journal/import.h"
#include "journal/store.h"
#include "journal/sync.h"
#include "l10n/l10n.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <random>
#include <stdexcept>

namespace ovrin {

namespace {

using Text = QString (AppLocalizations::*)() const;

struct MenuItem
{
    const char *meal;
    const char *qty;
    Text name;
    int kcal;
    double protein, carbs, fat;
};

const MenuItem menu[] = {
    {"Breakfast", "1bowl", &AppLocalizations::demoBreakfast1, 380, 12, 66, 7},
    {"Breakfast", "2", &AppLocalizations::demoBreakfast2, 420, 22, 34, 20},
    {"Breakfast", "1", &AppLocalizations::demoBreakfast3, 350, 20, 45, 9},
    {"Lunch", "1bowl", &AppLocalizations::demoLunch1, 650, 32, 80, 18},
    {"Lunch", "1", &AppLocalizations::demoLunch2, 620, 40, 75, 14},
    {"Lunch", "1", &AppLocalizations::demoLunch3, 520, 30, 48, 20},
    {"Dinner", "1plate", &AppLocalizations::demoDinner1, 700, 42, 70, 24},
    {"Dinner", "1plate", &AppLocalizations::demoDinner2, 760, 35, 95, 24},
    {"Dinner", "1", &AppLocalizations::demoDinner3, 540, 26, 52, 22},
    {"Snack", "1", &AppLocalizations::demoSnack1, 160, 30, 4, 2},
    {"Snack", "1", &AppLocalizations::demoSnack2, 270, 7, 28, 16},
};

const Text workTexts[] = {
    &AppLocalizations::demoWork1, &AppLocalizations::demoWork2, &AppLocalizations::demoWork3,
    &AppLocalizations::demoWork4, &AppLocalizations::demoWork5, &AppLocalizations::demoWork6,
    &AppLocalizations::demoWork7, &AppLocalizations::demoWork8, &AppLocalizations::demoWork9,
    &AppLocalizations::demoWork10,
};

const Text homeTexts[] = {
    &AppLocalizations::demoHome1, &AppLocalizations::demoHome2, &AppLocalizations::demoHome3,
    &AppLocalizations::demoHome4, &AppLocalizations::demoHome5, &AppLocalizations::demoHome6,
    &AppLocalizations::demoHome7, &AppLocalizations::demoHome8,
};

// Each sample day draws from its own generator seeded by its day number, so
// a day always gets the same choices.
class DayRandom
{
public:
    explicit DayRandom(const QDate &day)
        : engine(static_cast<std::mt19937::result_type>(day.startOfDay().toMSecsSinceEpoch() / 86400000))
    {
    }
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    template <typename T> void shuffle(QList<T> &list) { std::shuffle(list.begin(), list.end(), engine); }

private:
    std::mt19937 engine;
};

QList<DbRow> topic(const QString &title, const QList<QString> &pool, int n, bool past, DayRandom &random)
{
    QList<QString> texts = pool;
    random.shuffle(texts);
    QList<DbRow> rows;
    bool allDone = true;
    for (int i = 0; i < n; ++i) {
        const bool done = past && random.uniform() < 0.8;
        allDone = allDone && done;
        rows.append({{"depth", 1}, {"text", texts[i]}, {"done", done ? 1 : 0}, {"note", 0}});
    }
    rows.prepend({{"depth", 0}, {"text", title}, {"done", allDone ? 1 : 0}, {"note", 0}});
    return rows;
}

QList<DbRow> todos(const QDate &day, int offset, DayRandom &random)
{
    const AppLocalizations &t = l10n();
    const bool weekend = day.dayOfWeek() >= 6;
    if (weekend && offset < 0 && random.uniform() < 0.5)
        return {};
    QList<DbRow> rows;
    if (!weekend) {
        QList<QString> pool;
        for (Text text : workTexts)
            pool.append((t.*text)());
        const int n = offset <= 0 ? 2 + random.below(2) : 2;
        rows += topic(t.demoTopicWork(), pool, n, offset < 0, random);
    }
    QList<QString> pool;
    for (Text text : homeTexts)
        pool.append((t.*text)());
    const int n = weekend ? 2 : 1 + random.below(2);
    rows += topic(t.demoTopicHome(), pool, n, offset < 0, random);
    return rows;
}

QList<DbRow> meals(DayRandom &random, int kcalGoal)
{
    const AppLocalizations &t = l10n();
    QList<DbRow> rows;
    int sum = 0;
    for (const char *meal : {"Breakfast", "Lunch", "Dinner", "Snack"}) {
        if (qstrcmp(meal, "Snack") == 0 && sum > kcalGoal - 250)
            continue;
        QList<const MenuItem *> options;
        for (const MenuItem &m : menu)
            if (qstrcmp(m.meal, meal) == 0)
                options.append(&m);
        const MenuItem &pick = *options[random.below(static_cast<int>(options.size()))];
        rows.append({{"meal", QString::fromLatin1(pick.meal)},
                     {"qty", QString::fromLatin1(pick.qty)},
                     {"name", (t.*pick.name)()},
                     {"kcal", pick.kcal},
                     {"protein", pick.protein},
                     {"carbs", pick.carbs},
                     {"fat", pick.fat},
                     {"fiber", QVariant()}});
        sum += pick.kcal;
    }
    return rows;
}

QString number(double v)
{
    return QString::number(v, 'g', 15);
}

QStringList session(const QDate &day, int offset)
{
    const int w = (offset + 21) / 7;
    switch (day.dayOfWeek()) {
    case 1:
        return {QStringLiteral("Pull-ups %1 %2 %3 %4").arg(8 + w).arg(7 + w).arg(6 + w).arg(5 + w),
                QStringLiteral("Rows 40 10x3"), QStringLiteral("45m")};
    case 2:
        return {QStringLiteral("Run 5k %1m").arg(32 - w)};
    case 3:
        return {QStringLiteral("Bench ") + number(w == 0 ? 55 : w == 1 ? 57.5 : 60) + QStringLiteral(" 8x3"),
                QStringLiteral("Dips 10 10 8"), QStringLiteral("40m")};
    case 5:
        return {QStringLiteral("Squat %1 6x4").arg(70 + 5 * w), QStringLiteral("Lunges 12x3"), QStringLiteral("50m")};
    case 6:
        return {QStringLiteral("Run %1k %2m").arg(6 + w).arg(40 + 2 * w)};
    default:
        return {QStringLiteral("Rest")};
    }
}

// Writes one table's rows of one day with fresh ids, after what the day already holds.
void writeRows(Db &db, const QString &table, const QString &date, QList<DbRow> rows, QStringList &record,
               QSet<QString> &keys)
{
    if (rows.isEmpty())
        return;
    const QList<QString> sorts = keysAfter(db, table, date, static_cast<int>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        DbRow &row = rows[i];
        const QString id = ulid();
        row.insert("id", id);
        row.insert("date", date);
        row.insert("sort", sorts[i]);
        db.put(table, row);
        record.append(table + u'/' + id);
    }
    keys.insert(date);
}

const QSet<QString> &sampleNotes()
{
    static const QSet<QString> notes = [] {
        QSet<QString> out;
        for (const Locale &locale : supportedLocales())
            out.insert(lookupAppLocalizations(locale).demoNote());
        return out;
    }();
    return notes;
}

const QString kOwn = QStringLiteral("demoOwn");
// What the person asked for when this device added its sample, and a sample
// set aside at a sign-in, to come back only into an account with no journal.
const QString kAsked = QStringLiteral("demoAsked");
const QString kAside = QStringLiteral("demoAside");
const QString kTables[] = {QStringLiteral("items"), QStringLiteral("food"), QStringLiteral("training"),
                           QStringLiteral("notes")};

QStringList entriesOf(const QString &json)
{
    const auto value = parseJson(json.toUtf8());
    if (!value || !value->is_array())
        throw std::runtime_error("the sample record is not a list");
    QStringList out;
    for (const Json &entry : *value) {
        if (!entry.is_string())
            throw std::runtime_error("the sample record holds an entry of unknown form");
        out.append(jsonString(entry));
    }
    return out;
}

QString listJson(const QStringList &entries)
{
    Json list = Json::array();
    for (const QString &entry : entries)
        list.push_back(toJson(entry));
    return QString::fromUtf8(dumpJson(list));
}

// Tombstones what is left of the listed rows (or, with `discard`, removes them
// outright); a note only while it is still a sample note. Throws, before
// anything is written, on an entry of unknown form.
void removeEntries(Db &db, const QStringList &entries, QSet<QString> &keys, bool discard = false)
{
    static const QSet<QString> tables(std::begin(kTables), std::end(kTables));
    QList<std::pair<QString, QString>> rows;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u'/');
        if (parts.size() != 2 || !tables.contains(parts[0]))
            throw std::runtime_error("the sample record holds an entry of unknown form");
        rows.append({parts[0], parts[1]});
    }
    for (const auto &[table, id] : rows) {
        const auto row = db.row(table, id);
        if (!row || row->value("deleted").toInt() == 1)
            continue;
        if (table == QLatin1String("notes")) {
            // A note the user rewrote is theirs now; an untouched one is
            // recognised in whichever language it was written.
            if (!sampleNotes().contains(row->value("text").toString()))
                continue;
            keys.insert(QStringLiteral("notes:") + id);
        } else {
            keys.insert(row->value("date").toString());
        }
        if (discard)
            db.discard(table, id);
        else
            db.deleteRow(table, id);
    }
}

// Waits for the journal to hold what the account holds, then acts once; gives
// up when the device is signed out first.
class WhenCaughtUp : public QObject
{
public:
    WhenCaughtUp(Sync &s, std::function<void()> then) : QObject(&s), sync(s), act(std::move(then))
    {
        connect(&sync, &Notifier::changed, this, [this] { check(); });
    }
    void check()
    {
        if (!act)
            return;
        if (sync.signedIn() && !sync.caughtUp())
            return;
        const std::function<void()> now = std::exchange(act, {});
        deleteLater();
        if (sync.signedIn())
            now();
    }

private:
    Sync &sync;
    std::function<void()> act;
};

} // namespace

QString Demo::note()
{
    return l10n().demoNote();
}

bool Demo::present(Store &store)
{
    // Asked while the settings page builds: a file that cannot be read offers nothing to remove.
    const auto rows = store.query(QStringLiteral("SELECT deleted FROM settings WHERE id = 'demo'"));
    return rows && !rows->isEmpty() && rows->first().toMap().value(QStringLiteral("deleted")).toInt() == 0;
}

void Demo::add(Store &store, Kinds kinds, int kcalGoal, const Clock &clock)
{
    // A sample deleted elsewhere goes before a new one is recorded.
    reconcile(store);
    if (present(store))
        return;
    Db &db = store.db();
    const QDate today = clock.today();
    QStringList record;
    QSet<QString> keys;
    db.transaction([&] {
        for (int offset = -21; offset <= 2; ++offset) {
            const QDate day = addDays(today, offset);
            const QString date = isoDate(day);
            DayRandom random(day);
            if (kinds.todos)
                writeRows(db, QStringLiteral("items"), date, todos(day, offset, random), record, keys);
            if (offset > 0)
                continue;
            if (kinds.training) {
                QList<DbRow> rows;
                for (const QString &line : session(day, offset))
                    rows.append({{"text", line}});
                writeRows(db, QStringLiteral("training"), date, rows, record, keys);
            }
            if (kinds.food) {
                QList<DbRow> rows = meals(random, kcalGoal);
                if (offset == 0)
                    rows.erase(std::remove_if(rows.begin(), rows.end(),
                                              [](const DbRow &r) { return r.value("meal") != "Breakfast"; }),
                               rows.end());
                // Stored as the food grammar reads the day's text back (a "1plate"
                // becomes part of the name), so a later save of the week keeps
                // these rows and removal still finds them.
                writeRows(db, QStringLiteral("food"), date, foodRows(foodFromRows(rows)), record, keys);
            }
        }
        const QString week = WeekId::of(today).toString();
        const auto existing = db.row(QStringLiteral("notes"), week);
        const bool userNote = existing && existing->value("deleted").toInt() == 0
            && !existing->value("text").toString().isEmpty();
        if (!userNote) {
            db.put(QStringLiteral("notes"), {{"id", week}, {"text", note()}});
            record.append(QStringLiteral("notes/") + week);
            keys.insert(QStringLiteral("notes:") + week);
        }
        const QString list = listJson(record);
        db.put(QStringLiteral("settings"), {{"id", "demo"}, {"value", list}});
        db.setMeta(kOwn, list);
        Json asked = Json::object();
        asked["food"] = kinds.food;
        asked["training"] = kinds.training;
        asked["todos"] = kinds.todos;
        asked["kcal"] = kcalGoal;
        db.setMeta(kAsked, QString::fromUtf8(dumpJson(asked)));
    });
    store.wrote(keys);
}

void Demo::remove(Store &store)
{
    // Pending edits first: saved after the removal, an edit of a sample row
    // would bring its tombstone back to life.
    store.save();
    Db &db = store.db();
    const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
    if (!demo || demo->value("deleted").toInt() == 1)
        return;
    QStringList entries = entriesOf(demo->value("value").toString());
    // This device's own rows go too, also those a record from elsewhere lacks.
    if (const auto own = db.meta(kOwn))
        for (const QString &entry : entriesOf(*own))
            if (!entries.contains(entry))
                entries.append(entry);
    QSet<QString> keys;
    db.transaction([&] {
        removeEntries(db, entries, keys);
        db.deleteRow(QStringLiteral("settings"), QStringLiteral("demo"));
        db.setMeta(kOwn, QStringLiteral("[]"));
    });
    store.wrote(keys);
}

void Demo::reconcile(Store &store)
{
    Db &db = store.db();
    const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
    std::optional<QString> own = db.meta(kOwn);
    if (!own) {
        // A journal from before this device kept its own list: a live record
        // this device wrote last lists its rows.
        own = demo && demo->value("deleted").toInt() == 0 && db.stampedHere(demo->value("hlc").toString())
                  ? demo->value("value").toString()
                  : QStringLiteral("[]");
        db.setMeta(kOwn, *own);
    }
    const QStringList mine = entriesOf(*own);
    if (mine.isEmpty() || !demo)
        return;
    QSet<QString> keys;
    if (demo->value("deleted").toInt() == 1) {
        // Deleted on another device, which could not know all of this one's rows.
        db.transaction([&] {
            removeEntries(db, mine, keys);
            db.setMeta(kOwn, QStringLiteral("[]"));
        });
    } else {
        QStringList entries = entriesOf(demo->value("value").toString());
        const qsizetype before = entries.size();
        for (const QString &entry : mine)
            if (!entries.contains(entry))
                entries.append(entry);
        if (entries.size() == before)
            return;
        // Another device's record replaced this one's: the union goes out
        // under a newer stamp, so every device can remove every sample row.
        db.put(QStringLiteral("settings"), {{"id", "demo"}, {"value", listJson(entries)}});
    }
    store.wrote(keys);
}

void Demo::follow(Store &store)
{
    const auto check = [&store] {
        try {
            reconcile(store);
        } catch (const std::exception &e) {
            // Heard on every change of the journal: a bad record must not end the program.
            qWarning().noquote() << "samples:" << e.what();
        }
    };
    check();
    QObject::connect(&store, &Notifier::changed, &store, check);
}

bool Demo::heldElsewhere(Store &store)
{
    Db &db = store.db();
    const QString node = db.clock().node();
    for (const QString &table : kTables) {
        auto &st = db.database().cached(QStringLiteral("SELECT 1 FROM ") + table
                                        + QStringLiteral(" WHERE substr(hlc, 20) <> ? LIMIT 1"));
        st.bind(1, node);
        const bool any = st.step();
        st.reset();
        if (any)
            return true;
    }
    const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
    return demo && !db.stampedHere(demo->value("hlc").toString());
}

void Demo::offer(Store &store, Sync *sync, Kinds kinds, int kcalGoal, Clock &clock)
{
    const auto add = [&store, kinds, kcalGoal, &clock] {
        if (!heldElsewhere(store))
            Demo::add(store, kinds, kcalGoal, clock);
    };
    if (!sync || !sync->signedIn() || sync->caughtUp()) {
        add();
        return;
    }
    new WhenCaughtUp(*sync, [add] {
        try {
            add();
        } catch (const std::exception &e) {
            // Samples are a courtesy; the journal itself is untouched.
            qWarning().noquote() << "samples:" << e.what();
        }
    });
}

} // namespace ovrin

namespace ovrin {

void Demo::joining(Store &store)
{
    store.save();
    reconcile(store);
    Db &db = store.db();
    const QStringList mine = entriesOf(db.meta(kOwn).value_or(QStringLiteral("[]")));
    if (mine.isEmpty())
        return;
    // The sample was added while this device kept its journal alone. Sent
    // with the whole journal, it would land in an account that may hold a
    // journal already, or a sample deleted there; it waits aside until the
    // first exchange says the account holds nothing.
    QSet<QString> keys;
    db.transaction([&] {
        removeEntries(db, mine, keys, true);
        const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
        if (demo && db.stampedHere(demo->value("hlc").toString()))
            db.discard(QStringLiteral("settings"), QStringLiteral("demo"));
        db.setMeta(kOwn, QStringLiteral("[]"));
        if (!db.meta(kAside))
            db.setMeta(kAside, db.meta(kAsked).value_or(QStringLiteral("{}")));
    });
    store.wrote(keys);
}

namespace {

// Brings back a sample set aside at a sign-in once the journal holds what
// the account holds, and only when that is nothing.
class AsideSample : public QObject
{
public:
    AsideSample(Store &st, Sync &s, Clock &c) : QObject(&s), store(st), sync(s), clock(c)
    {
        connect(&sync, &Notifier::changed, this, [this] { check(); });
    }

    void check()
    {
        if (!sync.signedIn() || !sync.caughtUp())
            return;
        try {
            Db &db = store.db();
            const auto aside = db.meta(kAside);
            if (!aside)
                return;
            const auto asked = parseJson(aside->toUtf8());
            db.dropMeta(kAside);
            if (!asked || !asked->is_object() || heldElsewhere())
                return;
            const Kinds kinds{.food = asked->value("food", true),
                              .training = asked->value("training", true),
                              .todos = asked->value("todos", true)};
            Demo::add(store, kinds, asked->value("kcal", 2200), clock);
        } catch (const std::exception &e) {
            // Samples are a courtesy; the journal itself is untouched.
            qWarning().noquote() << "samples:" << e.what();
        }
    }

private:
    using Kinds = Demo::Kinds;
    bool heldElsewhere() { return Demo::heldElsewhere(store); }

    Store &store;
    Sync &sync;
    Clock &clock;
};

} // namespace

void Demo::followSignIns(Store &store, Sync &sync, Clock &clock)
{
    sync.onJoining = [&store] {
        try {
            joining(store);
        } catch (const std::exception &e) {
            // The sign-in goes on; the sample then goes up with the journal.
            qWarning().noquote() << "samples:" << e.what();
        }
    };
    (new AsideSample(store, sync, clock))->check();
}

} // namespace ovrin
