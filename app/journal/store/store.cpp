#include "store.h"

#include "core/slice_turns.h"
#include "core/text.h"
#include "journal/db/text_merge.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/training_days.h"
#include "journal/store/first_run.h"

#include <QDir>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <array>
#include <limits>
#include <sqlite3.h>
#include <system_error>
#include <thread>

namespace ovrin {

namespace {

const QString kItems = QStringLiteral("items");
const QString kFood = QStringLiteral("food");
const QString kTraining = QStringLiteral("training");
const QString kNotes = QStringLiteral("notes");

QString slotName(const QString &table, const QString &date)
{
    return table + u'/' + date;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isNone(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Column equality; numbers compare by value, so 12 equals 12.0.
bool eq(const QVariant &a, const QVariant &b)
{
    if (isNone(a) || isNone(b))
        return isNone(a) && isNone(b);
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

// Every column of the new row holds the same value in the old one.
bool same(const DbRow &row, const DbRow &old)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (!eq(it.value(), old.value(it.key())))
            return false;
    return true;
}

QString keyText(const QVariant &v)
{
    if (isNone(v))
        return {};
    if (v.typeId() == QMetaType::Double)
        return shortestNumber(v.toDouble());
    if (isNumber(v))
        return QString::number(v.toLongLong());
    return v.toString();
}

// Which old row a new food or training line may keep: equal content, in order.
QString lineKey(const QString &table, const DbRow &row)
{
    if (table != kFood)
        return keyText(row.value(QStringLiteral("text")));
    static const char *const cols[] = {"meal", "qty", "name", "kcal", "protein", "carbs", "fat", "fiber"};
    QStringList parts;
    for (const char *c : cols)
        parts << keyText(row.value(QLatin1String(c)));
    return parts.join(u'|');
}

bool isOne(const QVariant &v)
{
    return isNumber(v) && v.toDouble() == 1;
}

QString trimEnd(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isTrimSpace(s[n - 1]))
        --n;
    return s.left(n);
}

// A page shows what can be read: each query that fails leaves out only its own rows,
// and the first failure is the one told.
template <typename Query> void attemptRead(const WeekId &id, std::optional<StorageFailure> *failed, Query &&query)
{
    if (!failed)
        return query();
    try {
        query();
    } catch (const std::exception &e) {
        qWarning().noquote() << "store: reading week" << id.toString() << "failed:" << e.what();
        if (!*failed)
            *failed = StorageFailure::of(e);
    }
}

} // namespace

Store::Store(const QString &dataDir, const QString &journalDir, FirstRun run, Clock &clock, QObject *parent)
    : Notifier(parent), time(clock)
{
    notifyTimer = time.timer([this] { announce(); });
    saveTimer = time.timer([this] { saveLater(); });
    // A long day read aside changes what the pages show of it.
    readings = std::make_unique<DayReadings>([this] { notify(); });
    settleTimer = time.timer([this] { settleStale(); });
    open(dataDir);
    database->onPulled = [this](const QSet<QString> &keys) { pulled(keys); };
    firstRun(run, journalDir);
    finishUnfinished();
}

void Store::finishUnfinished()
{
    std::vector<Db::UnfinishedDay> days;
    try {
        days = database->unfinishedDays();
    } catch (const std::exception &e) {
        readFailed(e);
        return;
    }
    QList<WeekId> weeks;
    for (const Db::UnfinishedDay &day : days)
        if (const auto date = parseIsoDate(day.date); date && !weeks.contains(WeekId::of(*date)))
            weeks.append(WeekId::of(*date));
    for (const WeekId &id : std::as_const(weeks)) {
        week(id);
        mark(id);
    }
}

void Store::whenSaved(const WeekId &id, QObject *context, std::function<void()> then)
{
    const quint64 upTo = edits.value(id);
    if (landed.value(id) >= upTo) {
        then();
        return;
    }
    waiters[id].push_back({upTo, context, std::move(then)});
}

void Store::settleSaved(const QList<std::pair<WeekId, quint64>> &weeks)
{
    if (weeks.isEmpty())
        return;
    // A commit or a long row handed to the journal's thread lands there; its failure
    // is taken up (lostOnThread()) before this hears of it. The Store waits for the
    // thread before it goes.
    database->afterAside([this, weeks] {
        if (QThread::currentThread() == thread())
            landedWeeks(weeks);
        else
            QMetaObject::invokeMethod(this, [this, weeks] { landedWeeks(weeks); }, Qt::QueuedConnection);
    });
}

void Store::landedWeeks(const QList<std::pair<WeekId, quint64>> &weeks)
{
    takeLostWeeks();
    for (const auto &[id, upTo] : weeks) {
        // A write of the week failed on the thread since: it is written again, and lands then.
        if (lostAt.value(id) >= upTo)
            continue;
        quint64 &known = landed[id];
        known = std::max(known, upTo);
        const auto at = waiters.find(id);
        if (at == waiters.end())
            continue;
        std::vector<Waiter> ready;
        std::erase_if(*at, [&](Waiter &w) {
            if (w.upTo > upTo)
                return false;
            ready.push_back(std::move(w));
            return true;
        });
        if (at->empty())
            waiters.erase(at);
        for (Waiter &w : ready)
            if (w.context)
                w.then();
    }
}

Store::~Store()
{
    // What the journal's thread still writes may report back to this Store.
    database->finishAside();
    // A week's rows still being read keep the file open.
    std::unique_lock<std::mutex> held(keepers->lock);
    keepers->idle.wait(held, [&] { return keepers->running == 0; });
}

void Store::lostOnThread(const QList<WeekId> &weeks, const std::exception &e, quint64 rows)
{
    // On the journal's thread: the weeks are taken up on this one.
    {
        std::lock_guard<std::mutex> g(lostLock);
        for (const WeekId &id : weeks)
            lostWeeks.insert(id, StorageFailure::of(e));
        lostRows += rows;
    }
    QMetaObject::invokeMethod(this, [this] { takeLostWeeks(); }, Qt::QueuedConnection);
}

void Store::open(const QString &dataDir)
{
    Hlc::WallClock wall = [this] { return time.nowMs(); };
    if (dataDir.isEmpty()) {
        database = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")), wall);
        return;
    }
    QDir().mkpath(dataDir);
    database = Db::open(QDir(dataDir).filePath(QStringLiteral("ovrin.db")), wall);
}

void Store::firstRun(const FirstRun &run, const QString &journalDir)
{
    // A failed import is logged and start-up goes on; "imported" stays unwritten then.
    firstRunImport(
        *database, journalDir,
        [&](const QString &dir) {
            if (run)
                run(*this, dir);
        },
        time);
}

Day &Store::day(const QDate &date)
{
    if (!date.isValid())
        throw std::invalid_argument("Store::day needs a valid date");
    return week(WeekId::of(date)).days[date.dayOfWeek() - 1];
}

Week &Store::week(const WeekId &id)
{
    auto it = cache.find(id);
    if (it == cache.end()) {
        it = cache.emplace(id, Cached{readShown(id, true)}).first;
        keepRows(id, it->second);
    }
    it->second.used = ++reads;
    return *it->second.week;
}

std::unique_ptr<Week> Store::readShown(const WeekId &id, bool cached)
{
    std::optional<StorageFailure> failed;
    auto week = read(id, &failed);
    if (failed) {
        if (cached)
            unreadable.insert(id);
        setReadFailure(failed);
    } else if (cached && unreadable.remove(id) && unreadable.isEmpty()) {
        setReadFailure(std::nullopt);
    }
    return week;
}

Store::Snapshot Store::rowsOf(const WeekId &id, bool whole, std::optional<StorageFailure> *failed,
                              KeptRows *kept) const
{
    // A note still being written on the journal's thread would be read as it was.
    database->finishAside();
    Snapshot snap;
    const QDate monday = id.monday();
    const QString from = isoDate(monday);
    const QString to = isoDate(addDays(monday, 6));

    // A row belongs to a day only when its date is that day's isoDate text; rows pulled
    // with any other date are left out of the week rather than breaking it.
    QSet<QString> dates;
    for (int i = 0; i < 7; ++i)
        dates.insert(isoDate(addDays(monday, i)));
    auto attempt = [&](auto &&query) { attemptRead(id, failed, query); };
    if (kept && kept->hasItems) {
        snap.rows = std::move(kept->rows);
        snap.items = std::move(kept->items);
    } else if (whole) {
        attempt([&] {
            // The first edit of a day of many rows waits for this: a row's map is
            // built only where its SavedItem does not stand for it.
            QList<DbRow> *slotRows = nullptr;
            QList<SavedItem> *slotItems = nullptr;
            QString slotDate;
            database->storedItems(from, to, [&](const Db::StoredItem &row, const std::function<DbRow()> &columns) {
                // Rows come by date: each day's lists are looked up once.
                if (row.date.isNull() || slotDate != row.date) {
                    if (row.date.isNull() || !dates.contains(row.date)) {
                        slotDate = QString();
                        return;
                    }
                    const QString slot = slotName(kItems, row.date);
                    slotRows = &snap.rows[slot];
                    slotItems = &snap.items[slot];
                    slotDate = row.date;
                }
                SavedItem saved = row.typed ? typedItem(row) : SavedItem{};
                DbRow map;
                if (!saved.plain) {
                    map = columns();
                    saved = savedItem(map);
                }
                slotRows->append(std::move(map));
                slotItems->append(std::move(saved));
            });
        });
    }
    if (whole && kept && kept->hasLines) {
        for (auto it = kept->lines.begin(); it != kept->lines.end(); ++it)
            snap.rows.insert(it.key(), std::move(it.value()));
        kept->lines.clear();
    }
    // A week shown reads its rows itself (read()); a write compares them whole.
    const bool readLines = whole && !(kept && kept->hasLines);
    for (const QString &table : readLines ? QStringList{kFood, kTraining} : QStringList()) {
        attempt([&] {
            const QList<DbRow> rows = database->rows(table, from, to);
            for (const DbRow &row : rows) {
                const QVariant date = row.value(QStringLiteral("date"));
                if (date.typeId() != QMetaType::QString || !dates.contains(date.toString()))
                    continue;
                snap.rows[slotName(table, date.toString())].append(row);
            }
        });
    }
    attempt([&] {
        const auto note = database->row(kNotes, id.toString());
        if (note && note->value(QStringLiteral("deleted")).toLongLong() == 0)
            snap.rows[kNotes] = {*note};
    });
    attempt([&] {
        for (const Db::UnfinishedDay &day : database->unfinishedDays(from, to))
            if (dates.contains(day.date) && (day.table == kFood || day.table == kTraining))
                snap.unfinished.insert(slotName(day.table, day.date), day.source);
    });
    return snap;
}

std::unique_ptr<Week> Store::read(const WeekId &id, std::optional<StorageFailure> *failed)
{
    auto week = std::make_unique<Week>(id);
    // A note still being written on the journal's thread would be read as it was.
    database->finishAside();
    const QDate monday = id.monday();
    std::vector<Db::ShownItem> items;
    attemptRead(id, failed, [&] { items = database->shownItems(isoDate(monday), isoDate(addDays(monday, 6))); });
    const Snapshot snap = rowsOf(id, false, failed);
    // A day's lines are read without a map per row: a day of 100,000 of them is read
    // while the person waits for the page.
    std::array<std::vector<FoodColumns>, 7> food;
    std::array<QStringList, 7> training;
    const auto dayOfDate = [&](const QString &date) {
        const QDate d = QDate::fromString(date, Qt::ISODate);
        const qint64 i = d.isValid() ? monday.daysTo(d) : -1;
        return i >= 0 && i < 7 && isoDate(d) == date ? int(i) : -1;
    };
    const auto lines = [&](const QString &table, const QStringList &columns, auto &&take) {
        attemptRead(id, failed, [&] {
            QString lastDate;
            int last = -1;
            database->shownLines(table, isoDate(monday), isoDate(addDays(monday, 6)), columns,
                                 [&](const QString &date, const QVariant *values) {
                                     // Rows come by date: a run of one date is looked up once.
                                     if (last < 0 || date != lastDate) {
                                         last = dayOfDate(date);
                                         lastDate = date;
                                     }
                                     if (last >= 0)
                                         take(last, values);
                                 });
        });
    };
    lines(kFood, foodColumns(), [&](int day, const QVariant *v) {
        food[size_t(day)].push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    });
    lines(kTraining, {QStringLiteral("text")},
          [&](int day, const QVariant *v) { training[size_t(day)].append(v[0].toString()); });
    // A row belongs to a day only when its date is that day's isoDate text; rows pulled
    // with any other date are left out of the week rather than breaking it.
    std::array<QString, 7> dates;
    for (int i = 0; i < 7; ++i)
        dates[i] = isoDate(week->days[i].date);
    // The day of each row; rows come by date, so a run of one date is looked up once.
    std::vector<qint8> dayOf(items.size(), -1);
    std::array<qsizetype, 7> count{};
    for (size_t r = 0; r < items.size(); ++r) {
        if (r > 0 && items[r].date == items[r - 1].date) {
            dayOf[r] = dayOf[r - 1];
        } else if (!items[r].date.isNull()) {
            const auto at = std::find(dates.cbegin(), dates.cend(), items[r].date);
            dayOf[r] = at == dates.cend() ? -1 : qint8(at - dates.cbegin());
        }
        if (dayOf[r] >= 0)
            ++count[dayOf[r]];
    }
    for (int i = 0; i < 7; ++i)
        week->days[i].items.reserve(count[i]);
    for (size_t r = 0; r < items.size(); ++r) {
        if (dayOf[r] < 0)
            continue;
        Db::ShownItem &row = items[r];
        // Rows read again keep their Item.ids (drop()); a week read for the first time
        // takes new ones.
        const auto known = ids.isEmpty() ? ids.constEnd() : ids.constFind(row.id);
        const int itemId = known == ids.constEnd() ? Item::nextId() : *known;
        week->days[dayOf[r]].items.append(Item(std::move(row.text),
                                               {.id = itemId,
                                                .uid = std::move(row.id),
                                                .done = row.done,
                                                .note = row.note,
                                                .depth = int(std::clamp<qint64>(row.depth, 0, 1 << 20))}));
    }
    for (int i = 0; i < 7; ++i) {
        Day &d = week->days[i];
        const QString &date = dates[i];
        // A day whose rows were being written when the program stopped is the text they
        // were written from, not the old and new rows together.
        const auto unfinishedFood = snap.unfinished.constFind(slotName(kFood, date));
        d.food = unfinishedFood != snap.unfinished.cend() ? *unfinishedFood : foodFromColumns(food[size_t(i)]);
        const auto unfinishedTraining = snap.unfinished.constFind(slotName(kTraining, date));
        d.training = unfinishedTraining != snap.unfinished.cend() ? *unfinishedTraining : training[size_t(i)].join(u'\n');
        d.normalize();
    }
    if (const auto note = snap.rows.constFind(kNotes); note != snap.rows.cend())
        week->text = note->first().value(QStringLiteral("text")).toString();
    return week;
}

namespace {

// The to-do rows of `dates` (a week's, in order) as rowsOf() makes them, on `db`;
// false when a row is not as a save writes it, since that would need the whole row.
template<class Saved, class Typed>
bool keptItems(sqlite3 *db, const std::array<QByteArray, 7> &dates, QHash<QString, QList<DbRow>> &rowsOut,
               QHash<QString, QList<Saved>> &itemsOut, Typed typed)
{
    sqlite3_stmt *st = nullptr;
    bool whole = sqlite3_prepare_v2(db,
                                    "SELECT id, date, sort, text, depth, done, note FROM items"
                                    " WHERE date >= ?1 AND date <= ?2 AND deleted = 0 ORDER BY date, sort, id",
                                    -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_bind_text(st, 1, dates[0].constData(), int(dates[0].size()), SQLITE_STATIC) == SQLITE_OK
        && sqlite3_bind_text(st, 2, dates[6].constData(), int(dates[6].size()), SQLITE_STATIC) == SQLITE_OK;
    int day = -1;
    QList<Saved> *items = nullptr;
    QList<DbRow> *rows = nullptr;
    int step = SQLITE_DONE;
    while (whole && (step = sqlite3_step(st)) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 1) != SQLITE_TEXT)
            continue;
        const QByteArrayView date(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
        if (day < 0 || date != dates[day]) {
            const auto at = std::find(dates.cbegin(), dates.cend(), date);
            day = at == dates.cend() ? -1 : int(at - dates.cbegin());
            if (day < 0)
                continue;
            const QString slot = slotName(kItems, QString::fromUtf8(dates[day]));
            items = &itemsOut[slot];
            rows = &rowsOut[slot];
        }
        Db::StoredItem row;
        row.typed = whole = Db::typedColumns(st, row);
        if (!whole)
            break;
        Saved saved = typed(row);
        whole = saved.plain;
        items->append(std::move(saved));
        rows->append(DbRow());
    }
    whole = whole && step == SQLITE_DONE;
    sqlite3_finalize(st);
    return whole;
}

// The food and training rows of `dates` (a week's, in order) whole, by slot, as
// rowsOf() reads them; false when they could not be read.
bool keptLines(sqlite3 *db, const std::array<QByteArray, 7> &dates, QHash<QString, QList<DbRow>> &out)
{
    QSet<QString> days;
    for (const QByteArray &d : dates)
        days.insert(QString::fromUtf8(d));
    try {
        for (const QString &table : {kFood, kTraining}) {
            sqlite3_stmt *prepared = nullptr;
            const QByteArray sql = "SELECT * FROM " + table.toLatin1()
                + " WHERE date >= ?1 AND date <= ?2 AND deleted = 0 ORDER BY date, sort, id";
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &prepared, nullptr) != SQLITE_OK) {
                sqlite3_finalize(prepared);
                return false;
            }
            sql::Statement st(db, prepared);
            st.bindAll({QString::fromUtf8(dates[0]), QString::fromUtf8(dates[6])});
            for (DbRow &row : Db::rowsOf(st)) {
                const QVariant date = row.value(QStringLiteral("date"));
                if (date.typeId() != QMetaType::QString || !days.contains(date.toString()))
                    continue;
                out[slotName(table, date.toString())].append(std::move(row));
            }
        }
    } catch (const std::exception &) {
        return false; // the first edit reads them itself
    }
    return true;
}

} // namespace

void Store::keepRows(const WeekId &id, Cached &entry)
{
    if (unreadable.contains(id))
        return;
    qsizetype rows = 0;
    qsizetype chars = 0;
    qsizetype lines = 0;
    qsizetype lineChars = 0;
    for (const Day &d : entry.week->days) {
        rows += d.items.size();
        for (const Item &item : d.items)
            chars += item.text.size();
        for (const QString *text : {&d.food, &d.training})
            if (!text->isEmpty()) {
                lines += text->count(u'\n') + 1;
                lineChars += text->size();
            }
    }
    const bool items = rows >= kKeepRows || chars >= kKeepChars;
    const bool linesToo = lines >= kKeepRows || lineChars >= kKeepChars;
    const QByteArray file = database->file();
    if (!(items || linesToo) || file.isEmpty())
        return;
    const auto mark = database->rowsMark();
    if (!mark)
        return;
    const QDate monday = id.monday();
    std::array<QByteArray, 7> dates;
    for (int i = 0; i < 7; ++i)
        dates[i] = isoDate(addDays(monday, i)).toUtf8();
    auto pending = std::make_shared<PendingRows>();
    entry.kept = pending;
    {
        const std::lock_guard<std::mutex> held(keepers->lock);
        ++keepers->running;
    }
    auto keep = [pending, keepers = keepers, file, dates, mark = *mark, items, linesToo] {
        auto out = std::make_unique<KeptRows>();
        out->mark = mark;
        // What rowsOf() makes of the rows, on a connection of this thread's.
        sqlite3 *db = nullptr;
        const bool open =
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
            && sqlite3_busy_timeout(db, 2000) == SQLITE_OK;
        out->hasItems = open && items && keptItems(db, dates, out->rows, out->items, &Store::typedItem);
        out->hasLines = open && linesToo && keptLines(db, dates, out->lines);
        sqlite3_close(db);
        {
            const std::lock_guard<std::mutex> held(pending->lock);
            pending->done = true;
            if (out->hasItems || out->hasLines)
                pending->rows = std::move(out);
        }
        pending->ready.notify_all();
        {
            const std::lock_guard<std::mutex> held(keepers->lock);
            --keepers->running;
        }
        keepers->idle.notify_all();
    };
    try {
        std::thread(std::move(keep)).detach();
    } catch (const std::system_error &e) {
        // The first edit reads the rows then.
        qWarning().noquote() << "store: no thread to read a week's rows on:" << e.what();
        entry.kept.reset();
        const std::lock_guard<std::mutex> held(keepers->lock);
        --keepers->running;
    }
}

Week Store::peek(const WeekId &id)
{
    if (const auto it = cache.find(id); it != cache.end())
        return *it->second.week;
    return std::move(*readShown(id, false));
}

QList<DayFigures> Store::figures(const QDate &from, const QDate &to)
{
    QList<DayFigures> out;
    if (!from.isValid() || !to.isValid() || to < from)
        return out;
    if (!savedFigures)
        savedFigures = std::make_unique<FigureTable>(
            *database, [this](const WeekId &id) -> std::optional<std::array<DayFigures, 7>> {
                // A cached week stands for the file only once its edits are on disk; its
                // figures are worked out from it meanwhile (below).
                if (const auto it = cache.find(id); it != cache.end())
                    return settled(id) ? weekFigures(*it->second.week) : std::nullopt;
                return weekFigures(*read(id));
            });
    const std::optional<QHash<QDate, DayFigures>> saved = savedFigures->saved(from, to);
    std::optional<Week> file; // a week of the file, when its figures are not kept
    out.reserve(from.daysTo(to) + 1);
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        const WeekId id = WeekId::of(d);
        const int index = d.dayOfWeek() - 1;
        const auto it = cache.find(id);
        if (it != cache.end() && !(saved && settled(id))) {
            out.append(dayFigures(it->second.week->days[index]));
        } else if (saved) {
            // A cached week as the file holds it has its figures kept as well: a long
            // day is not read again for them once they are worked out.
            const auto f = saved->constFind(d);
            out.append(f != saved->cend() ? *f : DayFigures{.date = d});
        } else {
            if (!file || file->id != id)
                file = std::move(*readShown(id, false));
            out.append(dayFigures(file->days[index]));
        }
    }
    return out;
}

std::shared_ptr<const Session> Store::session(const Day &day)
{
    return readings->training(day.date, day.training);
}

std::shared_ptr<const FoodDay> Store::foodDay(const Day &day)
{
    return readings->food(day.date, day.food);
}

DayFigures Store::dayFigures(const Day &day)
{
    const std::shared_ptr<const Session> training = session(day);
    const std::shared_ptr<const FoodDay> food = foodDay(day);
    return figuresOf(day, training.get(), food.get());
}

std::optional<std::array<DayFigures, 7>> Store::weekFigures(const Week &week)
{
    std::array<DayFigures, 7> out;
    for (int i = 0; i < 7; ++i) {
        out[size_t(i)] = dayFigures(week.days[size_t(i)]);
        if (out[size_t(i)].reading)
            return std::nullopt;
    }
    return out;
}

bool Store::settled(const WeekId &id) const
{
    if (dirty.contains(id) || stale.contains(id) || unreadable.contains(id) || openWeeks.contains(id)
        || landed.value(id) < edits.value(id))
        return false;
    const auto snap = snapshots.constFind(id);
    return snap == snapshots.cend() || snap->unfinished.isEmpty();
}

std::optional<QVariantList> Store::query(const QString &sql, const QVariantList &args)
{
    try {
        return database->database().query(sql, args);
    } catch (const std::exception &e) {
        readFailed(e);
        return std::nullopt;
    }
}

namespace {

bool weekOrder(const WeekId &a, const WeekId &b)
{
    const QDate ma = a.monday(), mb = b.monday();
    return ma != mb ? ma < mb : a < b;
}

void insertWeek(QList<WeekId> &list, const WeekId &id)
{
    const auto at = std::lower_bound(list.begin(), list.end(), id, weekOrder);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// What a saved week holds by its snapshot; rows under other date texts are not in it.
bool holdsData(const QHash<QString, QList<DbRow>> &snap)
{
    for (auto it = snap.cbegin(); it != snap.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        if (it.key() != kNotes || !it.value().first().value(QStringLiteral("text")).toString().isEmpty())
            return true;
    }
    return false;
}

bool holdsAnything(const Week &week)
{
    if (!ovrin::trim(week.text).isEmpty())
        return true;
    for (const Day &d : week.days) {
        if (!ovrin::trim(d.food).isEmpty() || !ovrin::trim(d.training).isEmpty())
            return true;
        for (const Item &item : d.items)
            if (!item.text.isEmpty())
                return true;
    }
    return false;
}

} // namespace

QList<WeekId> Store::weeks()
{
    if (!weekList) {
        QSet<WeekId> found;
        try {
            for (const QString &date : database->dates())
                if (const auto d = parseIsoDate(date))
                    found.insert(WeekId::of(*d));
            for (const QString &id : database->noteWeeks())
                // A week without a calendar Monday (year 0) has no days to show or count.
                if (const auto w = WeekId::tryParse(id); w && w->monday().isValid())
                    found.insert(*w);
        } catch (const std::exception &e) {
            // The weeks in memory are all that is known; the next call asks again.
            readFailed(e);
            QList<WeekId> list;
            for (const auto &[id, entry] : cache)
                if (holdsAnything(*entry.week))
                    insertWeek(list, id);
            for (const WeekId &id : std::as_const(dirty))
                insertWeek(list, id);
            return list;
        }
        QList<WeekId> list(found.cbegin(), found.cend());
        std::sort(list.begin(), list.end(), weekOrder);
        weekList = list;
    }
    // Weeks being edited count while their edits are unsaved.
    QList<WeekId> list = *weekList;
    for (const WeekId &id : std::as_const(dirty))
        insertWeek(list, id);
    return list;
}

std::vector<qint64> Store::activeDays()
{
    if (!savedActive)
        savedActive = std::make_unique<ActiveDays>(*database);
    static const std::vector<qint64> none;
    const std::vector<qint64> *read = &none;
    try {
        read = &savedActive->saved();
    } catch (const std::exception &e) {
        // Only the weeks in memory count then.
        readFailed(e);
    }
    const std::vector<qint64> &saved = *read;
    // Cached weeks stand in for what the database holds of them.
    std::vector<std::pair<qint64, qint64>> shown;
    std::vector<qint64> edited;
    // A week read and left alone is what the database holds: only the weeks with edits
    // the database may not have yet, or that a pull changed under the user, differ.
    const qint64 now = time.nowMs();
    for (auto at = editedAt.cbegin(); at != editedAt.cend(); ++at) {
        const WeekId &id = at.key();
        const auto cached = cache.find(id);
        if (cached == cache.end() || !(busy(id, now) || stale.contains(id)))
            continue;
        const Cached &entry = cached->second;
        const QDate monday = id.monday();
        if (!monday.isValid())
            continue;
        shown.emplace_back(monday.toJulianDay(), monday.toJulianDay() + 6);
        for (const Day &d : entry.week->days) {
            auto known = cachedActive.find(d.date);
            if (known == cachedActive.end() || known->first != d.training)
                known = cachedActive.insert(d.date, {d.training, activeTraining(d.training)});
            if (known->second)
                edited.push_back(d.date.toJulianDay());
        }
    }
    std::sort(shown.begin(), shown.end());
    std::sort(edited.begin(), edited.end());
    std::vector<qint64> out;
    out.reserve(saved.size() + edited.size());
    auto range = shown.cbegin();
    for (const qint64 day : saved) {
        while (range != shown.cend() && range->second < day)
            ++range;
        if (range == shown.cend() || day < range->first)
            out.push_back(day);
    }
    const auto middle = out.insert(out.end(), edited.cbegin(), edited.cend());
    std::inplace_merge(out.begin(), middle, out.end());
    return out;
}

void Store::typed(const WeekId &id, bool countsStand)
{
    if (!countsStand)
        forgetTallies(id);
    mark(id);
    notifyTimer->start(kNotifyMs);
}

void Store::changed(const WeekId &id)
{
    notifyTimer->stop();
    forgetTallies(id);
    mark(id);
    announce();
}

void Store::saveSoon()
{
    if (dirty.isEmpty())
        return;
    const qint64 by = time.nowMs() + kSliceGapMs;
    if (saveBy && *saveBy <= by)
        return;
    saveBy = by;
    saveTimer->start(kSliceGapMs);
}

void Store::forgetTallies(const WeekId &id)
{
    const auto it = cache.find(id);
    if (it == cache.end())
        return;
    for (const Day &day : it->second.week->days)
        day.forgetTally();
}

void Store::mark(const WeekId &id)
{
    ++edits[id];
    if (!dirty.contains(id))
        dirty.append(id);
    const qint64 now = time.nowMs();
    editedAt.insert(id, now);
    // A pause saves; typing that never pauses is saved all the same once the first
    // unsaved change has waited kLongestWaitMs.
    if (!saveBy)
        saveBy = now + kLongestWaitMs;
    saveTimer->start(std::clamp<qint64>(*saveBy - now, 0, kSaveMs));
    if (!snapshots.contains(id)) {
        // The week's rows read just after the week (keepRows()) serve once, and each
        // kind only while nothing has written rows of it since.
        std::unique_ptr<KeptRows> kept;
        bool took = false;
        if (const auto it = cache.find(id); it != cache.end() && it->second.kept) {
            const std::shared_ptr<PendingRows> pending = std::move(it->second.kept);
            std::unique_lock<std::mutex> held(pending->lock);
            // Started when the page read the week: the person rarely types sooner.
            pending->ready.wait(held, [&] { return pending->done; });
            kept = std::move(pending->rows);
            took = true;
        }
        if (kept) {
            QStringList dates;
            for (int i = 0; i < 7; ++i)
                dates << isoDate(addDays(id.monday(), i));
            if (kept->hasItems && !database->rowsKept(kept->mark, {kItems}, dates)) {
                kept->hasItems = false;
                kept->rows.clear();
                kept->items.clear();
            }
            if (kept->hasLines && !database->rowsKept(kept->mark, {kFood, kTraining}, dates)) {
                kept->hasLines = false;
                kept->lines.clear();
            }
        }
        // Taken, or none could be kept: this week's writes need following no more.
        if (took)
            settleFollowing();
        try {
            snapshots.insert(id, rowsOf(id, true, nullptr, kept.get()));
        } catch (const std::exception &e) {
            // The save takes it then; the edit itself is kept either way.
            qWarning().noquote() << "store: reading a week's rows failed:" << e.what();
        }
    }
}

void Store::save()
{
    save(std::numeric_limits<qsizetype>::max());
}

void Store::save(qsizetype budget)
{
    const bool timed = budget < std::numeric_limits<qsizetype>::max();
    if (!timed) {
        // Those who save explicitly read or quit next: what the thread could not
        // write is written now.
        database->finishAside();
        takeLostWeeks();
    } else if (database->asideBusy()) {
        // A save would wait for the thread (a long save's commit, a note): it starts
        // once the thread is done, and knows by then whether that write failed.
        saveBy = time.nowMs() + kSliceGapMs;
        saveTimer->start(kSliceGapMs);
        return;
    } else if (takeLostWeeks()) {
        return; // tried again after kRetryMs
    }
    saveTimer->stop();
    if (notifyTimer->isActive()) {
        notifyTimer->stop();
        announce();
    }
    if (dirty.isEmpty()) {
        saveBy.reset();
        return;
    }
    // A week that shows only part of its rows would be written over the rows it could
    // not show, as deletions: its edits stay in memory, and the week stays dirty.
    QList<WeekId> held;
    for (const WeekId &id : std::as_const(dirty))
        if (unreadable.contains(id) && cache.find(id) != cache.end())
            held.append(id);
    // A week's snapshot is taken out while it is written and put back after; once a
    // transaction rolls back, the snapshots of every week written in it are dropped, so
    // the next save reads the database again and writes the same differences. Taking it
    // rather than copying it lets a part of a long save change it in place.
    QHash<WeekId, Snapshot> written;
    QList<WeekId> unfinished;
    // One left open by the parts before must end, whatever is held meanwhile.
    const bool writes = dirty.size() > held.size() || database->transactionOpen();
    auto retry = [this] {
        // The edits exist only in memory: try again even if the caller gives up.
        saveBy = time.nowMs() + kRetryMs;
        saveTimer->start(kRetryMs);
    };
    auto rolledBack = [&] {
        for (const WeekId &id : std::as_const(openWeeks))
            snapshots.remove(id);
        openWeeks.clear();
        rowsPending = 0;
    };
    try {
        if (writes) {
            rowsPending = 0;
            // A long change is written in parts, each after the event loop has waited
            // once, each committed: a crash keeps the parts before it.
            database->openTransaction([&] {
                for (const WeekId &id : std::as_const(dirty)) {
                    const auto it = cache.find(id);
                    if (it == cache.end() || held.contains(id))
                        continue;
                    const auto taken = snapshots.find(id);
                    Snapshot snap = taken != snapshots.end() ? std::move(*taken) : rowsOf(id);
                    if (taken != snapshots.end())
                        snapshots.erase(taken);
                    if (!write(*it->second.week, snap, budget, timed))
                        unfinished.append(id);
                    written.insert(id, std::move(snap));
                    openWeeks.insert(id);
                }
            });
            for (auto it = written.begin(); it != written.end(); ++it)
                snapshots.insert(it.key(), std::move(it.value()));
            const quint64 rows = rowsPending;
            if (timed && rows >= quint64(kSliceRows))
                // A long part's commit syncs a long log: the thread makes it, while
                // this one waits in its loop, and the next part waits for it.
                database->commitOpen(
                    [this, rows, weeks = QList<WeekId>(openWeeks.cbegin(), openWeeks.cend())](
                        const std::exception &e) { lostOnThread(weeks, e, rows); });
            else
                database->commitOpen();
            rowsSaved += std::exchange(rowsPending, 0);
        }
    } catch (const std::exception &e) {
        rolledBack();
        retry();
        setFailure(StorageFailure::of(e));
        throw;
    } catch (...) {
        rolledBack();
        retry();
        throw;
    }
    saveBy.reset();
    if (!unfinished.isEmpty()) {
        // The rest of a long change, after the event loop has waited once, so that
        // input and painting get through between parts. Until the last part commits,
        // every dirty week stays dirty: the rest of it is not on disk yet.
        saveBy = time.nowMs() + kSliceGapMs;
        saveTimer->start(kSliceGapMs);
        return;
    }
    for (const WeekId &id : std::as_const(openWeeks)) {
        // A week left empty may still hold rows under other date texts: only a scan can tell.
        if (weekList && holdsData(snapshots.value(id).rows))
            insertWeek(*weekList, id);
        else
            weekList.reset();
    }
    openWeeks.clear();
    QList<std::pair<WeekId, quint64>> done;
    for (const WeekId &id : std::as_const(dirty))
        if (!held.contains(id))
            done.append({id, edits.value(id)});
    dirty.removeIf([&](const WeekId &id) { return !held.contains(id); });
    if (writes && onWrote)
        onWrote();
    if (!held.isEmpty()) {
        // Nothing a retry could change: the week is read again only once it is left alone.
        const StorageFailure why = unread.value_or(StorageFailure{SQLITE_CORRUPT, QString()});
        setFailure(why);
        settleSaved(done);
        throw sql::SqlError(why.code, why.message);
    }
    setFailure(std::nullopt);
    settleSaved(done);
}

bool Store::takeLostWeeks()
{
    QHash<WeekId, StorageFailure> lost;
    {
        std::lock_guard<std::mutex> g(lostLock);
        lost.swap(lostWeeks);
        // Rows of a commit that rolled back are written again, and counted then.
        rowsSaved -= std::min(rowsSaved, std::exchange(lostRows, 0));
    }
    if (lost.isEmpty())
        return false;
    for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
        qWarning().noquote() << "store: writing a week on the journal's thread failed:" << it.value().message;
        lostAt.insert(it.key(), edits.value(it.key()));
        // The next save reads what the database holds and writes the week again.
        snapshots.remove(it.key());
        if (!dirty.contains(it.key()))
            dirty.append(it.key());
    }
    saveBy = time.nowMs() + kRetryMs;
    saveTimer->start(kRetryMs);
    setFailure(lost.cbegin().value());
    return true;
}

void Store::setFailure(std::optional<StorageFailure> now)
{
    if (failure == now)
        return;
    failure = std::move(now);
    announce();
}

void Store::readFailed(const std::exception &e)
{
    qWarning().noquote() << "store: reading the journal failed:" << e.what();
    setReadFailure(StorageFailure::of(e));
}

void Store::setReadFailure(std::optional<StorageFailure> now)
{
    if (unread == now)
        return;
    unread = std::move(now);
    // Reads happen while screens build: they hear of it once that is done.
    if (!notifyTimer->isActive())
        notifyTimer->start(0);
}

void Store::saveLater()
{
    const auto slice = [this] {
        // No caller to hand the error to: keep the weeks dirty and try again.
        try {
            save(kSliceRows);
        } catch (const std::exception &e) {
            qWarning().noquote() << "store: save failed:" << e.what();
        }
        SliceTurns::ui().ran(this);
    };
    // The parts of a long save take turns with the UI thread's other long work
    // (fields laying out in idle time), so that the loop waits between any two.
    if (!openWeeks.isEmpty() && !SliceTurns::ui().free(this)) {
        SliceTurns::ui().ask(this, slice);
        return;
    }
    slice();
}

bool Store::write(Week &week, Snapshot &snapshot, qsizetype &budget, bool aside)
{
    bool whole = true;
    auto &snap = snapshot.rows;
    for (Day &d : week.days) {
        const QString date = isoDate(d.date);
        const QString items = slotName(kItems, date);
        whole = writeItems(week.id, date, d.items, snap[items], snapshot.items[items], snapshot.states[items], budget,
                           aside)
                && whole;
        if (needsRows(snapshot, slotName(kFood, date), d.food) && !foodParsed(date, d.food, !aside)) {
            whole = false;
            // Changed again while its last change is written: a crash now reads the day as it is now.
            if (snapshot.unfinished.contains(slotName(kFood, date)))
                holdDay(snapshot, kFood, date, d.food);
        } else
            whole = writeLines(kFood, date, d.food, [&] { return parsedFood.value(date).second; }, snapshot, budget)
                && whole;
        whole = writeLines(kTraining, date, d.training,
                           [&] {
                               QList<DbRow> lines;
                               for (const QString &line : d.training.split(u'\n')) {
                                   if (!ovrin::trim(line).isEmpty())
                                       lines.append({{QStringLiteral("text"), trimEnd(line)}});
                               }
                               return lines;
                           },
                           snapshot, budget)
            && whole;
    }
    const QString next = ovrin::trim(week.text);
    const QList<DbRow> oldNote = snap.value(kNotes);
    const QString old = oldNote.isEmpty() ? QString() : oldNote.first().value(QStringLiteral("text")).toString();
    if (next != old) {
        const DbRow row = {{QStringLiteral("id"), week.id.toString()}, {QStringLiteral("text"), next}};
        if (aside && next.size() >= kAsideChars)
            database->putAside(kNotes, row, [this, id = week.id](const std::exception &e) { lostOnThread({id}, e); });
        else
            database->put(kNotes, row);
        ++rowsPending;
        snap[kNotes] = {row};
    }
    return whole;
}

Store::SavedItem Store::savedItem(const DbRow &row)
{
    const QVariant text = row.value(QStringLiteral("text"));
    const QVariant depth = row.value(QStringLiteral("depth"));
    const QVariant done = row.value(QStringLiteral("done"));
    const QVariant note = row.value(QStringLiteral("note"));
    const QVariant sort = row.value(QStringLiteral("sort"));
    SavedItem out{.uid = row.value(QStringLiteral("id")).toString(),
                  .text = text.toString(),
                  .sort = sort.toString(),
                  .depth = int(std::clamp<qint64>(depth.toLongLong(), -1, 1 << 20)),
                  .done = isOne(done),
                  .note = isOne(note)};
    const auto flag = [](const QVariant &v) { return isNumber(v) && (v.toDouble() == 0 || v.toDouble() == 1); };
    out.plain = text.typeId() == QMetaType::QString && isNumber(depth) && depth.toDouble() == out.depth && flag(done)
        && flag(note) && sort.typeId() == QMetaType::QString && usableKey(sort.toString());
    return out;
}

Store::SavedItem Store::typedItem(const Db::StoredItem &row)
{
    const auto flag = [](qint64 v) { return v == 0 || v == 1; };
    SavedItem out{.uid = row.id,
                  .text = row.text,
                  .sort = row.sort,
                  .depth = int(std::clamp<qint64>(row.depth, -1, 1 << 20)),
                  .done = row.done == 1,
                  .note = row.note == 1};
    out.plain = out.depth == row.depth && flag(row.done) && flag(row.note) && usableKey(row.sort);
    return out;
}

bool Store::writeItems(const WeekId &week, const QString &date, QList<Item> &items, QList<DbRow> &old,
                       QList<SavedItem> &saved, ItemsState &state, qsizetype &budget, bool aside)
{
    if (saved.size() != old.size()) {
        saved.clear();
        saved.reserve(old.size());
        for (const DbRow &row : std::as_const(old))
            saved.append(savedItem(row));
        state.rising = false;
    }
    if (state.plan) {
        if (state.plan->edits == edits.value(week) && state.plan->n == items.size() && state.plan->m == old.size())
            return writePlanned(week, date, items, old, saved, state, budget, aside);
        // Edited while its last change was written in parts: the slot holds part of
        // that one, so it is compared with what the disk holds.
        state.plan.reset();
        state.keys.reset();
        readItemsOf(date, old, saved);
        state.rising = false;
    }
    const qsizetype n = items.size(), m = old.size();
    const auto unmoved = [&](qsizetype i, qsizetype k) {
        const SavedItem &was = std::as_const(saved)[k];
        if (!was.plain || !items[i].uid || items[i].depth != was.depth)
            return false;
        // A row written by this Store shares its id's text with the item.
        const QString &uid = *items[i].uid;
        return uid.constData() == was.uid.constData() ? uid.size() == was.uid.size() : uid == was.uid;
    };
    // Kept keys must rise strictly, as resort() keeps them.
    const bool rising = state.rising;
    const auto rises = [&](qsizetype k) {
        return rising || k + 1 >= m || std::as_const(saved)[k].sort < std::as_const(saved)[k + 1].sort;
    };
    // Rows that kept their place at either end keep their row and sort key: only what
    // lies between is matched and keyed again, so that a save's work follows the edit,
    // not the day. Whatever the ends cannot settle is matched over the whole list.
    qsizetype head = 0;
    while (head < n && head < m && unmoved(head, head) && (head == 0 || rises(head - 1)))
        ++head;
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && unmoved(n - 1 - tail, m - 1 - tail) && rises(m - 1 - tail))
        ++tail;
    if (const qsizetype between = m - tail - head; between > 0 && between + (n - tail - head) > budget) {
        // A long change that takes rows away (a long paste undone, rows a paste took the
        // place of): the rows no item keeps go first, a slice at a time, so that a crash
        // between parts never leaves them beside what replaces them. What is left is
        // written in parts after them.
        QSet<QString> named;
        for (qsizetype i = head; i < n - tail; ++i)
            if (items[i].uid)
                named.insert(*items[i].uid);
        QList<qsizetype> gone;
        for (qsizetype k = head; k < m - tail; ++k)
            if (!named.contains(saved[k].uid))
                gone.append(k);
        if (!gone.isEmpty()) {
            const qsizetype count = std::clamp<qsizetype>(budget, 0, gone.size());
            std::vector<bool> dropped(size_t(m), false);
            for (qsizetype c = 0; c < count; ++c) {
                database->deleteRow(kItems, saved[gone[c]].uid);
                dropped[size_t(gone[c])] = true;
            }
            budget -= count;
            rowsPending += quint64(count);
            qsizetype kept = 0;
            for (qsizetype k = 0; k < m; ++k) {
                if (dropped[size_t(k)])
                    continue;
                if (kept != k) {
                    old[kept] = std::move(old[k]);
                    saved[kept] = std::move(saved[k]);
                }
                ++kept;
            }
            old.resize(kept);
            saved.resize(kept);
            if (count < gone.size())
                return false;
            return writeItems(week, date, items, old, saved, state, budget, aside);
        }
    }

    QHash<QString, qsizetype> oldAt;
    QList<qsizetype> matchAt;
    QList<QString> sorts;
    // Fresh keys are placed by depth where rows of several devices meet, so they
    // ask whether other devices may know a row this device keyed: once it was
    // sent. A sent row's key is forgotten before its next change is written,
    // which makes it dirty again.
    QHash<QString, bool> sentRows;
    const auto sent = [&](const QString &uid) { return sentItem(sentRows, uid); };
    const auto rewriting = [&](const SavedItem &was) {
        if (freshKeys.gave(was.sort) && sent(was.uid))
            freshKeys.forget(was.sort);
    };
    // A row this device keyed and moved to another depth before sending it
    // takes a key for the depth it has now, or another device's row could
    // slip under it.
    const auto placedAgain = [&](const SavedItem &was, const Item &item) {
        return item.depth != was.depth && freshKeys.gave(was.sort) && !sent(was.uid);
    };
    qsizetype stop = 0;
    bool whole = true;
    for (;;) {
        const qsizetype oldEnd = m - tail, end = n - tail;
        oldAt.clear();
        for (qsizetype k = head; k < oldEnd; ++k)
            oldAt.insert(saved[k].uid, k);
        // An item naming a row kept at an end (a copy of it) is matched as the whole
        // list matches it: the earlier of the two keeps the row.
        bool ends = false;
        if (head > 0 || tail > 0) {
            QSet<QString> endIds;
            for (qsizetype i = head; i < end && !ends; ++i) {
                if (!items[i].uid || oldAt.contains(*items[i].uid))
                    continue;
                if (endIds.isEmpty()) {
                    for (qsizetype k = 0; k < head; ++k)
                        endIds.insert(saved[k].uid);
                    for (qsizetype k = oldEnd; k < m; ++k)
                        endIds.insert(saved[k].uid);
                }
                ends = endIds.contains(*items[i].uid);
            }
        }
        if (!ends) {
            // A long insertion is written in slices: its first rows now, keyed as
            // though all were, the others on the next save.
            stop = end;
            whole = true;
            if (oldEnd == head && end - head > budget) {
                stop = head + std::max<qsizetype>(budget, 0);
                whole = false;
                const QString lower = head > 0 ? saved[head - 1].sort : QString();
                if (tail > 0 && (head == 0 || lower < saved[oldEnd].sort)) {
                    // Rows put before others: each slice takes the next keys of one run
                    // spread between the two, planned once for the whole insertion.
                    const QString &upper = saved[oldEnd].sort;
                    ItemsState &run = state;
                    if (!run.keys || run.lower != lower || run.upper != upper || run.left != end - head) {
                        const QString region = freshKeys.region(lower, upper, items[head].depth,
                                                                 head > 0 ? items[head - 1].depth : 0);
                        run.lower = lower;
                        run.upper = upper;
                        run.left = end - head;
                        run.keys = KeyRun::within(region, int(end - head));
                    }
                    matchAt.fill(-1, end - head);
                    sorts.clear();
                    sorts.reserve(stop - head);
                    for (qsizetype i = head; i < stop; ++i)
                        sorts.append(run.keys->next());
                    run.left -= stop - head;
                    if (!sorts.isEmpty())
                        run.lower = sorts.last();
                    break;
                }
            }
            state.keys.reset();
            matchAt.fill(-1, end - head);
            QList<bool> kept(oldEnd - head, false);
            QList<std::optional<QString>> keys;
            QList<int> depths;
            keys.reserve(end - head + 2);
            depths.reserve(end - head + 2);
            if (head > 0) {
                keys.append(saved[head - 1].sort);
                depths.append(items[head - 1].depth);
            }
            // Rows appended at the end take keys upwards, slice after slice; rows put
            // before others are keyed as one run, so the keys between stay short.
            const qsizetype keyed = tail == 0 ? stop : end;
            for (qsizetype i = head; i < keyed; ++i) {
                std::optional<QString> key;
                if (i < stop && items[i].uid) {
                    const qsizetype at = oldAt.value(*items[i].uid, -1);
                    if (at >= 0 && !kept[at - head]) {
                        kept[at - head] = true;
                        matchAt[i - head] = at;
                        if (!placedAgain(saved[at], items[i]))
                            key = saved[at].sort;
                    }
                }
                keys.append(key);
                depths.append(items[i].depth);
            }
            if (tail > 0) {
                keys.append(saved[oldEnd].sort);
                depths.append(items[end].depth);
            }
            // Back from the row of keys[k] over the rows this device keyed and
            // has not sent: the first row before them that other devices may know.
            const auto meeting = [&](qsizetype k) -> std::optional<FreshKeys::Meeting> {
                const qsizetype first = head > 0 ? head - 1 : head;
                int lowest = std::numeric_limits<int>::max();
                for (qsizetype i = std::min(first + k, n - 1); i >= 0; --i) {
                    const std::optional<QString> key = i < first ? std::optional<QString>(saved[i].sort)
                                                                 : keys.value(i - first);
                    lowest = std::min(lowest, items[i].depth);
                    const bool own = !key || freshKeys.gave(*key);
                    if (!own || (items[i].uid && sent(*items[i].uid)))
                        return key ? std::optional<FreshKeys::Meeting>({*key, items[i].depth, lowest}) : std::nullopt;
                }
                return std::nullopt;
            };
            sorts = freshKeys.resort(keys, depths, meeting);
            const bool bounded = (head == 0 || sorts.first() == *keys.first()) && (tail == 0 || sorts.last() == *keys.last());
            if (bounded) {
                if (head > 0)
                    sorts.removeFirst();
                break;
            }
        }
        if (head == 0 && tail == 0)
            break; // cannot happen: the whole list has no ends to keep
        head = tail = 0;
    }

    const auto put = [&](const DbRow &row) {
        putItem(week, row, budget, aside);
        return row;
    };
    // The ends: the same rows in the same places, whose text or flags may have changed.
    const auto refresh = [&](qsizetype i, qsizetype k) {
        const Item &item = items[i];
        SavedItem &was = saved[k];
        if (item.text == was.text && item.done == was.done && item.note == was.note)
            return;
        rewriting(was);
        old[k] = put(itemRow(item, date, was.sort));
        was = savedOf(item, was.sort);
    };
    for (qsizetype i = 0; i < head; ++i)
        refresh(i, i);
    for (qsizetype t = 0; t < tail; ++t)
        refresh(n - 1 - t, m - 1 - t);

    // Only what lies between the ends is built anew; the ends stay where they are,
    // so that a slice of a long save costs its own rows, not the day's. What does not
    // fit in this part is kept as planned for the next ones.
    const qsizetype oldEnd = m - tail;
    ItemsPlan plan;
    plan.edits = edits.value(week);
    plan.head = head;
    plan.oldEnd = oldEnd;
    plan.stop = stop;
    plan.n = n;
    plan.m = m;
    plan.whole = whole;
    plan.matchAt = std::move(matchAt);
    plan.sorts = std::move(sorts);
    plan.mayRevive.resize(stop - head);
    QList<bool> kept(oldEnd - head, false);
    for (qsizetype i = head; i < stop; ++i) {
        const qsizetype at = plan.matchAt[i - head];
        if (at >= 0)
            kept[at - head] = true;
        else
            plan.mayRevive[i - head] = items[i].uid && !oldAt.contains(*items[i].uid);
    }
    for (qsizetype k = head; k < oldEnd; ++k)
        if (!kept[k - head])
            plan.deletes.append(k);
    state.plan = std::move(plan);
    return writePlanned(week, date, items, old, saved, state, budget, aside);
}

bool Store::writePlanned(const WeekId &week, const QString &date, QList<Item> &items, QList<DbRow> &old,
                         QList<SavedItem> &saved, ItemsState &state, qsizetype &budget, bool aside)
{
    ItemsPlan &p = *state.plan;
    // The rows no item keeps go first: a crash between two parts never leaves them
    // beside the rows that take their place, here or on a device a push reached.
    for (; p.deleted < p.deletes.size() && budget > 0; ++p.deleted) {
        database->deleteRow(kItems, saved[p.deletes[p.deleted]].uid);
        --budget;
        ++rowsPending;
    }
    if (p.deleted < p.deletes.size())
        return false;
    QHash<QString, bool> sentRows;
    // A row deleted from this day comes back under its own id (an undo put it
    // back), so that other devices see the same row return rather than a new one.
    const auto revives = [&](const QString &uid) {
        if (p.revived.contains(uid))
            return false;
        const auto row = database->row(kItems, uid);
        if (!row || !isOne(row->value(QStringLiteral("deleted"))) || !eq(row->value(QStringLiteral("date")), date))
            return false;
        p.revived.insert(uid);
        return true;
    };
    // Rows that stay as they are cost no write, but their walk is bounded too.
    qsizetype walk = budget > std::numeric_limits<qsizetype>::max() / 8 ? budget : budget * 8;
    const qsizetype count = p.stop - p.head;
    while (p.rows.size() < count && budget > 0 && walk-- > 0) {
        const qsizetype i = p.head + p.rows.size();
        Item &item = items[i];
        const qsizetype at = p.matchAt[i - p.head];
        const QString &sort = p.sorts[i - p.head];
        if (at >= 0) {
            const DbRow &match = old[at];
            const SavedItem &was = saved[at];
            // Most rows are unchanged on a save: compare fields before building a row.
            // A plain row's date is its slot's, and its columns are what its SavedItem holds.
            if (was.plain
                    ? was.sort == sort && was.depth == item.depth && was.text == item.text && was.done == item.done
                          && was.note == item.note
                    : eq(match.value(QStringLiteral("date")), date) && eq(match.value(QStringLiteral("sort")), sort)
                          && eq(match.value(QStringLiteral("depth")), item.depth)
                          && eq(match.value(QStringLiteral("text")), item.text)
                          && eq(match.value(QStringLiteral("done")), item.done ? 1 : 0)
                          && eq(match.value(QStringLiteral("note")), item.note ? 1 : 0)) {
                p.rows.append(match);
                p.marks.append(was);
                continue;
            }
            if (freshKeys.gave(was.sort) && sentItem(sentRows, was.uid))
                freshKeys.forget(was.sort);
        } else if (!(p.mayRevive[i - p.head] && revives(*item.uid))) {
            item.uid = ulid();
        }
        if (at < 0)
            ids.insert(*item.uid, item.id);
        DbRow row = itemRow(item, date, sort);
        putItem(week, row, budget, aside);
        p.rows.append(std::move(row));
        p.marks.append(savedOf(item, sort));
    }
    if (p.rows.size() < count)
        return false;
    const qsizetype head = p.head, oldEnd = p.oldEnd;
    const auto splice = [&](auto &list, auto &&middle) {
        const qsizetype grow = middle.size() - (oldEnd - head);
        if (grow > 0)
            list.insert(oldEnd, grow, list.value(0));
        else
            list.remove(head + middle.size(), -grow);
        std::move(middle.begin(), middle.end(), list.begin() + head);
    };
    splice(old, std::move(p.rows));
    splice(saved, std::move(p.marks));
    // The ends rose, and what was keyed between them lies between them.
    state.rising = true;
    const bool whole = p.whole;
    state.plan.reset();
    return whole;
}

DbRow Store::itemRow(const Item &item, const QString &date, const QString &sort)
{
    return DbRow{{QStringLiteral("id"), *item.uid},   {QStringLiteral("date"), date},
                 {QStringLiteral("sort"), sort},      {QStringLiteral("depth"), item.depth},
                 {QStringLiteral("text"), item.text}, {QStringLiteral("done"), item.done ? 1 : 0},
                 {QStringLiteral("note"), item.note ? 1 : 0}};
}

Store::SavedItem Store::savedOf(const Item &item, const QString &sort)
{
    return SavedItem{.uid = *item.uid, .text = item.text, .sort = sort, .depth = item.depth, .done = item.done,
                     .note = item.note, .plain = true};
}

void Store::putItem(const WeekId &week, const DbRow &row, qsizetype &budget, bool aside)
{
    // As a week's note: a very long row would hold this thread while it is converted and written.
    if (aside && row.value(QStringLiteral("text")).toString().size() >= kAsideChars)
        database->putAside(kItems, row, [this, week](const std::exception &e) { lostOnThread({week}, e); });
    else
        database->put(kItems, row);
    --budget;
    ++rowsPending;
}

bool Store::sentItem(QHash<QString, bool> &known, const QString &uid)
{
    auto it = known.find(uid);
    if (it == known.end()) {
        const auto row = database->row(kItems, uid);
        it = known.insert(uid, row && !isOne(row->value(QStringLiteral("dirty"))));
    }
    return *it;
}

void Store::readItemsOf(const QString &date, QList<DbRow> &old, QList<SavedItem> &saved)
{
    old.clear();
    saved.clear();
    database->storedItems(date, date, [&](const Db::StoredItem &row, const std::function<DbRow()> &columns) {
        if (row.date != date)
            return;
        SavedItem item = row.typed ? typedItem(row) : SavedItem{};
        DbRow map;
        if (!item.plain) {
            map = columns();
            item = savedItem(map);
        }
        old.append(std::move(map));
        saved.append(std::move(item));
    });
}

bool Store::needsRows(const Snapshot &snapshot, const QString &slot, const QString &source)
{
    const auto plan = snapshot.plans.constFind(slot);
    if (plan != snapshot.plans.cend())
        return plan->source != source;
    const auto was = snapshot.sources.constFind(slot);
    return was == snapshot.sources.cend() || *was != source;
}

bool Store::foodParsed(const QString &date, const QString &text, bool wait)
{
    if (const auto parsed = parsedFood.constFind(date); parsed != parsedFood.cend() && parsed->first == text)
        return true;
    // What the pages had read of it, or nothing to read: no second reading.
    const std::optional<QDate> day = parseIsoDate(date);
    if (const auto read = day ? readings->foodIfRead(*day, text) : nullptr) {
        parsingFood.remove(date);
        parsedFood.insert(date, {text, foodRows(*read)});
        return true;
    }
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isTrimSpace(c); })) {
        parsingFood.remove(date);
        parsedFood.insert(date, {text, {}});
        return true;
    }
    auto job = parsingFood.value(date);
    if (job && job->text != text)
        job.reset(); // its thread ends on its own; the Store waits for it as it goes
    if (!job && (wait || text.size() < kParseAsideChars)) {
        parsingFood.remove(date);
        parsedFood.insert(date, {text, foodRows(text)});
        return true;
    }
    if (!job) {
        job = std::make_shared<PendingFood>();
        job->text = text;
        {
            const std::lock_guard<std::mutex> held(keepers->lock);
            ++keepers->running;
        }
        auto parse = [job, keepers = keepers] {
            QList<DbRow> rows = foodRows(job->text);
            {
                const std::lock_guard<std::mutex> held(job->lock);
                job->rows = std::move(rows);
                job->done = true;
            }
            job->ready.notify_all();
            {
                const std::lock_guard<std::mutex> held(keepers->lock);
                --keepers->running;
            }
            keepers->idle.notify_all();
        };
        try {
            std::thread(std::move(parse)).detach();
        } catch (const std::system_error &e) {
            qWarning().noquote() << "store: no thread to read a day's food on:" << e.what();
            {
                const std::lock_guard<std::mutex> held(keepers->lock);
                --keepers->running;
            }
            parsingFood.remove(date);
            parsedFood.insert(date, {text, foodRows(text)});
            return true;
        }
        parsingFood.insert(date, job);
    }
    std::unique_lock<std::mutex> held(job->lock);
    if (wait)
        job->ready.wait(held, [&] { return job->done; });
    if (!job->done)
        return false;
    parsedFood.insert(date, {text, std::move(job->rows)});
    held.unlock();
    parsingFood.remove(date);
    return true;
}

bool Store::writeLines(const QString &table, const QString &date, const QString &source,
                       const std::function<QList<DbRow>()> &rows, Snapshot &snapshot, qsizetype &budget)
{
    const QString slot = slotName(table, date);
    const bool whole = writeLinesPart(table, date, source, rows, snapshot, budget);
    // A change written in more than one part is recorded with its first part and released
    // with its last, in their transactions: a crash between them leaves the text to read
    // the day by, and finish it from, rather than the old rows and some of the new.
    if (whole) {
        if (snapshot.unfinished.remove(slot))
            database->releaseDay(table, date);
    } else if (snapshot.plans.contains(slot) || snapshot.unfinished.contains(slot)) {
        holdDay(snapshot, table, date, source);
    }
    return whole;
}

void Store::holdDay(Snapshot &snapshot, const QString &table, const QString &date, const QString &source)
{
    const QString slot = slotName(table, date);
    const auto held = snapshot.unfinished.constFind(slot);
    if (held != snapshot.unfinished.cend() && *held == source)
        return;
    database->holdDay(table, date, source);
    snapshot.unfinished.insert(slot, source);
}

bool Store::writeLinesPart(const QString &table, const QString &date, const QString &source,
                           const std::function<QList<DbRow>()> &rows, Snapshot &snapshot, qsizetype &budget)
{
    const QString slot = slotName(table, date);
    QList<DbRow> &snap = snapshot.rows[slot];
    auto plan = snapshot.plans.find(slot);
    if (plan != snapshot.plans.end() && plan->source != source) {
        // Changed again while its last change is still being written: the slot
        // holds part of that one, so it is compared with what the disk holds.
        snap.clear();
        for (DbRow &row : database->rows(table, date, date)) {
            const QVariant at = row.value(QStringLiteral("date"));
            if (at.typeId() == QMetaType::QString && at.toString() == date)
                snap.append(std::move(row));
        }
        snapshot.plans.erase(plan);
        plan = snapshot.plans.end();
    }
    if (plan == snapshot.plans.end()) {
        // The rows were written from this text and nothing has written them since.
        const auto was = snapshot.sources.constFind(slot);
        if (was != snapshot.sources.cend() && *was == source)
            return true;
        if (budget <= 0)
            return false; // planned by the next part, which has room to write
        LinesPlan made = planLines(table, rows(), snap);
        made.source = source;
        plan = snapshot.plans.insert(slot, std::move(made));
    }
    LinesPlan &p = *plan;
    // Rows that stay as they are cost no write, but their walk is bounded too.
    qsizetype walk = budget > std::numeric_limits<qsizetype>::max() / 8 ? budget : budget * 8;
    while (p.out.size() < p.rows.size() && budget > 0 && walk-- > 0) {
        const qsizetype i = p.out.size();
        const QString sort = p.sorts.next();
        const DbRow *match = p.matchAt[i] >= 0 ? &p.old[p.matchAt[i]] : nullptr;
        if (match && same(p.rows[i], *match) && eq(match->value(QStringLiteral("date")), date)
            && eq(match->value(QStringLiteral("sort")), sort)) {
            p.out.append(*match);
            continue;
        }
        DbRow row = p.rows[i];
        row.insert(QStringLiteral("id"), match ? match->value(QStringLiteral("id")).toString() : ulid());
        row.insert(QStringLiteral("date"), date);
        row.insert(QStringLiteral("sort"), sort);
        database->put(table, row);
        p.out.append(std::move(row));
        --budget;
        ++rowsPending;
    }
    for (; p.out.size() == p.rows.size() && p.deleted < p.deletes.size() && budget > 0; ++p.deleted) {
        database->deleteRow(table, p.deletes[p.deleted]);
        --budget;
        ++rowsPending;
    }
    if (p.out.size() < p.rows.size() || p.deleted < p.deletes.size())
        return false;
    snap = std::move(p.out);
    snapshot.sources.insert(slot, source);
    snapshot.plans.erase(plan);
    return true;
}

Store::LinesPlan Store::planLines(const QString &table, const QList<DbRow> &rows, const QList<DbRow> &old)
{
    LinesPlan plan;
    plan.rows = rows;
    plan.old = old;
    QList<bool> taken(old.size(), false);
    QList<std::optional<QString>> keys;
    plan.matchAt.reserve(rows.size());
    keys.reserve(rows.size());
    auto take = [&](qsizetype at) {
        plan.matchAt.append(at);
        keys.append(at >= 0 ? std::optional<QString>(old[at].value(QStringLiteral("sort")).toString()) : std::nullopt);
    };
    // Rows equal to the old row in the same place are matched as the line keys would
    // match them (every old row before it is taken), without building the keys.
    qsizetype prefix = 0;
    while (prefix < rows.size() && prefix < old.size() && same(rows[prefix], old[prefix])) {
        taken[prefix] = true;
        take(prefix);
        ++prefix;
    }
    QHash<QString, QList<qsizetype>> groups;
    if (prefix < rows.size())
        for (qsizetype i = prefix; i < old.size(); ++i)
            groups[lineKey(table, old[i])].append(i);
    for (qsizetype r = prefix; r < rows.size(); ++r) {
        qsizetype at = -1;
        if (!groups.isEmpty()) {
            auto g = groups.find(lineKey(table, rows[r]));
            if (g != groups.end() && !g->isEmpty()) {
                at = g->takeFirst();
                taken[at] = true;
            }
        }
        take(at);
    }
    plan.sorts = freshKeys.plan(keys);
    plan.out.reserve(rows.size());
    for (qsizetype i = 0; i < old.size(); ++i)
        if (!taken[i])
            plan.deletes.append(old[i].value(QStringLiteral("id")).toString());
    return plan;
}

void Store::wrote(const QSet<QString> &keys)
{
    std::exception_ptr failed;
    try {
        save();
    } catch (...) {
        failed = std::current_exception();
    }
    weekList.reset();
    for (const WeekId &id : weeksOf(keys)) {
        if (dirty.contains(id)) {
            // Its edits are only in memory: read it again once they are saved.
            if (cache.find(id) != cache.end())
                stale.insert(id);
            continue;
        }
        drop(id);
        stale.remove(id);
    }
    if (!stale.isEmpty() && !settleTimer->isActive())
        settleTimer->start(kSettleMs);
    announce();
    if (onWrote)
        onWrote();
    if (failed)
        std::rethrow_exception(failed);
}

bool Store::busy(const WeekId &id, qint64 now) const
{
    if (dirty.contains(id))
        return true;
    const auto it = editedAt.constFind(id);
    return it != editedAt.constEnd() && now - *it < kSettleMs;
}

QSet<WeekId> Store::weeksOf(const QSet<QString> &keys) const
{
    static const QString notes = QStringLiteral("notes:");
    QSet<WeekId> out;
    for (const QString &key : keys) {
        if (key.startsWith(notes)) {
            if (const auto w = WeekId::tryParse(key.mid(notes.size())))
                out.insert(*w);
        } else if (const auto d = parseIsoDate(key)) {
            out.insert(WeekId::of(*d));
        }
    }
    return out;
}

void Store::drop(const WeekId &id)
{
    if (const auto it = cache.find(id); it != cache.end())
        for (const Day &d : it->second.week->days)
            for (const Item &item : d.items)
                if (item.uid)
                    ids.insert(*item.uid, item.id);
    unload(id);
}

void Store::settleFollowing()
{
    if (std::none_of(cache.begin(), cache.end(), [](const auto &entry) { return bool(entry.second.kept); }))
        database->stopFollowingRows();
}

void Store::unload(const WeekId &id)
{
    if (const auto it = cache.find(id); it != cache.end()) {
        const bool kept = bool(it->second.kept);
        cache.erase(it);
        if (kept)
            settleFollowing();
    }
    snapshots.remove(id);
    const QDate monday = id.monday();
    for (int i = 0; i < 7; ++i) {
        const QDate day = addDays(monday, i);
        parsedFood.remove(isoDate(day));
        cachedActive.remove(day);
    }
}

void Store::evict(const WeekId &id)
{
    // Its figures as worked out while it was cached, so that the pages that read them
    // from the file do not read the week again for them.
    if (const auto it = cache.find(id); it != cache.end() && savedFigures && settled(id))
        if (const auto figures = weekFigures(*it->second.week))
            savedFigures->record(*figures);
    if (editedAt.contains(id))
        return drop(id);
    if (const auto it = cache.find(id); it != cache.end() && !ids.isEmpty())
        for (const Day &d : it->second.week->days)
            for (const Item &item : d.items)
                if (item.uid)
                    ids.remove(*item.uid);
    unload(id);
}

void Store::pulled(const QSet<QString> &keys)
{
    weekList.reset();
    // The window reads the streak again on every change: a long pull brings its days up
    // to date a slice at a time, rather than all that came since the last read at once.
    if (savedActive) {
        try {
            savedActive->saved();
        } catch (const std::exception &e) {
            // The rows are in; the next read of the streak tries again.
            qWarning().noquote() << "store: active days:" << e.what();
        }
    }
    const qint64 now = time.nowMs();
    bool dropped = false;
    bool elsewhere = false; // a week not in the cache changed
    for (const WeekId &id : weeksOf(keys)) {
        if (cache.find(id) == cache.end()) {
            elsewhere = true;
            continue;
        }
        if (busy(id, now)) {
            stale.insert(id);
            if (keys.contains(kNotes + u':' + id.toString()))
                dropped = followNote(id) || dropped;
        } else {
            drop(id);
            dropped = true;
        }
    }
    if (!stale.isEmpty())
        settleTimer->start(kSettleMs);
    const bool settings =
        std::any_of(keys.cbegin(), keys.cend(), [](const QString &k) { return k.startsWith(QStringLiteral("settings:")); });
    if (dropped || settings) {
        announce();
        return;
    }
    // Rows of weeks nobody has open still move the figures every screen shows (the
    // streak, the year's and the trends' counts, the list of weeks). A long pull
    // comes as page after page: one notification for a burst, not one per page.
    if (elsewhere && !notifyTimer->isActive())
        notifyTimer->start(kNotifyMs);
}

bool Store::followNote(const WeekId &id)
{
    const auto cached = cache.find(id);
    const auto snap = snapshots.find(id);
    // Without a snapshot the week either holds what the database held, or an edit whose
    // base is unknown, which its reload settles.
    if (cached == cache.end() || (snap == snapshots.end() && dirty.contains(id)))
        return false;
    std::optional<DbRow> row;
    try {
        row = database->row(kNotes, id.toString());
    } catch (const std::exception &e) {
        readFailed(e);
        return false;
    }
    if (row && row->value(QStringLiteral("deleted")).toLongLong() != 0)
        row.reset();
    const QString pulled = row ? row->value(QStringLiteral("text")).toString() : QString();
    Week &week = *cached->second.week;
    const QString before = week.text;
    if (snap == snapshots.end()) {
        week.text = pulled;
    } else {
        // What was typed since the last save is merged, against what that save wrote.
        const QList<DbRow> saved = snap->rows.value(kNotes);
        const QString base = saved.isEmpty() ? QString() : saved.first().value(QStringLiteral("text")).toString();
        week.text = mergeText(base, week.text, pulled).text;
        if (row)
            snap->rows[kNotes] = {*row};
        else
            snap->rows.remove(kNotes);
    }
    return week.text != before;
}

void Store::settleStale()
{
    const qint64 now = time.nowMs();
    if (std::any_of(stale.cbegin(), stale.cend(), [&](const WeekId &id) { return busy(id, now); })) {
        settleTimer->start(kSettleMs);
        return;
    }
    try {
        reload();
    } catch (const std::exception &e) {
        // The weeks stay stale; their edits are still only in memory.
        qWarning().noquote() << "store: save failed:" << e.what();
        settleTimer->start(kSettleMs);
    }
}

bool Store::trimIdle()
{
    if (cache.size() <= kCachedWeeks)
        return false;
    const qint64 now = time.nowMs();
    std::vector<std::pair<quint64, WeekId>> idle;
    for (const auto &[id, entry] : cache)
        if (!busy(id, now) && !stale.contains(id))
            idle.emplace_back(entry.used, id);
    std::sort(idle.begin(), idle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const size_t over = std::min(idle.size(), cache.size() - kCachedWeeks);
    for (size_t i = 0; i < over; ++i)
        evict(idle[i].second);
    return over > 0;
}

bool Store::trim()
{
    if (!trimIdle())
        return false;
    notify();
    return true;
}

void Store::announce()
{
    notifyTimer->stop();
    trimIdle();
    notify();
}

void Store::reload()
{
    if (stale.isEmpty())
        return;
    std::exception_ptr failed;
    try {
        save();
    } catch (...) {
        failed = std::current_exception();
    }
    // Weeks whose edits are written are read again even when others' could not be.
    bool dropped = false;
    for (auto it = stale.begin(); it != stale.end();) {
        if (dirty.contains(*it)) {
            ++it;
            continue;
        }
        drop(*it);
        it = stale.erase(it);
        dropped = true;
    }
    if (dropped)
        announce();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace ovrin
