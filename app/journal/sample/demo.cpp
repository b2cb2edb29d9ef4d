#include "demo.h"

#include "core/json.h"
#include "journal/db/db.h"
#include "journal/grammar/food_rows.h"
#include "journal/rows/ids.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "journal/transfer/import.h"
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

// Writes one table's rows of one day with fresh ids, after what the day already
// holds. Under fill-in stamps: a row nobody has written since is still the
// sample's, on every device, and any edit makes it the person's.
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
        db.fillIn(table, row);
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
// The rows of a sample set aside at a sign-in, to come back only into an
// account with no journal.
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

struct Listed
{
    QString table;
    QString id;
    DbRow row;
};

// The live rows of the record that still stand as the sample wrote them, in the
// record's order. A row the person changed (ticked, retyped, moved, corrected)
// is theirs, and so are the sample rows it stands under, so that it keeps its
// place in the outline. Throws, before anything is written, on an entry of
// unknown form.
QList<Listed> untouched(Db &db, const QStringList &entries)
{
    static const QSet<QString> tables(std::begin(kTables), std::end(kTables));
    QList<std::pair<QString, QString>> named;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u'/');
        if (parts.size() != 2 || !tables.contains(parts[0]))
            throw std::runtime_error("the sample record holds an entry of unknown form");
        named.append({parts[0], parts[1]});
    }
    QList<Listed> live;
    bool stamped = false;
    for (const auto &[table, id] : named) {
        auto row = db.row(table, id);
        if (!row || row->value("deleted").toInt() == 1)
            continue;
        stamped = stamped || (table != QLatin1String("notes") && Db::filledIn(row->value("hlc").toString()));
        live.append({table, id, std::move(*row)});
    }
    // A sample written before its rows carried fill-in stamps has none of them:
    // its rows cannot be told from edited ones and go as they always did.
    const bool legacy = !stamped;
    QSet<QString> kept;
    QHash<QString, QList<QString>> keptItems; // by date
    for (const Listed &l : live) {
        const bool same = l.table == QLatin1String("notes")
                              // Recognised in whichever language it was written.
                              ? sampleNotes().contains(l.row.value("text").toString())
                              : legacy || Db::filledIn(l.row.value("hlc").toString());
        if (same)
            continue;
        kept.insert(l.table + u'/' + l.id);
        if (l.table == QLatin1String("items") && l.row.value("depth").toInt() > 0)
            keptItems[l.row.value("date").toString()].append(l.id);
    }
    for (auto it = keptItems.cbegin(); it != keptItems.cend(); ++it) {
        const QVariantList day = db.database().query(
            QStringLiteral("SELECT id, depth FROM items WHERE date = ? AND deleted = 0 ORDER BY sort, id"), {it.key()});
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < day.size(); ++i)
            at.insert(day[i].toMap().value("id").toString(), i);
        for (const QString &id : it.value()) {
            qsizetype i = at.value(id, -1);
            if (i < 0)
                continue;
            qint64 below = day[i].toMap().value("depth").toLongLong();
            while (below > 0 && --i >= 0) {
                const QVariantMap row = day[i].toMap();
                if (row.value("depth").toLongLong() >= below)
                    continue;
                below = row.value("depth").toLongLong();
                kept.insert(QStringLiteral("items/") + row.value("id").toString());
            }
        }
    }
    QList<Listed> out;
    for (Listed &l : live)
        if (!kept.contains(l.table + u'/' + l.id))
            out.append(std::move(l));
    return out;
}

// Tombstones the listed rows (or, with `discard`, removes them outright).
void removeEntries(Db &db, const QList<Listed> &rows, QSet<QString> &keys, bool discard = false)
{
    for (const Listed &l : rows) {
        keys.insert(l.table == QLatin1String("notes") ? QStringLiteral("notes:") + l.id
                                                      : l.row.value("date").toString());
        if (discard)
            db.discard(l.table, l.id);
        else
            db.deleteRow(l.table, l.id);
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
    const QList<Listed> rows = untouched(db, entries);
    QSet<QString> keys;
    db.transaction([&] {
        removeEntries(db, rows, keys);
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
        const QList<Listed> rows = untouched(db, mine);
        db.transaction([&] {
            removeEntries(db, rows, keys);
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
    // journal already, or a sample deleted there; what is still as the sample
    // wrote it waits aside, row for row, until the first exchange says the
    // account holds nothing. What the person changed is theirs and goes up.
    const QList<Listed> rows = untouched(db, mine);
    Json aside = Json::array();
    if (const auto earlier = db.meta(kAside)) {
        // Set aside by an earlier sign-in that never got as far as bringing it back.
        const auto value = parseJson(earlier->toUtf8());
        if (value && value->is_array())
            aside = *value;
    }
    for (const Listed &l : rows)
        aside.push_back(Db::wireRow(l.table, l.row));
    QSet<QString> keys;
    db.transaction([&] {
        removeEntries(db, rows, keys, true);
        const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
        if (demo && db.stampedHere(demo->value("hlc").toString()))
            db.discard(QStringLiteral("settings"), QStringLiteral("demo"));
        db.setMeta(kOwn, QStringLiteral("[]"));
        db.setMeta(kAside, QString::fromUtf8(dumpJson(aside)));
    });
    store.wrote(keys);
}

namespace {

QVariant columnValue(const Json &v)
{
    if (v.is_string())
        return jsonString(v);
    if (v.is_number_integer())
        return qint64(v.get<qint64>());
    if (v.is_number())
        return v.get<double>();
    return {};
}

// Puts the rows set aside at a sign-in back as they were, in their own places
// among the person's rows, and records them as the sample again. A row the
// journal holds by now stays as it is.
void putBack(Store &store, const Json &rows)
{
    static const QSet<QString> tables(std::begin(kTables), std::end(kTables));
    Db &db = store.db();
    QSet<QString> keys;
    db.transaction([&] {
        QStringList record;
        for (const Json &wire : rows) {
            if (!wire.is_object() || !wire.contains("table") || !wire["table"].is_string() || !wire.contains("id")
                || !wire["id"].is_string())
                continue;
            const QString table = jsonString(wire["table"]);
            const QString id = jsonString(wire["id"]);
            if (!tables.contains(table) || db.row(table, id))
                continue;
            DbRow row{{"id", id}};
            for (const QString &column : columnsOf(table)) {
                const std::string key = column.toStdString();
                row.insert(column, wire.contains(key) ? columnValue(wire[key]) : QVariant());
            }
            if (table == QLatin1String("notes")) {
                db.put(table, row);
                keys.insert(QStringLiteral("notes:") + id);
            } else {
                db.fillIn(table, row);
                keys.insert(row.value("date").toString());
            }
            record.append(table + u'/' + id);
        }
        if (record.isEmpty())
            return;
        const auto demo = db.row(QStringLiteral("settings"), QStringLiteral("demo"));
        QStringList entries;
        if (demo && demo->value("deleted").toInt() == 0)
            entries = entriesOf(demo->value("value").toString());
        for (const QString &entry : record)
            if (!entries.contains(entry))
                entries.append(entry);
        db.put(QStringLiteral("settings"), {{"id", "demo"}, {"value", listJson(entries)}});
        db.setMeta(kOwn, listJson(record));
    });
    store.wrote(keys);
}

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
            const auto value = parseJson(aside->toUtf8());
            db.dropMeta(kAside);
            if (!value || Demo::heldElsewhere(store))
                return;
            if (value->is_array()) {
                putBack(store, *value);
                return;
            }
            // Set aside by an earlier version, which kept only what was asked for.
            if (!value->is_object())
                return;
            const Demo::Kinds kinds{.food = value->value("food", true),
                                    .training = value->value("training", true),
                                    .todos = value->value("todos", true)};
            Demo::add(store, kinds, value->value("kcal", 2200), clock);
        } catch (const std::exception &e) {
            // Samples are a courtesy; the journal itself is untouched.
            qWarning().noquote() << "samples:" << e.what();
        }
    }

private:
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
