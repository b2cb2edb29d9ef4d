#include "store.h"

#include "core/text.h"
#include "journal/export.h"
#include "journal/food_rows.h"
#include "journal/import.h"
#include "journal/stats.h"

#include <QDir>
#include <sqlite3.h>
#include <QtDebug>
#include <algorithm>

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

} // namespace

Store::Store(const QString &dataDir, const QString &journalDir, FirstRun run, Clock &clock, QObject *parent)
    : Notifier(parent), time(clock)
{
    notifyTimer = time.timer([this] { announce(); });
    saveTimer = time.timer([this] { saveLater(); });
    settleTimer = time.timer([this] { settleStale(); });
    open(dataDir);
    database->onPulled = [this](const QSet<QString> &keys) { pulled(keys); };
    firstRun(run, journalDir);
}

Store::~Store() = default;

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

int Store::importMarkdown(const QString &dir)
{
    return ovrin::importMarkdown(*this, dir);
}

int Store::exportMarkdown(const QString &dir)
{
    return ovrin::exportMarkdown(*this, dir);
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
    if (it == cache.end())
        it = cache.emplace(id, Cached{readShown(id, true)}).first;
    it->second.used = ++reads;
    return *it->second.week;
}

std::unique_ptr<Week> Store::readShown(const WeekId &id, bool cached)
{
    std::optional<StorageFailure> failed;
    auto week = read(id, cached, &failed);
    if (failed) {
        if (cached)
            unreadable.insert(id);
        setReadFailure(failed);
    } else if (cached && unreadable.remove(id) && unreadable.isEmpty()) {
        setReadFailure(std::nullopt);
    }
    return week;
}

Store::Snapshot Store::rowsOf(const WeekId &id, bool whole, std::optional<StorageFailure> *failed) const
{
    // What a week shown needs of its rows; a write compares them whole.
    static const QHash<QString, QStringList> shown = {
        {kItems, {QStringLiteral("id"), QStringLiteral("date"), QStringLiteral("text"), QStringLiteral("done"),
                  QStringLiteral("note"), QStringLiteral("depth")}},
        {kFood, {QStringLiteral("date"), QStringLiteral("meal"), QStringLiteral("qty"), QStringLiteral("name"),
                 QStringLiteral("kcal"), QStringLiteral("protein"), QStringLiteral("carbs"), QStringLiteral("fat"),
                 QStringLiteral("fiber")}},
        {kTraining, {QStringLiteral("date"), QStringLiteral("text")}},
    };
    Snapshot snap;
    const QDate monday = id.monday();
    const QString from = isoDate(monday);
    const QString to = isoDate(addDays(monday, 6));

    // A row belongs to a day only when its date is that day's isoDate text; rows pulled
    // with any other date are left out of the week rather than breaking it.
    QSet<QString> dates;
    for (int i = 0; i < 7; ++i)
        dates.insert(isoDate(addDays(monday, i)));
    // A page shows what can be read: each query that fails leaves out only its own rows.
    auto attempt = [&](auto &&query) {
        if (!failed)
            return query();
        try {
            query();
        } catch (const std::exception &e) {
            qWarning().noquote() << "store: reading week" << id.toString() << "failed:" << e.what();
            if (!*failed)
                *failed = StorageFailure::of(e);
        }
    };
    for (const QString &table : {kItems, kFood, kTraining}) {
        attempt([&] {
            const QList<DbRow> rows = database->rows(table, from, to, whole ? QStringList() : shown.value(table));
            for (const DbRow &row : rows) {
                const QVariant date = row.value(QStringLiteral("date"));
                if (date.typeId() != QMetaType::QString || !dates.contains(date.toString()))
                    continue;
                snap[slotName(table, date.toString())].append(row);
            }
        });
    }
    attempt([&] {
        const auto note = database->row(kNotes, id.toString());
        if (note && note->value(QStringLiteral("deleted")).toLongLong() == 0)
            snap[kNotes] = {*note};
    });
    return snap;
}

std::unique_ptr<Week> Store::read(const WeekId &id, bool keep, std::optional<StorageFailure> *failed)
{
    auto week = std::make_unique<Week>(id);
    const Snapshot snap = rowsOf(id, false, failed);
    for (Day &d : week->days) {
        const QString date = isoDate(d.date);
        const QList<DbRow> items = snap.value(slotName(kItems, date));
        d.items.reserve(items.size());
        for (const DbRow &row : items) {
            const QString uid = row.value(QStringLiteral("id")).toString();
            auto known = ids.constFind(uid);
            if (known == ids.constEnd() && keep)
                known = ids.insert(uid, Item::nextId());
            const qint64 depth = row.value(QStringLiteral("depth")).toLongLong();
            d.items.append(Item(row.value(QStringLiteral("text")).toString(),
                                {.id = known == ids.constEnd() ? Item::nextId() : *known,
                                 .uid = uid,
                                 .done = isOne(row.value(QStringLiteral("done"))),
                                 .note = isOne(row.value(QStringLiteral("note"))),
                                 .depth = int(std::clamp<qint64>(depth, 0, 1 << 20))}));
        }
        d.food = foodFromRows(snap.value(slotName(kFood, date)));
        QStringList lines;
        for (const DbRow &row : snap.value(slotName(kTraining, date)))
            lines << row.value(QStringLiteral("text")).toString();
        d.training = lines.join(u'\n');
        d.normalize();
    }
    if (const auto note = snap.constFind(kNotes); note != snap.cend())
        week->text = note->first().value(QStringLiteral("text")).toString();
    return week;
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
        savedFigures =
            std::make_unique<FigureTable>(*database, [this](const WeekId &id) { return std::move(*read(id, false)); });
    const std::optional<QHash<QDate, DayFigures>> saved = savedFigures->saved(from, to);
    std::optional<Week> file; // a week of the file, when its figures are not kept
    out.reserve(from.daysTo(to) + 1);
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        const WeekId id = WeekId::of(d);
        const int index = d.dayOfWeek() - 1;
        if (const auto it = cache.find(id); it != cache.end()) {
            out.append(figuresOf(it->second.week->days[index]));
        } else if (saved) {
            const auto f = saved->constFind(d);
            out.append(f != saved->cend() ? *f : DayFigures{.date = d});
        } else {
            if (!file || file->id != id)
                file = std::move(*readShown(id, false));
            out.append(figuresOf(file->days[index]));
        }
    }
    return out;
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

void Store::typed(const WeekId &id)
{
    mark(id);
    notifyTimer->start(kNotifyMs);
}

void Store::changed(const WeekId &id)
{
    notifyTimer->stop();
    mark(id);
    announce();
}

void Store::mark(const WeekId &id)
{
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
        try {
            snapshots.insert(id, rowsOf(id));
        } catch (const std::exception &e) {
            // The save takes it then; the edit itself is kept either way.
            qWarning().noquote() << "store: reading a week's rows failed:" << e.what();
        }
    }
}

void Store::save()
{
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
    // The new snapshots take effect only once the transaction has committed, so a save
    // that rolls back leaves them describing the database and the next save writes the
    // same differences again.
    QHash<WeekId, Snapshot> written;
    const bool writes = dirty.size() > held.size();
    auto retry = [this] {
        // The edits exist only in memory: try again even if the caller gives up.
        saveBy = time.nowMs() + kRetryMs;
        saveTimer->start(kRetryMs);
    };
    try {
        if (writes)
            database->transaction([&] {
                for (const WeekId &id : std::as_const(dirty)) {
                    const auto it = cache.find(id);
                    if (it == cache.end() || held.contains(id))
                        continue;
                    const auto taken = snapshots.constFind(id);
                    Snapshot snap = taken != snapshots.cend() ? *taken : rowsOf(id);
                    write(*it->second.week, snap);
                    written.insert(id, std::move(snap));
                }
            });
    } catch (const std::exception &e) {
        retry();
        setFailure(StorageFailure::of(e));
        throw;
    } catch (...) {
        retry();
        throw;
    }
    for (auto it = written.begin(); it != written.end(); ++it) {
        // A week left empty may still hold rows under other date texts: only a scan can tell.
        if (weekList && holdsData(it.value()))
            insertWeek(*weekList, it.key());
        else
            weekList.reset();
        snapshots.insert(it.key(), std::move(it.value()));
    }
    dirty = held;
    saveBy.reset();
    if (writes && onWrote)
        onWrote();
    if (!held.isEmpty()) {
        // Nothing a retry could change: the week is read again only once it is left alone.
        const StorageFailure why = unread.value_or(StorageFailure{SQLITE_CORRUPT, QString()});
        setFailure(why);
        throw sql::SqlError(why.code, why.message);
    }
    setFailure(std::nullopt);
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
    // No caller to hand the error to: keep the weeks dirty and try again.
    try {
        save();
    } catch (const std::exception &e) {
        qWarning().noquote() << "store: save failed:" << e.what();
    }
}

void Store::write(Week &week, Snapshot &snap)
{
    for (Day &d : week.days) {
        const QString date = isoDate(d.date);
        const QString items = slotName(kItems, date);
        snap[items] = writeItems(date, d.items, snap.value(items));
        const QString food = slotName(kFood, date);
        auto parsed = parsedFood.find(date);
        if (parsed == parsedFood.end() || parsed->first != d.food)
            parsed = parsedFood.insert(date, {d.food, foodRows(d.food)});
        snap[food] = writeLines(kFood, date, parsed->second, snap.value(food));
        QList<DbRow> lines;
        for (const QString &line : d.training.split(u'\n')) {
            if (!ovrin::trim(line).isEmpty())
                lines.append({{QStringLiteral("text"), trimEnd(line)}});
        }
        const QString training = slotName(kTraining, date);
        snap[training] = writeLines(kTraining, date, lines, snap.value(training));
    }
    const QString next = ovrin::trim(week.text);
    const QList<DbRow> oldNote = snap.value(kNotes);
    const QString old = oldNote.isEmpty() ? QString() : oldNote.first().value(QStringLiteral("text")).toString();
    if (next != old) {
        const DbRow row = {{QStringLiteral("id"), week.id.toString()}, {QStringLiteral("text"), next}};
        database->put(kNotes, row);
        snap[kNotes] = {row};
    }
}

QList<DbRow> Store::writeItems(const QString &date, QList<Item> &items, const QList<DbRow> &old)
{
    QStringList oldIds;
    oldIds.reserve(old.size());
    for (const DbRow &row : old)
        oldIds.append(row.value(QStringLiteral("id")).toString());
    QHash<QString, qsizetype> oldAt; // built only when rows are not where they were
    auto find = [&](qsizetype i, const QString &uid) -> qsizetype {
        if (i < oldIds.size() && oldIds[i] == uid)
            return i;
        if (oldAt.isEmpty())
            for (qsizetype k = 0; k < oldIds.size(); ++k)
                oldAt.insert(oldIds[k], k);
        return oldAt.value(uid, -1);
    };

    // A row deleted from this day comes back under its own id (an undo put it
    // back), so that other devices see the same row return rather than a new one.
    QSet<QString> revived;
    auto revives = [&](const QString &uid) {
        if (revived.contains(uid))
            return false;
        const auto row = database->row(kItems, uid);
        if (!row || !isOne(row->value(QStringLiteral("deleted"))) || !eq(row->value(QStringLiteral("date")), date))
            return false;
        revived.insert(uid);
        return true;
    };

    QList<bool> kept(old.size(), false);
    QList<std::optional<QString>> keys;
    QList<const DbRow *> matches;
    QList<int> depths;
    keys.reserve(items.size());
    matches.reserve(items.size());
    depths.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        Item &item = items[i];
        const DbRow *match = nullptr;
        const qsizetype at = item.uid ? find(i, *item.uid) : -1;
        if (at >= 0 && !kept[at]) {
            kept[at] = true;
            match = &old[at];
        } else if (at < 0 && item.uid && revives(*item.uid)) {
            ids.insert(*item.uid, item.id);
        } else {
            item.uid = ulid();
            ids.insert(*item.uid, item.id);
        }
        matches.append(match);
        keys.append(match ? std::optional<QString>(match->value(QStringLiteral("sort")).toString()) : std::nullopt);
        depths.append(item.depth);
    }
    const QList<QString> sorts = freshKeys.resort(keys, depths);

    QList<DbRow> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const DbRow *match = matches[i];
        // Most rows of a week are unchanged on a save: compare fields before building a row.
        if (match && eq(match->value(QStringLiteral("date")), date) && eq(match->value(QStringLiteral("sort")), sorts[i])
            && eq(match->value(QStringLiteral("depth")), item.depth) && eq(match->value(QStringLiteral("text")), item.text)
            && eq(match->value(QStringLiteral("done")), item.done ? 1 : 0)
            && eq(match->value(QStringLiteral("note")), item.note ? 1 : 0)) {
            out.append(*match);
            continue;
        }
        DbRow row = {{QStringLiteral("id"), *item.uid},   {QStringLiteral("date"), date},
                     {QStringLiteral("sort"), sorts[i]},  {QStringLiteral("depth"), item.depth},
                     {QStringLiteral("text"), item.text}, {QStringLiteral("done"), item.done ? 1 : 0},
                     {QStringLiteral("note"), item.note ? 1 : 0}};
        database->put(kItems, row);
        out.append(std::move(row));
    }
    for (qsizetype k = 0; k < old.size(); ++k)
        if (!kept[k])
            database->deleteRow(kItems, oldIds[k]);
    return out;
}

QList<DbRow> Store::writeLines(const QString &table, const QString &date, const QList<DbRow> &rows,
                               const QList<DbRow> &old)
{
    QList<bool> taken(old.size(), false);
    QList<const DbRow *> matches;
    QList<std::optional<QString>> keys;
    matches.reserve(rows.size());
    keys.reserve(rows.size());
    auto take = [&](const DbRow *match) {
        matches.append(match);
        keys.append(match ? std::optional<QString>(match->value(QStringLiteral("sort")).toString()) : std::nullopt);
    };
    // Rows equal to the old row in the same place are matched as the line keys would
    // match them (every old row before it is taken), without building the keys.
    qsizetype prefix = 0;
    while (prefix < rows.size() && prefix < old.size() && same(rows[prefix], old[prefix])) {
        taken[prefix] = true;
        take(&old[prefix]);
        ++prefix;
    }
    QHash<QString, QList<qsizetype>> groups;
    if (prefix < rows.size())
        for (qsizetype i = prefix; i < old.size(); ++i)
            groups[lineKey(table, old[i])].append(i);
    for (qsizetype r = prefix; r < rows.size(); ++r) {
        const DbRow *match = nullptr;
        auto g = groups.find(lineKey(table, rows[r]));
        if (g != groups.end() && !g->isEmpty()) {
            const qsizetype at = g->takeFirst();
            taken[at] = true;
            match = &old[at];
        }
        take(match);
    }
    const QList<QString> sorts = freshKeys.resort(keys);

    QList<DbRow> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DbRow *match = matches[i];
        if (match && same(rows[i], *match) && eq(match->value(QStringLiteral("date")), date)
            && eq(match->value(QStringLiteral("sort")), sorts[i])) {
            out.append(*match);
            continue;
        }
        DbRow row = rows[i];
        row.insert(QStringLiteral("id"), match ? match->value(QStringLiteral("id")).toString() : ulid());
        row.insert(QStringLiteral("date"), date);
        row.insert(QStringLiteral("sort"), sorts[i]);
        database->put(table, row);
        out.append(std::move(row));
    }
    for (qsizetype i = 0; i < old.size(); ++i)
        if (!taken[i])
            database->deleteRow(table, old[i].value(QStringLiteral("id")).toString());
    return out;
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
    cache.erase(id);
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
    const auto it = cache.find(id);
    if (it != cache.end() && !editedAt.contains(id))
        for (const Day &d : it->second.week->days)
            for (const Item &item : d.items)
                if (item.uid)
                    ids.remove(*item.uid);
    drop(id);
}

void Store::pulled(const QSet<QString> &keys)
{
    weekList.reset();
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
